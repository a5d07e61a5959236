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

}  // namespace

bool SendAll(int fd,
             const void* data,
             size_t bytes,
             const std::atomic<bool>* cancel,
             bool bounded,
             std::chrono::milliseconds longestQuiet) {
    const char* p = static_cast<const char*>(data);
    const bool waiting = cancel || bounded;
    auto moved = std::chrono::steady_clock::now();
    while (bytes > 0) {
        bool ready = false;
        if (!WaitReady(fd, POLLOUT, cancel, bounded, ready)) return false;
        if (!ready) {
            if (bounded && std::chrono::steady_clock::now() - moved > longestQuiet) return false;
            continue;
        }
        const ssize_t n = send(fd, p, bytes, MSG_NOSIGNAL | (waiting ? MSG_DONTWAIT : 0));
        if (n < 0 && (errno == EINTR || (waiting && (errno == EAGAIN || errno == EWOULDBLOCK)))) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= size_t(n);
        moved = std::chrono::steady_clock::now();
    }
    return true;
}

bool ReceiveAll(int fd,
                void* data,
                size_t bytes,
                const std::atomic<bool>* cancel,
                bool bounded,
                std::chrono::milliseconds longestQuiet) {
    char* p = static_cast<char*>(data);
    auto moved = std::chrono::steady_clock::now();
    while (bytes > 0) {
        bool ready = false;
        if (!WaitReady(fd, POLLIN, cancel, bounded, ready)) return false;
        if (!ready) {
            if (bounded && std::chrono::steady_clock::now() - moved > longestQuiet) return false;
            continue;
        }
        const ssize_t n = recv(fd, p, bytes, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= size_t(n);
        moved = std::chrono::steady_clock::now();
    }
    return true;
}
