#include "PositionedIo.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

int64_t ReadAt(int fd, void* buffer, int64_t length, int64_t offset) {
    int64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, static_cast<size_t>(length - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

bool WriteAt(int fd, const void* buffer, int64_t length, int64_t offset) {
    int64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, static_cast<const char*>(buffer) + done,
                                   static_cast<size_t>(length - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}
