#pragma once
// The aligner's work runs on threads of the window and of sorvelle-cli: a failure inside it (out
// of memory above all) must come back as a result the caller shows, never as an exception that
// ends the program.

#include <atomic>
#include <exception>
#include <new>
#include <utility>

#include "Aligner.h"

// Whether the caller has asked the work to stop (cancel may be null: it cannot be stopped).
inline bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// A pass over every sample of an hour takes seconds: such passes look at Cancel once every this
// many blocks (20 s of the recording), cheap beside the work between.
constexpr size_t CancelEveryBlocks = 4096;

// What work() returns, or a result of status Failed with the reason and `lines` empty lines.
template <typename TResult, typename TWork>
TResult ResultOrFailure(size_t lines, TWork&& work) {
    TResult failed;
    failed.Status = TAlignStatus::Failed;
    try {
        return std::forward<TWork>(work)();
    } catch (const std::bad_alloc&) {
        failed.Error = "out of memory";
    } catch (const std::exception& e) {
        failed.Error = e.what();
    } catch (...) {
        failed.Error = "unknown failure";
    }
    failed.Lines.resize(lines);
    return failed;
}
