#include "SpeechChannel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

// Waits up to 50 ms for fd to be ready for `events` (without cancel or bound, not at all: the
// transfer itself waits); false on an error or once cancel is set.
bool WaitReady(int fd, short events, const std::atomic<bool>* cancel, bool bounded, bool& ready) {
    ready = true;
    if (!cancel && !bounded) return true;
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    pollfd waiting{fd, events, 0};
    const int n = poll(&waiting, 1, 50);
    if (n < 0 && errno != EINTR) return false;
    ready = n > 0;
    return true;
}

// The loop of both transfers: `step` moves up to `left` bytes from `done` on (one send or recv)
// once fd is ready for `events`, returning how many, or -1 with errno set; EINTR, and EAGAIN where
// busyAgain, try again. Every pass that moves nothing counts towards the quiet limit, a retry as
// much as a wait: a socket that polls ready yet keeps turning a send away must not hold a
// requester past it.
template <class Step>
bool TransferAll(int fd,
                 short events,
                 size_t bytes,
                 const std::atomic<bool>* cancel,
                 bool bounded,
                 std::chrono::milliseconds longestQuiet,
                 bool busyAgain,
                 Step step) {
    size_t done = 0;
    auto moved = std::chrono::steady_clock::now();
    while (done < bytes) {
        bool ready = false;
        if (!WaitReady(fd, events, cancel, bounded, ready)) return false;
        if (ready) {
            const ssize_t n = step(done, bytes - done);
            if (n > 0) {
                done += size_t(n);
                moved = std::chrono::steady_clock::now();
                continue;
            }
            const bool again =
                n < 0 && (errno == EINTR || (busyAgain && (errno == EAGAIN || errno == EWOULDBLOCK)));
            if (!again) return false;
        }
        if (bounded && std::chrono::steady_clock::now() - moved > longestQuiet) return false;
    }
    return true;
}

}  // namespace

bool SendAll(int fd,
             const void* data,
             size_t bytes,
             const std::atomic<bool>* cancel,
             bool bounded,
             std::chrono::milliseconds longestQuiet) {
    const char* p = static_cast<const char*>(data);
    // Where cancel or the bound is looked at, the wait is in poll, never in send.
    const bool waiting = cancel || bounded;
    return TransferAll(fd, POLLOUT, bytes, cancel, bounded, longestQuiet, waiting,
                       [&](size_t done, size_t left) {
                           return send(fd, p + done, left, MSG_NOSIGNAL | (waiting ? MSG_DONTWAIT : 0));
                       });
}

bool ReceiveAll(int fd,
                void* data,
                size_t bytes,
                const std::atomic<bool>* cancel,
                bool bounded,
                std::chrono::milliseconds longestQuiet) {
    char* p = static_cast<char*>(data);
    return TransferAll(fd, POLLIN, bytes, cancel, bounded, longestQuiet, false,
                       [&](size_t done, size_t left) { return recv(fd, p + done, left, 0); });
}
