#include "WorkerThreads.h"

#include <utility>

TWorkerThreads::TWorkerThreads(std::atomic<bool>* stop, TThreadStarter start)
    : stop_(stop), start_(std::move(start)) {}

TWorkerThreads::~TWorkerThreads() {
    if (stop_ != nullptr) stop_->store(true);
    JoinAll();
}

bool TWorkerThreads::Start(const std::function<void()>& work) {
    try {
        // Reserved first: adding a started thread must not need memory.
        threads_.reserve(threads_.size() + 1);
        const std::function<void()> guarded = [this, work] {
            try {
                work();
            } catch (...) {
                const std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
            }
        };
        threads_.push_back(start_ ? start_(guarded) : std::thread(guarded));
        return true;
    } catch (...) {
        // No memory or no more threads: the caller does the work with those it has.
        return false;
    }
}

void TWorkerThreads::JoinAll() {
    for (std::thread& t : threads_) {
        if (t.joinable()) t.join();
    }
}

void TWorkerThreads::Join() {
    JoinAll();
    std::exception_ptr failure;
    {
        const std::lock_guard lock(mutex_);
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void RunOnThreads(size_t helpers, const std::function<void()>& work, const TThreadStarter& start) {
    TWorkerThreads threads(nullptr, start);
    for (size_t i = 0; i < helpers && threads.Start(work); ++i) {
    }
    work();
    threads.Join();
}
