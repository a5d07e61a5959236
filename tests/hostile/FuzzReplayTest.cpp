// Every seed of the fuzz corpora and every input a fuzzer has ever found, through the same checks
// the fuzz targets make; a failed check aborts the binary and names the input on stderr.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EditorState.h"
#include "PictureArchive.h"
#include "TMyPlayer0802.h"
#include "TestSupport.h"

extern "C" int FuzzPosFile(const uint8_t* data, size_t size);
extern "C" int FuzzPictureArchive(const uint8_t* data, size_t size);
extern "C" int FuzzPlayer(const uint8_t* data, size_t size);
extern "C" int FuzzRanges(const uint8_t* data, size_t size);
extern "C" int FuzzTextFile(const uint8_t* data, size_t size);

namespace {

using TEntry = int (*)(const uint8_t*, size_t);

// Runs the entry on every file of the folders; returns how many there were.
int Replay(TEntry entry, const QStringList& folders) {
    int inputs = 0;
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            const QByteArray bytes = ReadAll(file.filePath());
            SCOPED_TRACE(file.filePath().toStdString());
            fprintf(stderr, "replaying %s\n", qPrintable(file.filePath()));
            entry(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
            ++inputs;
        }
    }
    return inputs;
}

QString Corpus(const char* target) { return QStringLiteral(SORVELLE_FUZZ_CORPUS_DIR "/") + target; }
QString Found(const char* target) { return FixturePath(QStringLiteral("hostile/")) + target; }

class FuzzReplayTest : public FreshStateTest {};

TEST_F(FuzzReplayTest, SegmentTables) {
    EXPECT_GT(Replay(FuzzPosFile, {Corpus("pos_file"), Found("pos_file")}), 5);
}

TEST_F(FuzzReplayTest, PictureArchives) {
    EXPECT_GT(Replay(FuzzPictureArchive, {Corpus("picture_archive"), Found("picture_archive")}), 5);
    CloseArchive();
}

TEST_F(FuzzReplayTest, Recordings) {
    EXPECT_GT(Replay(FuzzPlayer, {Corpus("player"), FixturePath(QStringLiteral("mp3")), Found("player")}), 5);
    EXPECT_GT(Replay(FuzzRanges, {FixturePath(QStringLiteral("mp3")), Found("ranges")}), 5);
}

// Damaged copies of long enough recordings, the same every run: payloads of runs of frames zeroed
// (a reservoir then points into zeros, and the next frame's data runs past its granule) or
// overwritten with a few random bytes, and single header bits flipped; each decoded in 2 and in 8
// ranges against one pass.
TEST_F(FuzzReplayTest, DamagedRecordingsInRanges) {
    uint32_t seed = 2463534242u;  // xorshift32
    const auto next = [&seed](uint32_t below) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed % below;
    };
    int inputs = 0;
    for (const char* name : {"mp3/vbr-xing.mp3", "mp3/mpeg1-l3-48000-stereo-32k.mp3",
                             "mp3/mpeg1-l3-44100-mono-vbr-crc.mp3", "mp3/mpeg1-l2-48000-mono-crc.mp3"}) {
        const QByteArray original = ReadAll(FixturePath(QString::fromLatin1(name)));
        // About 9 MiB of fixed buffers: too large for the stack.
        const auto player = std::make_unique<TMyPlayer0802>();
        player->FileName = FixturePath(QString::fromLatin1(name));
        ASSERT_TRUE(player->Open()) << name;
        const std::vector<int32_t> offsets(player->FrameOffsets, player->FrameOffsets + player->FrameCount);
        const auto frames = static_cast<uint32_t>(offsets.size() - 1);
        for (int mutation = 0; mutation < 24; ++mutation) {
            QByteArray damaged = original;
            const uint32_t first = next(frames - 8);
            const uint32_t run = 1 + next(8);
            for (uint32_t f = first; f < first + run; ++f) {
                const int32_t payload = offsets[f] + 4;
                const int32_t end = offsets[f + 1];
                if (mutation % 3 == 0) {
                    std::fill(damaged.begin() + payload, damaged.begin() + end, '\0');
                } else if (mutation % 3 == 1) {
                    for (uint32_t k = 0; k < 4; ++k)
                        damaged[payload + int32_t(next(uint32_t(end - payload)))] = char(next(256));
                } else if (f == first) {
                    damaged[offsets[f] + 2 + int32_t(next(2))] ^= char(1 << next(8));
                }
            }
            SCOPED_TRACE(std::string(name) + " mutation " + std::to_string(mutation));
            FuzzRanges(reinterpret_cast<const uint8_t*>(damaged.constData()),
                       static_cast<size_t>(damaged.size()));
            ++inputs;
        }
    }
    EXPECT_EQ(inputs, 96);
}

TEST_F(FuzzReplayTest, Texts) {
    EXPECT_GT(Replay(FuzzTextFile, {Corpus("text_file"), Found("text_file")}), 5);
}

}  // namespace
