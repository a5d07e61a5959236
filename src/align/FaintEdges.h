#pragma once
// Part of boundary placement: a line's speech that goes on after a pause's edge too faint for any
// single block to stand out of the noise (a nasal or a vowel fading out), found by the sum of
// many blocks' small excess over the noise. How high that sum must climb is measured on the noise
// of the same pauses, so that any noise, steady or wandering, sets its own bar.

#include <cstdint>
#include <vector>

#include "Pauses.h"

// What faint speech in a pause is measured against: the noise's level there (dB of the median
// window) and how high the noise alone makes the sum climb. Valid is false for a pause too short
// to tell its noise.
struct TFaintNoise {
    bool Valid = false;
    float Level = 0.0f;
    float Height = 0.0f;
};

// One per pause, in order; the height from runs inside all of the pauses.
std::vector<TFaintNoise> MeasureFaintNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses);

// How far faint speech goes on into pause p after its SpeechEnd, positions, at most limit; 0 when
// none does, or when it does not give way to the noise within the limit (a level that never falls
// back is not the end of a line's speech) or lasts no longer than a codec smears an ending.
int64_t FaintTail(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit);
