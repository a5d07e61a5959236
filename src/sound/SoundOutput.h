#pragma once
// The program's sound output: plays a WAVE image straight from memory, in the background, on the
// default audio output device. At most one sound of the program plays at a time; a request made
// while one still plays is refused and the earlier sound plays on. A sound that has not ended well
// after its duration (a device that stopped taking bytes) is ended.

#include <cstdint>
#include <functional>

// What the RIFF header of a 16-bit PCM WAVE image says.
struct TWaveImageFormat {
    int Channels = 0;
    int SampleRate = 0;
    const unsigned char* Data = nullptr;  // first PCM byte, inside the image
    uint32_t DataSize = 0;                // bytes of PCM, a whole number of sample frames
};

// Reads the header at the start of image. False unless it is a RIFF WAVE image with a 16-bit PCM
// format chunk followed by a data chunk. Reads nothing beyond what the header's sizes declare.
bool ParseWaveImage(const unsigned char* image, TWaveImageFormat& format);

// Sample rates the output plays; an image of another rate is refused.
inline constexpr int MinPlayableSampleRate = 8000;
inline constexpr int MaxPlayableSampleRate = 192000;

// Where a sound plays: plays a WAVE image straight from memory, in the background. Play starts
// playing the image and returns at once. The image is read while the sound plays and must stay
// unchanged until IsPlaying() turns false or Stop() was called. Play is false, with nothing
// reported, when a sound still plays, the image is not a 16-bit PCM WAVE image, its rate lies
// outside the playable range, there is no output device or the device refuses the format. Called
// on the GUI thread; none of the calls runs the event loop, so they are safe from any handler.
class TSoundOutput {
  public:
    virtual ~TSoundOutput() = default;
    virtual bool Play(const unsigned char* image) = 0;
    // True from a successful Play until the sound has been heard to its end.
    virtual bool IsPlaying() = 0;
    // Ends the sound at once; afterwards the image is no longer read. Harmless when nothing plays.
    virtual void Stop() = 0;
    // Microseconds of the sound's PCM the device has processed since it started, while
    // IsPlaying(); what the playback cursor shows. An output that cannot tell reports 0.
    virtual int64_t PlayedUSecs() { return 0; }
};

// The default audio output device of the system, the program's one output. Made at first use
// (there must be an application object by then), deleted with the application.
class TDeviceSoundOutput : public TSoundOutput {
  public:
    bool Play(const unsigned char* image) override;
    bool IsPlaying() override;
    void Stop() override;
    int64_t PlayedUSecs() override;

    // When set, called as the device takes the first PCM bytes of a sound, from within Play
    // (measurements of the time from a press to the sound). It may stop the sound; Play is true.
    std::function<void()> OnFirstBuffer;
};
TDeviceSoundOutput& DeviceSoundOutput();
