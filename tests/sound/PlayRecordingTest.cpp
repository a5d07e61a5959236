// Playing segments of real recordings: the decoded PCM in the image, and its header.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include "FakeSoundOutput.h"
#include "TestSupport.h"
#include "Timeline.h"

namespace {

// Timeline position inside frame k of a 44100 Hz MPEG-1 stream (288 positions per frame).
int32_t InsideFrame(int32_t k) { return k * 288 + 100; }

class PlayRecordingTest : public PlayerTest {
  protected:
    void OpenRecording(const QString& path) {
        player->FileName = path;
        ASSERT_TRUE(player->Open()) << path.toStdString();
        int16_t* samples = nullptr;
        int32_t count = 0;
        player->Decode(&samples, nullptr, &count);
        ReleaseSamples(samples);
    }

    void Press(int32_t selStart, int32_t selEnd) {
        output.Stop();
        player->SetPlayBound(TMyPlayer0802::pbStart, selStart);
        player->SetPlayBound(TMyPlayer0802::pbEnd, selEnd);
        player->PlaySegment();
    }

    // The PCM frames first .. end-1 give when a fresh decoder is fed them.
    QByteArray FreshlyDecoded(int32_t first, int32_t end) {
        TDecoderState state;
        EXPECT_TRUE(InitMP3(&state));
        const int32_t begin = player->FrameOffsets[first];
        const int32_t bytes = player->FrameOffsets[end] - begin;
        QByteArray pcm;
        unsigned char out[16384];
        int done = 0;
        int result = decodeMP3(&state, player->FileData + begin, bytes, out, 8192, &done);
        while (result == MP3_OK) {
            pcm.append(reinterpret_cast<const char*>(out), done);
            result = decodeMP3(&state, nullptr, 0, out, 8192, &done);
        }
        return pcm;
    }
};

TEST_F(PlayRecordingTest, TenStereoFramesMakeAnImageOf46080Bytes) {
    OpenRecording(FixturePath("playback/tone-44100-stereo-128k.mp3"));
    Press(InsideFrame(20), InsideFrame(30));
    EXPECT_EQ(PlayedFrames(), TSpan(20, 30));
    ASSERT_EQ(output.plays, 1);
    EXPECT_EQ(output.lastImage, player->WaveImage);
    ExpectWaveHeader(output.header, 2, 44100, 46080);
    EXPECT_EQ(output.pcm.size(), 46036);
}

TEST_F(PlayRecordingTest, ImageHoldsTheSegmentsPcm) {
    OpenRecording(FixturePath("playback/tone-44100-stereo-128k.mp3"));
    Press(InsideFrame(20), InsideFrame(30));
    ASSERT_EQ(output.plays, 1);
    // A frame's sound depends on the frame before it; frames 21 to 29 come out of a fresh decoder
    // fed from frame 19 exactly as the segment played them.
    const QByteArray fresh = FreshlyDecoded(19, 30);
    ASSERT_EQ(fresh.size(), 11 * 4608);
    const QByteArray image(reinterpret_cast<const char*>(player->WaveImage), 46080);
    EXPECT_TRUE(image.mid(4608) == fresh.mid(2 * 4608));
}

TEST_F(PlayRecordingTest, RangePlaysExactlyItsPositionsAfterThreeFramesOfWarmUp) {
    OpenRecording(FixturePath("playback/tone-44100-stereo-128k.mp3"));
    // 5860 .. 8740: frames 20 .. 30, decoded from frame 17; 5860 / 11025 s lies 3856 samples of
    // 44100 Hz into frame 17, and the range is 4 * 2880 samples long.
    ASSERT_TRUE(player->PlayRange(InsideFrame(20), InsideFrame(30)));
    EXPECT_EQ(PlayedFrames(), TSpan(17, 31));
    EXPECT_DOUBLE_EQ(player->PlayLead, 3856.0 / 44100.0);
    ASSERT_EQ(output.plays, 1);
    EXPECT_EQ(U32(output.header, 40), 46080u);
    const QByteArray fresh = FreshlyDecoded(16, 31);
    EXPECT_TRUE(output.pcm == fresh.mid(4608 + 3856 * 4, 46080));
    // Nothing while it plays, nor for an empty range.
    EXPECT_FALSE(player->PlayRange(0, 10000));
    output.Stop();
    EXPECT_FALSE(player->PlayRange(5000, 5000));
    EXPECT_EQ(output.plays, 1);
}

TEST_F(PlayRecordingTest, StartUpSelectionPlaysFramesZeroToNineteen) {
    OpenRecording(FixturePath("playback/tone-44100-stereo-128k.mp3"));
    Press(0, 0);
    EXPECT_EQ(PlayedFrames(), TSpan(0, 20));
    ASSERT_EQ(output.plays, 1);
    EXPECT_EQ(U32(output.header, 40), uint32_t(20 * 4608 - 44));
}

TEST_F(PlayRecordingTest, MonoRecordingCountsTwoBytesPerSampleFrame) {
    OpenRecording(FixturePath("playback/tone-22050-mono-64k.mp3"));
    ASSERT_EQ(player->Channels, 1);
    Press(InsideFrame(20), InsideFrame(30));
    ASSERT_EQ(output.plays, 1);
    ExpectWaveHeader(output.header, 1, 22050, 10 * 1152);
}

TEST_F(PlayRecordingTest, MinuteSelectionIsCutAtTheBufferAndSaysSo) {
    // 61 seconds of 128 kbit/s stereo: thirty copies of the two-second recording end to end.
    const QByteArray piece = ReadAll(FixturePath("playback/tone-44100-stereo-128k.mp3"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteAll(dir.filePath("minute.mp3"), piece.repeated(30));
    OpenRecording(dir.filePath("minute.mp3"));
    ASSERT_GT(player->FrameCount, 2300);
    Press(0, 60 * 11025);
    ASSERT_EQ(output.plays, 1);
    EXPECT_EQ(U32(output.header, 4), uint32_t(TMyPlayer0802::WaveImageSize - 4));
    EXPECT_EQ(U32(output.header, 40), uint32_t(TMyPlayer0802::WaveImageSize - 44));
    EXPECT_EQ(output.pcm.size(), TMyPlayer0802::WaveImageSize - 44);
}

TEST_F(PlayRecordingTest, FifteenFrameRecordingPlaysItsFourteenFramesWithALength) {
    // Sixteen whole frames: the last has no successor, so the table holds fifteen.
    auto probe = std::make_unique<TMyPlayer0802>();  // 9 MiB: never on the stack
    probe->FileName = FixturePath("playback/tone-44100-stereo-128k.mp3");
    ASSERT_TRUE(probe->Open());
    const QByteArray whole = ReadAll(probe->FileName);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteAll(dir.filePath("short.mp3"), whole.left(probe->FrameOffsets[16]));
    OpenRecording(dir.filePath("short.mp3"));
    ASSERT_EQ(player->FrameCount, 15);
    Press(-3000, 9000);
    EXPECT_EQ(PlayedFrames(), TSpan(0, 14));
    ASSERT_EQ(output.plays, 1);
    EXPECT_EQ(U32(output.header, 40), uint32_t(14 * 4608 - 44));
}

TEST_F(PlayRecordingTest, PressWhilePlayingLeavesTheImageAlone) {
    OpenRecording(FixturePath("playback/tone-44100-stereo-128k.mp3"));
    Press(InsideFrame(20), InsideFrame(30));
    ASSERT_TRUE(output.playing);
    const QByteArray before(reinterpret_cast<const char*>(player->WaveImage), 46080);
    player->SetPlayBound(TMyPlayer0802::pbStart, 0);
    player->SetPlayBound(TMyPlayer0802::pbEnd, InsideFrame(60));
    player->PlaySegment();
    EXPECT_FALSE(player->PlayWave(46080));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(player->WaveImage), 46080), before);
    EXPECT_EQ(output.plays, 1);
}

}  // namespace
