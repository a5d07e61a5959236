#pragma once
// Stage: features. In: a signal on the timeline (16-bit samples, PositionsPerSecond). Out: its
// acoustic features, frame by frame (TFeatures: mel-frequency cepstra, their slopes and the
// energy of 25 ms windows every 10 ms), and those features normalised into the warp's frames
// (TSequence of NormalizedDim values per frame). Frame i stands for positions
// i * Hop .. (i + 1) * Hop - 1. Nothing here knows lines, pauses or the warp's algorithm.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Sequence.h"
#include "TimelineUnits.h"

struct TFeatures {
    static constexpr int Hop = int(MillisecondsToPositions(10));     // positions per frame
    static constexpr int Window = int(MillisecondsToPositions(25));  // positions per analysis window
    static constexpr int Cepstra = 12;  // c1 .. c12; c0 is left out (the energy stands apart)
    int64_t Count = 0;                  // frames
    std::vector<float> Cepstrum;        // Count * Cepstra values, frame by frame
    std::vector<float> Energy;          // Count values, dB of the window's mean square
    std::vector<float> Delta;           // Count * Cepstra slopes of the cepstra over +-2 frames

    const float* Frame(int64_t i) const { return Cepstrum.data() + i * Cepstra; }
    const float* Slope(int64_t i) const { return Delta.data() + i * Cepstra; }

    // The frame that holds a position, and the first position of a frame.
    static int64_t FrameAt(int64_t position) { return position / Hop; }
    static int64_t FirstPosition(int64_t frame) { return frame * Hop; }
    // Frames that cover `positions` positions: the last one may reach past them.
    static int64_t FramesCovering(int64_t positions) { return (positions + Hop - 1) / Hop; }
};

// Frames for ceil(count / Hop) windows centred on each frame's positions (zeros outside the
// signal). Uses `threads` threads (at least 1); the result does not depend on their number. When
// cancel is set on the way, the frames after that point are left at zero.
TFeatures ComputeFeatures(const int16_t* samples,
                          int64_t count,
                          int threads = 1,
                          const std::atomic<bool>* cancel = nullptr);

// Cepstral mean and variance of a stream's speech frames, so that voice and channel matter less.
struct TNormalization {
    static constexpr int Values = 2 * TFeatures::Cepstra;  // cepstra, then slopes
    float Mean[Values] = {};
    float InvStd[Values] = {};
    float Threshold = 0.0f;  // dB: frames above it are speech
    // Per frame of the one stream it was made for, when not empty: its own threshold (the noise
    // floor tracked over time, SpeechActivity.h), used instead of Threshold.
    std::vector<float> FrameThresholds = {};
    float ThresholdAt(int64_t frame) const {
        return FrameThresholds.empty() ? Threshold : FrameThresholds[size_t(frame)];
    }
};

// The normalisation of one stream, from all of its parts' frames together: the speech threshold
// from their energies' levels, the mean and variance from the frames above it.
TNormalization Normalization(const std::vector<const TFeatures*>& parts);
// The same for one stream whose speech threshold follows its noise floor over time: frame by
// frame as SpeechThresholds (SpeechActivity.h) gives it.
TNormalization TrackedNormalization(const TFeatures& f);

// Values per normalised frame: the lower cepstra, their slopes, and the speech activity.
inline constexpr int NormalizedDim = 17;

// Appends every frame of f to out as the warp's frames: the normalised cepstra and slopes faded
// out with the frame's speech activity (so that all silence looks alike whatever its noise),
// then the activity itself (0 for silence, up to 1 for speech, weighted). slopeShare scales the
// slopes' usual weight.
void AppendNormalized(const TFeatures& f, const TNormalization& n, TSequence& out, float slopeShare = 1.0f);

// The speech activity of frame i of a sequence of those frames: 0 for silence, up to 1. Frames
// of another layout carry none and count as speech.
float FrameActivity(const TSequence& s, int64_t i);
