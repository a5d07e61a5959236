// The WAVE image PlayWave lays over the decoded PCM, and the refusal while a sound plays.
#include <gtest/gtest.h>

#include <cstring>

#include "FakeSoundOutput.h"

namespace {

// Fills the first bytes of WaveImage with a recognisable PCM pattern, as a decode would.
void FillPcm(TMyPlayer0802& player, int32_t bytes) {
    for (int32_t i = 0; i < bytes; ++i) player.WaveImage[i] = uint8_t(i * 7 + 3);
}

class PlayWaveTest : public PlayerTest {
  protected:
    void SetUp() override {
        PlayerTest::SetUp();
        player->Channels = 2;
        player->SampleRate = 44100;
    }
};

TEST_F(PlayWaveTest, TenStereoFramesAt44100GiveTheHeaderOfTheirSize) {
    FillPcm(*player, 46080);
    EXPECT_TRUE(player->PlayWave(46080));
    ASSERT_EQ(output.plays, 1);
    EXPECT_EQ(output.lastImage, player->WaveImage);
    ExpectWaveHeader(output.header, 2, 44100, 46080);
}

TEST_F(PlayWaveTest, HeaderIsWrittenOverThePcmNotInFrontOfIt) {
    FillPcm(*player, 46080);
    ASSERT_TRUE(player->PlayWave(46080));
    ASSERT_EQ(output.pcm.size(), 46036);
    for (int i = 0; i < output.pcm.size(); ++i) {
        ASSERT_EQ(uint8_t(output.pcm[i]), uint8_t((i + 44) * 7 + 3)) << "byte " << i + 44;
    }
}

TEST_F(PlayWaveTest, MonoCountsTwoBytesPerSampleFrame) {
    player->Channels = 1;
    player->SampleRate = 22050;
    FillPcm(*player, 11520);
    ASSERT_TRUE(player->PlayWave(11520));
    ExpectWaveHeader(output.header, 1, 22050, 11520);
}

TEST_F(PlayWaveTest, SizeBeyondTheBufferIsCutToIt) {
    ASSERT_TRUE(player->PlayWave(TMyPlayer0802::WaveImageSize + 4608));
    EXPECT_EQ(U32(output.header, 4), uint32_t(TMyPlayer0802::WaveImageSize - 4));
    EXPECT_EQ(U32(output.header, 40), uint32_t(TMyPlayer0802::WaveImageSize - 44));
    EXPECT_EQ(output.pcm.size(), TMyPlayer0802::WaveImageSize - 44);
}

TEST_F(PlayWaveTest, FewerBytesThanAHeaderPlayNothing) {
    FillPcm(*player, 64);
    EXPECT_FALSE(player->PlayWave(43));
    EXPECT_FALSE(player->PlayWave(0));
    EXPECT_FALSE(player->PlayWave(-5));
    EXPECT_EQ(output.requests, 0);
    EXPECT_EQ(player->WaveImage[0], uint8_t(3)) << "the PCM must stay untouched";
}

TEST_F(PlayWaveTest, ExactlyAHeaderIsAnEmptyButValidImage) {
    EXPECT_TRUE(player->PlayWave(44));
    EXPECT_EQ(U32(output.header, 4), 40u);
    EXPECT_EQ(U32(output.header, 40), 0u);
}

TEST_F(PlayWaveTest, WhileASoundPlaysTheImageStaysAndTheRequestIsRefused) {
    FillPcm(*player, 46080);
    ASSERT_TRUE(player->PlayWave(46080));
    const QByteArray before(reinterpret_cast<const char*>(player->WaveImage), 46080);
    player->Channels = 1;
    player->SampleRate = 22050;
    EXPECT_FALSE(player->PlayWave(11520));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(player->WaveImage), 46080), before);
    EXPECT_EQ(output.plays, 1);

    output.Stop();
    EXPECT_TRUE(player->PlayWave(11520));
    EXPECT_EQ(output.plays, 2);
    EXPECT_EQ(U16(output.header, 22), 1u);
}

TEST_F(PlayWaveTest, ResultIsTheOutputsAnswer) {
    // A header whose channel count no output takes: the output's refusal comes back unchanged.
    player->Channels = 0;
    EXPECT_FALSE(player->PlayWave(4608));
    EXPECT_EQ(output.requests, 1);
    EXPECT_EQ(output.plays, 0);
}

}  // namespace
