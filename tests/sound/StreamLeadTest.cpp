// What a player skips before time 0, read from the first frame the player finds: the header
// frame of a LAME/Xing tag and the encoder delay it announces (plus the decoder's 529 samples).
// The expected delays were read from the fixtures' LAME tags by hand (576 samples, as lame writes
// at these rates); the fixtures without a tag skip nothing.
#include <gtest/gtest.h>

#include <memory>

#include "StreamLead.h"
#include "TMyPlayer0802.h"
#include "TestSupport.h"

namespace {

TStreamLead LeadOf(const QString& path, int32_t* frames = nullptr) {
    auto player = std::make_unique<TMyPlayer0802>();
    player->FileName = path;
    EXPECT_TRUE(player->Open()) << path.toStdString();
    if (player->FrameCount <= 0) return {};
    if (frames) *frames = player->FrameCount;
    const int64_t first = player->FrameOffsets[0];
    return ReadStreamLead(player->FileData + first, player->DataSize() - first);
}

}  // namespace

TEST(StreamLeadTest, LameTagsSkipTheirFrameTheDelayAndTheDecoderDelay) {
    int32_t frames = 0;
    const TStreamLead cbr = LeadOf(FixturePath(QStringLiteral("mp3/mpeg1-l3-44100-stereo-cbr.mp3")), &frames);
    EXPECT_EQ(cbr.SampleRate, 44100);
    EXPECT_TRUE(cbr.HeaderFrame);
    EXPECT_TRUE(cbr.EncoderDelays);
    EXPECT_EQ(cbr.EncoderDelay, 576);
    EXPECT_EQ(cbr.SkippedSamples(), 1152 + 576 + 529);
    EXPECT_NEAR(cbr.LeadSeconds(), 2257.0 / 44100.0, 1e-9);
    // The source was 2 s long: that is what a player plays of it, padding taken off.
    EXPECT_EQ(cbr.TagFrames, 78u);
    EXPECT_NEAR(cbr.PlayableSeconds(frames), 2.0, 1e-9);

    // MPEG-2: frames of 576 samples.
    const TStreamLead low = LeadOf(FixturePath(QStringLiteral("mp3/mpeg2-l3-22050-mono.mp3")));
    EXPECT_EQ(low.SampleRate, 22050);
    EXPECT_EQ(low.SamplesPerFrame, 576);
    EXPECT_EQ(low.SkippedSamples(), 576 + 576 + 529);

    // The tag behind an ID3v2 tag whose frame holds a lone frame header.
    EXPECT_EQ(LeadOf(FixturePath(QStringLiteral("mp3/id3v2-front-id3v1-back.mp3"))).SkippedSamples(), 2257);
    EXPECT_EQ(LeadOf(FixturePath(QStringLiteral("mp3/vbr-xing.mp3"))).SkippedSamples(), 2257);
}

TEST(StreamLeadTest, StreamsWithoutATagSkipNothing) {
    const TStreamLead demo = LeadOf(QStringLiteral(SORVELLE_SOURCE_DIR "/demo/lesson.mp3"));
    EXPECT_EQ(demo.SampleRate, 22050);
    EXPECT_FALSE(demo.HeaderFrame);
    EXPECT_EQ(demo.SkippedSamples(), 0);
    EXPECT_EQ(LeadOf(FixturePath(QStringLiteral("mp3/mpeg1-l2-44100-stereo.mp3"))).SkippedSamples(), 0);
}

TEST(StreamLeadTest, TagsThatSayNothingAndCutFramesAreSafe) {
    // MPEG-1 Layer III, 44.1 kHz, 128 kbit/s, stereo: the tag lies at 4 + 32.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    frame.replace(36, 4, "Info");
    frame[43] = 3;  // frames and bytes present, both 0: the frame is sound
    auto lead = [](const QByteArray& bytes) {
        return ReadStreamLead(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    };
    EXPECT_FALSE(lead(frame).HeaderFrame);
    frame[47] = 9;  // nine frames, and no LAME tag behind
    EXPECT_TRUE(lead(frame).HeaderFrame);
    EXPECT_FALSE(lead(frame).EncoderDelays);
    EXPECT_EQ(lead(frame).SkippedSamples(), 1152);
    for (int size = 0; size < 60; ++size) EXPECT_LE(lead(frame.left(size)).SkippedSamples(), 1152);
    EXPECT_EQ(lead(QByteArray("not a frame")).SampleRate, 0);
}
