#pragma once
// Reads and writes at an offset of an open file descriptor, to the end: pread and pwrite may move
// fewer bytes than asked, or none when a signal comes first, and are called again until done.

#include <cstdint>

// Reads `length` bytes at `offset`: the count read (fewer only where the file ends), or -1 after
// a read error.
int64_t ReadAt(int fd, void* buffer, int64_t length, int64_t offset);

// Writes `length` bytes at `offset`; false when the system refuses one of them (a full disk, an
// I/O error) or writes none.
bool WriteAt(int fd, const void* buffer, int64_t length, int64_t offset);
