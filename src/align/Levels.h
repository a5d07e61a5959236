#pragma once
// Levels of a series of dB values (energy blocks or frames): where its noise floor and its
// speech lie, and the thresholds between them. Shared by the features (which frames are speech)
// and the pause finding (which blocks are quiet); each adapts to the recording it is given.

#include <vector>

struct TLevels {
    float Floor = 0.0f;      // dB of the quiet blocks (a low percentile)
    float Speech = 0.0f;     // dB of the loud blocks (a high percentile)
    float Threshold = 0.0f;  // below it (smoothed) a block belongs to a pause
    float Edge = 0.0f;       // above it a block at a pause's edge still holds speech
};

TLevels EstimateLevels(const std::vector<float>& db);
// How far above its Floor the Threshold of levels with that Floor and Speech lies.
float ThresholdAbove(const TLevels& levels);

// The value at fraction p (0 .. 1) of the sorted values, rounded down to an index; 0 when empty.
float Percentile(std::vector<float> v, double p);
