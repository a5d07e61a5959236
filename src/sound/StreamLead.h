#pragma once
// What a reading system or browser skips at the start of an MP3 before time 0: a LAME/Xing (or
// VBRI) header frame, which it takes for information rather than sound, and the encoder delay
// that a LAME tag announces plus the decoder's own delay of 529 samples. The timeline counts
// from the first frame and skips none of it, so a timeline position p is heard by such a player
// at p / PositionsPerSecond - LeadSeconds().

#include <cstdint>

struct TStreamLead {
    int32_t SampleRate = 0;       // of the first frame; 0 when it is not a usable frame header
    int32_t SamplesPerFrame = 0;  // 384, 576 or 1152
    bool HeaderFrame = false;     // the first frame is skipped as a header
    bool EncoderDelays = false;   // a LAME tag gave the delay and padding below
    int32_t EncoderDelay = 0;     // samples at the start, 0 .. 4095
    int32_t EncoderPadding = 0;   // samples at the end, 0 .. 4095
    uint32_t TagFrames = 0;       // frames of sound the tag counts; 0 when it does not

    // Decoded samples skipped before time 0.
    int64_t SkippedSamples() const;
    double LeadSeconds() const;
    // Seconds a player plays of the stream: of the frames the tag counts, or else of frameCount
    // frames (the header frame included).
    double PlayableSeconds(int64_t frameCount) const;
};

// Reads the first frame of a stream: `size` bytes from its header on (its own length or more).
TStreamLead ReadStreamLead(const unsigned char* frame, int64_t size);

// The decoder delay of Layer III decoders, which a LAME tag's delay does not include.
inline constexpr int32_t DecoderDelaySamples = 529;
