// sorvelle-cli align end to end: the segment table it writes, byte for byte, and the failures
// that leave every file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

#include "AlignTestSupport.h"
#include "CliTestSupport.h"
#include "EditorState.h"
#include "ProjectFiles.h"
#include "ProjectLock.h"
#include "RecoverySnapshot.h"
#include "TMyPlayer0802.h"

namespace {

class AlignCliTest : public TTestProject {
  protected:
    QString Pos() const { return Path(QStringLiteral("pos")); }

    // The "three" narration as project p: its text and its recording.
    void MakeProject() {
        WriteText(ReadAll(FixturePath(QStringLiteral("align/three.txt"))));
        QFile::copy(FixturePath(QStringLiteral("align/three.mp3")), Path(QStringLiteral("mp3")));
    }

    TCliResult Align(QStringList extra = {}) {
        extra.prepend(Text());
        extra.prepend(QStringLiteral("align"));
        return RunCli(extra);
    }

    void ExpectNothingWritten(const QStringList& extra, const char* reason, int exitCode = 1) {
        const auto before = Snapshot();
        const TCliResult r = Align(extra);
        EXPECT_EQ(r.exitCode, exitCode) << reason;
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        const QStringList err = ErrLines(r);
        ASSERT_EQ(err.size(), 1) << r.err.constData();
        EXPECT_TRUE(err[0].contains(QString::fromUtf8(reason))) << err[0].toStdString();
        EXPECT_TRUE(err[0].endsWith(QStringLiteral("nothing written"))) << err[0].toStdString();
        const auto after = Snapshot();
        ASSERT_EQ(after.keys(), before.keys()) << reason;
        for (const QString& name : before.keys()) {
            EXPECT_EQ(after[name].bytes, before[name].bytes) << name.toStdString();
            EXPECT_EQ(after[name].modified, before[name].modified) << name.toStdString();
        }
    }

    static int32_t Int32At(const QByteArray& b, qsizetype offset) {
        return qFromLittleEndian<int32_t>(b.constData() + offset);
    }
    static void PutInt32(QByteArray& b, qsizetype offset, int32_t v) {
        qToLittleEndian<int32_t>(v, b.data() + offset);
    }
};

TEST_F(AlignCliTest, FailuresLeaveEveryFileAsItWas) {
    MakeProject();
    QFile::remove(Path(QStringLiteral("mp3")));
    // Without a segment table none is created either.
    ExpectNothingWritten({}, "no recording");
    WritePos({{1, 1, 100, 200, {3}}});
    ExpectNothingWritten({}, "no recording");

    CopyRecording(QStringLiteral("not-audio.mp3"));
    ExpectNothingWritten({}, "no MPEG audio stream");

    QFile::remove(Path(QStringLiteral("mp3")));
    QFile::copy(FixturePath(QStringLiteral("align/three.mp3")), Path(QStringLiteral("mp3")));
    ExpectNothingWritten({QStringLiteral("--language"), QStringLiteral("xx-no-such")},
                         "no speech synthesizer voice for language 'xx-no-such'");

    WritePos({{0, 1, 1, 2, {}}, {1, 1, 100, 200, {3}}, {2, 1, 300, 400, {}}});
    ExpectNothingWritten({}, "no line to align");
    // Only line 1 is chosen, and it has a segment.
    WritePos({{1, 1, 100, 200, {3}}});
    ExpectNothingWritten({QStringLiteral("--lines"), QStringLiteral("1")}, "no line to align");
}

TEST_F(AlignCliTest, WritesNewSegmentsAndKeepsEveryOtherByte) {
    MakeProject();
    const TNarration n = LoadNarration("three");
    // Line 1 is fixed; line 0 has pictures; record 7 (no such line) has values; the file has
    // bytes behind the table.
    WritePos({{0, 0, 0, 0, {4, 9}},
              {1, 1, n.Truth[1].Start - 100, n.Truth[1].Finish + 100, {2}},
              {7, 1, 5, 9, {1}}});
    QByteArray before = ReadAll(Pos()) + QByteArray("TAIL-BYTES-KEPT");
    WriteAll(Pos(), before);

    const TCliResult r = Align();
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("Aligned 2 lines.")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("segment table written to")) << r.out.constData();
    const QByteArray after = ReadAll(Pos());
    ASSERT_EQ(after.size(), PosFileSize + 15);

