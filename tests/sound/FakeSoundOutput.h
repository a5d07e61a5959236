#pragma once
// Stands in for the audio device (a player's SetOutput): records every image it is asked to play
// and says "playing" until told that the sound ended; the fixture of the playback tests, a player
// wired to it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>
#include <memory>
#include <utility>

#include "SoundOutput.h"
#include "TMyPlayer0802.h"

class FakeSoundOutput : public TSoundOutput {
  public:
    bool Play(const unsigned char* image) override {
        ++requests;
        if (playing) return false;
        TWaveImageFormat format;
        if (!ParseWaveImage(image, format)) return false;
        lastImage = image;
        header = QByteArray(reinterpret_cast<const char*>(image), 44);
        pcm = QByteArray(reinterpret_cast<const char*>(format.Data), qsizetype(format.DataSize));
        playing = true;
        ++plays;
        return true;
    }
    bool IsPlaying() override { return playing; }
    void Stop() override {
        playing = false;
        ++stops;
    }

    bool playing = false;
    int requests = 0;  // every call, refused ones included
    int plays = 0;     // sounds started
    int stops = 0;
    const unsigned char* lastImage = nullptr;
    QByteArray header;  // the first 44 bytes of the last image started
    QByteArray pcm;     // the data chunk of the last image started, as the header bounds it
};

// Little-endian fields of a WAVE header.
inline uint32_t U32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
inline uint16_t U16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// Every field of the 44-byte PCM WAVE header of an image of imageBytes bytes (header included):
// 16-bit samples, the RIFF size 4 less than the image and the data chunk 44 less, as the player
// lays them out.
inline void ExpectWaveHeader(const QByteArray& h, uint16_t channels, uint32_t rate, uint32_t imageBytes) {
    EXPECT_EQ(h.mid(0, 4), "RIFF");
    EXPECT_EQ(U32(h, 4), imageBytes - 4);
    EXPECT_EQ(h.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(h, 16), 16u);
    EXPECT_EQ(U16(h, 20), 1u);
    EXPECT_EQ(U16(h, 22), channels);
    EXPECT_EQ(U32(h, 24), rate);
    EXPECT_EQ(U32(h, 28), rate * 2u * channels);
    EXPECT_EQ(U16(h, 32), 2u * channels);
    EXPECT_EQ(U16(h, 34), 16u);
    EXPECT_EQ(h.mid(36, 4), "data");
    EXPECT_EQ(U32(h, 40), imageBytes - 44);
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override { player->SetOutput(&output); }
    // The frames PlaySegment chose, compared with TSpan(from, to).
    using TSpan = std::pair<int32_t, int32_t>;
    TSpan PlayedFrames() const { return {player->PlayFrom, player->PlayTo}; }

    std::unique_ptr<TMyPlayer0802> player = std::make_unique<TMyPlayer0802>();  // 9 MiB: never on the stack
    FakeSoundOutput output;
};
