#pragma once
// Part of boundary placement: a line's first faint sound that lies apart from its loud onset, with
// a short stretch of the noise alone between them (a lateral's or a nasal's soft start before the
// vowel swells, a breath or a voiced lead before a stop's closure). A climb over the noise that
// starts at the pause's edge (FaintEdges.h) falls back in the gap before it reaches that sound;
// this one may start up to a closure's length before the edge. How high it must climb is measured
// on the noise of the same pauses with the same freedom, so the freedom does not let the noise
// itself pass more often.

#include <cstdint>
#include <vector>

#include "Pauses.h"

// What a gapped onset is measured against in one pause: its noise level (dB of the median window)
// and the height the noise alone reaches. Valid is false for a pause too short to tell its noise.
struct TGapNoise {
    bool Valid = false;
    float Level = 0.0f;
    float Height = 0.0f;
};

// One per pause, in order; the height from runs inside all of the pauses.
std::vector<TGapNoise> MeasureGapNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses);

// How far faint speech reaches back into pause p before its SpeechStart, across a gap of noise
// alone, positions, at most limit; 0 when none does or when it does not give way to the noise
// within the limit.
int64_t GappedOnset(const TEnergyTrack& track, const TPause& p, const TGapNoise& noise, int64_t limit);
