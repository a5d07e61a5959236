#pragma once
// Work shared by the calling thread and a few helper threads: the one way the program starts
// threads for a job that ends before the caller goes on (decoding, pictures, the aligner's stages).
// Every helper is joined on every way out, and what one throws reaches the caller.

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Starts one helper thread running the work; the default is std::thread. Tests pass one that
// fails, as thread creation does when memory or threads run out.
using TThreadStarter = std::function<std::thread(const std::function<void()>&)>;

// Helper threads owned by one caller. The destructor joins those still running (a joinable
// std::thread destroyed is std::terminate); Join does too, and throws there the first exception a
// helper's work threw.
class TWorkerThreads {
  public:
    // stop, when given, is set before the destructor joins: work that watches it ends early when
    // its owner leaves by an exception.
    explicit TWorkerThreads(std::atomic<bool>* stop = nullptr, TThreadStarter start = {});
    ~TWorkerThreads();
    TWorkerThreads(const TWorkerThreads&) = delete;
    TWorkerThreads& operator=(const TWorkerThreads&) = delete;

    // Starts a helper running work; false, with nothing started, when no thread could be had.
    // Never throws.
    bool Start(const std::function<void()>& work);
    // Helpers started so far.
    size_t Started() const { return threads_.size(); }
    // Waits until every helper has ended, then throws the first exception one of them threw.
    void Join();

  private:
    void JoinAll();

    std::atomic<bool>* stop_;
    TThreadStarter start_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::exception_ptr failure_;  // the first exception of a helper, under mutex_
};

// Runs `work` on up to `helpers` started threads and on the calling thread, and returns once all
// of them have finished. A helper that cannot be started leaves its share to those that run: the
// work takes its items from a shared queue. The first exception the work throws, on any of the
// threads, is thrown here after all of them have ended.
void RunOnThreads(size_t helpers, const std::function<void()>& work, const TThreadStarter& start = {});
