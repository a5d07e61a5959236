// Reading and writing at an offset of a file descriptor, to the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "PositionedIo.h"

TEST(PositionedIo, ReadsAndWritesAtAnOffsetToTheEnd) {
    QTemporaryDir dir;
    const QByteArray name = QFile::encodeName(dir.filePath(QStringLiteral("f")));
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAt(fd, "abcdef", 6, 0));
    ASSERT_TRUE(WriteAt(fd, "XY", 2, 2));
    char buffer[8] = {};
    // Fewer where the file ends; nothing past it.
    EXPECT_EQ(ReadAt(fd, buffer, 8, 1), 5);
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("bXYef"));
    EXPECT_EQ(ReadAt(fd, buffer, 4, 100), 0);
    ::close(fd);
    // A descriptor open for reading only refuses the write; no descriptor, the read.
    const int readOnly = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(WriteAt(readOnly, "z", 1, 0));
    ::close(readOnly);
    EXPECT_EQ(ReadAt(-1, buffer, 1, 0), -1);
}