    QByteArray expected = before;
    for (int line : {0, 2}) {
        const qsizetype at = 4 + 12 * line;
        EXPECT_EQ(Int32At(after, at), 1) << line;
        const int32_t start = Int32At(after, at + 4), finish = Int32At(after, at + 8);
        EXPECT_LE(start, n.Truth[size_t(line)].Start + 441) << line;
        EXPECT_GE(finish, n.Truth[size_t(line)].Finish - 441) << line;
        PutInt32(expected, at, 1);
        PutInt32(expected, at + 4, start);
        PutInt32(expected, at + 8, finish);
    }
    EXPECT_LE(Int32At(after, 4 + 8), n.Truth[1].Start - 100);
    EXPECT_GE(Int32At(after, 28 + 4), n.Truth[1].Finish + 100);
    // Everything else, the fixed line, the pictures and the tail included, as it was.
    EXPECT_EQ(after, expected);
}

TEST_F(AlignCliTest, AlignsOnlyTheChosenLinesIntoAnotherFile) {
    MakeProject();
    WritePos({{0, 1, 10, 20, {}}, {1, 1, 30, 40, {}}, {2, 1, 50, 60, {1}}});
    const auto before = Snapshot();
    const QString out = dir_.filePath(QStringLiteral("other.pos"));
    const TCliResult r = Align({QStringLiteral("--overwrite"), QStringLiteral("--lines"),
                                QStringLiteral("2-2"), QStringLiteral("-o"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("Aligned 1 line.")) << r.out.constData();
    // The project's own table is untouched.
    EXPECT_EQ(ReadAll(Pos()), before[QStringLiteral("p.pos")].bytes);
    ResetEditorState();
    ReadPosFile(out);
    EXPECT_EQ(ItemTable[0].Start, 10);
    EXPECT_EQ(ItemTable[1].Finish, 40);
    EXPECT_EQ(ItemTable[2].Flag, 1);
    EXPECT_GT(ItemTable[2].Start, 40);
    EXPECT_GT(ItemTable[2].Finish, ItemTable[2].Start + 11025);
    EXPECT_EQ(ItemTable[2].PicCount, 1);

    const TCliResult bad = Align({QStringLiteral("--lines"), QStringLiteral("3-500")});
    EXPECT_EQ(bad.exitCode, 2);
    const TCliResult help = RunCli({QStringLiteral("align"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: sorvelle-cli align PROJECT.txt")) << help.out.constData();
}

TEST_F(AlignCliTest, ATimelineTooLongToHoldIsAMessageNotAnAbort) {
    // A stray 1 Hz frame header after 200 frames: 2.5 billion positions.
    const QByteArray mp3 =
        ReadAll(FixturePath(QStringLiteral("mp3/mpeg1-l3-44100-stereo-cbr.mp3"))).repeated(4);
    auto write = [&](const QByteArray& bytes) {
        QFile out(Path(QStringLiteral("mp3")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    write(mp3);
    auto player = std::make_unique<TMyPlayer0802>();
    player->FileName = Path(QStringLiteral("mp3"));
    ASSERT_TRUE(player->Open());
    ASSERT_GT(player->FrameCount, 200);
    write(mp3.left(player->FrameOffsets[200]) + QByteArray("\xFF\xEB\x90\x64", 4) + QByteArray(200, '\0'));
    WriteText("one line\r\n");
    ExpectNothingWritten({}, "out of memory");
}

TEST_F(AlignCliTest, ARecordingThatHoldsLittleOfTheTextIsNotWrittenWithoutForce) {
    MakeProject();
    // The narration's three lines, then seven that nobody reads.
    QByteArray text = ReadAll(FixturePath(QStringLiteral("align/three.txt")));
    for (int i = 0; i < 7; ++i) text += "A tall sailor mends the nets beside the harbour wall.\r\n";
    WriteText(text);
    ExpectNothingWritten({}, "Most of the text was not found in the recording: 7 of 10 lines.");
    const TCliResult r = Align({QStringLiteral("--force")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("Aligned 3 lines.")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("line 3: not found in the recording, check it\n")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("line 9: not found in the recording, check it\n")) << r.out.constData();
    ResetEditorState();
    ReadPosFile(Pos());
    EXPECT_EQ(ItemTable[2].Flag, 1);
    EXPECT_EQ(ItemTable[3].Flag, 0);
    EXPECT_EQ(ItemTable[9].Flag, 0);
}

// Every refusal comes before the alignment: with a voice that does not exist, the alignment
// would fail with a message of its own.
TEST_F(AlignCliTest, TheProjectsOtherFilesAndUnwritableOutputsAreRefusedFirst) {
    MakeProject();
    WritePos({{1, 1, 100, 200, {3}}});
    WriteAll(Path(QStringLiteral("txr")), "second");
    WriteArchive({Jpeg(QStringLiteral("red.jpg"))});
    ASSERT_TRUE(QFile::link(Text(), dir_.filePath(QStringLiteral("text-link"))));
    const QStringList noVoice = {QStringLiteral("--language"), QStringLiteral("xx-no-such"),
                                 QStringLiteral("-o")};
    for (const QString& own : {Text(), Path(QStringLiteral("txr")), Path(QStringLiteral("mp3")),
                               Path(QStringLiteral("ims")), dir_.filePath(QStringLiteral("text-link"))}) {
        ExpectNothingWritten(noVoice + QStringList{own}, "refusing to write over the project's own file", 2);
    }
    const QString fifo = dir_.filePath(QStringLiteral("fifo.pos"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ExpectNothingWritten(noVoice + QStringList{fifo}, "fifo.pos: is a FIFO");
    ExpectNothingWritten(noVoice + QStringList{dir_.path()}, "is a folder");
    ASSERT_TRUE(QFile::link(QStringLiteral("loop-b"), dir_.filePath(QStringLiteral("loop-a"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop-a"), dir_.filePath(QStringLiteral("loop-b"))));
    ExpectNothingWritten(noVoice + QStringList{dir_.filePath(QStringLiteral("loop-a"))},
                         "Too many levels of symbolic links");
}

// The editor's lock: a window holding the project keeps the command line from writing its table,
// unless --force is given.
TEST_F(AlignCliTest, AProjectOpenInAWindowIsWrittenOnlyWithForce) {
    MakeProject();
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString folder = UserRecoveryFolder();
    ASSERT_TRUE(MakePrivateFolder(folder));
    TProjectLock window;
    ASSERT_EQ(window.Acquire(ProjectLockPath(folder, Text())), TLockResult::Held);
    ExpectNothingWritten({QStringLiteral("--language"), QStringLiteral("xx-no-such")},
                         "p.txt is open in a Sorvelle window");
    WriteAll(dir_.filePath(QStringLiteral("labels.txt")), "1\t2\tone\n");
    const TCliResult import = RunCli({QStringLiteral("import"), QStringLiteral("audacity"),
                                      dir_.filePath(QStringLiteral("labels.txt")), Text()});
    EXPECT_EQ(import.exitCode, 1) << import.err.constData();
    EXPECT_TRUE(import.err.contains("p.txt is open in a Sorvelle window")) << import.err.constData();
    EXPECT_FALSE(QFile::exists(Pos()));

    const TCliResult forced = Align({QStringLiteral("--force")});
    qunsetenv("XDG_DATA_HOME");
    ASSERT_EQ(forced.exitCode, 0) << forced.err.constData();
    EXPECT_TRUE(forced.err.contains("p.txt is open in a Sorvelle window; writing anyway"))
        << forced.err.constData();
    EXPECT_TRUE(forced.out.startsWith("Aligned 3 lines.")) << forced.out.constData();
    EXPECT_EQ(ReadAll(Pos()).size(), PosFileSize);
}

}  // namespace
