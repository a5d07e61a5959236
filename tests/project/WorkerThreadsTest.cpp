// Helper threads: joined on every way out, their exceptions brought to the caller.
#include <gtest/gtest.h>

#include <stdexcept>

#include "WorkerThreads.h"

TEST(WorkerThreads, AHelpersExceptionReachesTheCallerOnceAllHaveEnded) {
    // Item 50 throws on whichever thread takes it; the others still do every other item.
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    const auto work = [&] {
        for (int k; (k = next++) < 100;) {
            if (k == 50) throw std::runtime_error("item 50");
            ++done;
        }
    };
    EXPECT_THROW(RunOnThreads(2, work), std::runtime_error);
    EXPECT_EQ(done.load(), 99);
}

TEST(WorkerThreads, LeavingByAnExceptionStopsAndJoinsTheHelpers) {
    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    try {
        TWorkerThreads threads(&stop);
        ASSERT_TRUE(threads.Start([&] {
            while (!stop) std::this_thread::yield();
            stopped = true;
        }));
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(stopped);

    // No thread to be had: nothing started, nothing thrown.
    TWorkerThreads none(nullptr, [](const std::function<void()>&) -> std::thread { throw std::bad_alloc(); });
    EXPECT_FALSE(none.Start([] {}));
    EXPECT_EQ(none.Started(), 0u);
    none.Join();
}
