#pragma once
// Reads and writes of whole buffers over the sockets between the synthesizer, its helper
// processes and their children (SpeechSynth.cpp). Sockets, not pipes: a peer that went away gives
// an error here instead of SIGPIPE.

#include <atomic>
#include <chrono>
#include <cstddef>

// A helper, or a child of this process, that takes no request and sends nothing for this long is
// taken for hung and ended, as one that went away. The library makes speech some fifty times
// faster than it is spoken and it is sent as it is made, so a line that is merely long, or a
// helper slow to start on a busy machine, never goes this quiet.
constexpr std::chrono::milliseconds LongestQuiet = std::chrono::seconds(60);

// Writes all `bytes`. False on an error, once cancel is set (looked at every 50 ms while waiting),
// or, when bounded (a requester), after longestQuiet without progress.
bool SendAll(int fd,
             const void* data,
             size_t bytes,
             const std::atomic<bool>* cancel = nullptr,
             bool bounded = false,
             std::chrono::milliseconds longestQuiet = LongestQuiet);

// Reads exactly `bytes`; false at the end of the stream, on an error, once cancel is set (looked at
// every 50 ms while waiting), or, when bounded (a requester), after longestQuiet without a byte.
bool ReceiveAll(int fd,
                void* data,
                size_t bytes,
                const std::atomic<bool>* cancel,
                bool bounded = false,
                std::chrono::milliseconds longestQuiet = LongestQuiet);
