#pragma once
// Stage: speech activity. In: a signal's energy, frame by frame (dB, as TFeatures::Energy), and the
// speech threshold of the signal as a whole (Levels.h). Out: the level above which each frame
// holds speech, measured against the noise floor where the frame is (TSpeechThresholds): the floor
// is tracked over time, as a low percentile of the frames some seconds around each one, so that a
// recording whose noise changes (quiet noise for an hour after the narration, a louder room, a
// fade) is not judged by one level for the whole of it. Where the local floor lies at or below
// the whole signal's, the whole signal's threshold stands. Nothing here knows the text or the warp.

#include <cstdint>
#include <vector>

#include "Levels.h"

struct TSpeechThresholds {
    std::vector<float> Floor;      // the noise floor tracked over time, per frame
    std::vector<float> Threshold;  // per frame: above it the frame holds speech
};

// Frames either side of a frame whose energies give its noise floor (10 s at 10 ms frames), the
// step between two measured floors (interpolated between them), and the share of those frames
// taken as the floor.
inline constexpr int64_t FloorReach = 1000;
inline constexpr int64_t FloorStep = 50;
inline constexpr double FloorShare = 0.03;
// Frames this far above the whole signal's floor are speech enough to tell its level.
inline constexpr float ClearOfFloorDb = 10.0f;

// The noise floor of each value: the FloorShare percentile of the values within FloorReach of it,
// measured every FloorStep values and interpolated linearly between.
std::vector<float> TrackFloor(const std::vector<float>& db);

// The stage in one call: whole is the signal's levels as a whole; each frame's threshold stands as
// far above its own floor as the whole signal's stands above the whole floor, and never below the
// whole signal's threshold.
TSpeechThresholds SpeechThresholds(const std::vector<float>& db, const TLevels& whole);

// Whether a recording holds speech at all, from its energy in 5 ms blocks (TEnergyTrack::Db): at
// least MinSpeechShare of its 100 ms stretches stand MinSpeechRangeDb above its quietest ones.
// Speech has pauses between words and lines; noise, a hum or a tone has none. A share, not a
// percentile: a narration followed by a much longer stretch of noise still holds its speech.
// Stretches, not blocks: noise that wanders flickers 10 dB from block to block, not over 100 ms.
inline constexpr float MinSpeechRangeDb = 10.0f;
inline constexpr double MinSpeechShare = 0.02;
inline constexpr int StretchBlocks = 20;
bool HoldsSpeech(const std::vector<float>& blockDb);
