#pragma once
// Writing a file's new content so that a failure never destroys the old one.
//
// The usual way is a temporary file in the folder of the file, written whole, flushed to disk and
// renamed over the old file in one step; it takes the old file's permission bits, and its owner
// and group where the process may set them. Where a rename would do harm or cannot be done, the
// file is written in place instead:
//   - a file with more than one hard link (a rename would cut the other names off);
//   - a file in a folder that cannot be written, or a file that can be written but not read.
// In place, the bytes the write overwrites are read first where the file can be read, and put back
// if the write fails. A symbolic link stays a link: its target gets the new content, by the same
// rules, in the target's folder. Anything that is not a regular file (a device, a pipe, a folder)
// is never written or replaced.

#include <QByteArray>
#include <QString>

enum class TOldTail {
    Drop,  // the file becomes exactly the new bytes
    Keep,  // the old file's bytes from the new bytes' length on stay behind them
};

// False when the file could not be written; the old file (or its absence) then stays as it was
// and no temporary file is left behind. Safe to call on any thread.
bool SaveFileSafely(const QString& path, const QByteArray& bytes, TOldTail tail = TOldTail::Drop);

// Why SaveFileSafely(path, ...) would be refused, found without writing anything: a loop of
// symbolic links, a folder, a FIFO or device, a file or folder that cannot be written. Empty when
// a save may go ahead (it can still fail on the way, on a full disk say).
QString SaveRefusal(const QString& path);

// Removes the temporary files that saves of `path` left in its folder (the target's folder for a
// symbolic link) when their process was killed in the middle. Only files of exactly the name
// SaveFileSafely gives them, regular, of this user, with no other name. The caller makes sure no
// other process saves the file at the moment.
void RemoveLeftTemporaries(const QString& path);
