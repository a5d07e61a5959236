#include "SpeechActivity.h"

#include <algorithm>
#include <cmath>

std::vector<float> TrackFloor(const std::vector<float>& db) {
    const auto n = int64_t(db.size());
    std::vector<float> floor(db.size());
    if (n == 0) return floor;
    // Measured floors at 0, FloorStep, 2 FloorStep, ... and at the last value.
    std::vector<int64_t> at;
    for (int64_t i = 0; i < n; i += FloorStep) at.push_back(i);
    if (at.back() != n - 1) at.push_back(n - 1);
    std::vector<float> measured(at.size());
    std::vector<float> window;
    for (size_t k = 0; k < at.size(); ++k) {
        const int64_t from = std::max<int64_t>(0, at[k] - FloorReach),
                      to = std::min(n, at[k] + FloorReach + 1);
        window.assign(db.begin() + from, db.begin() + to);
        measured[k] = Percentile(std::move(window), FloorShare);
        window.clear();
    }
    for (size_t k = 0; k + 1 < at.size(); ++k) {
        const int64_t a = at[k], b = at[k + 1];
        for (int64_t i = a; i < b; ++i)
            floor[size_t(i)] = measured[k] + (measured[k + 1] - measured[k]) * float(i - a) / float(b - a);
    }
    floor[size_t(n - 1)] = measured.back();
    return floor;
}

TSpeechThresholds SpeechThresholds(const std::vector<float>& db, const TLevels& whole) {
    TSpeechThresholds t;
    t.Floor = TrackFloor(db);
    // How far above the floor speech starts, as the whole signal's levels put it, with the speech
    // level taken from the frames that stand clear of the floor: a narration followed by a much
    // longer stretch of noise fills too few frames for a percentile of all of them.
    std::vector<float> loud;
    for (float v : db) {
        if (v >= whole.Floor + ClearOfFloorDb) loud.push_back(v);
    }
    TLevels clear = whole;
    if (!loud.empty()) clear.Speech = std::max(whole.Speech, Percentile(std::move(loud), 0.9));
    const float above = std::max(whole.Threshold - whole.Floor, ThresholdAbove(clear));
    t.Threshold.resize(db.size());
    for (size_t i = 0; i < db.size(); ++i) t.Threshold[i] = std::max(whole.Threshold, t.Floor[i] + above);
    return t;
}

bool HoldsSpeech(const std::vector<float>& blockDb) {
    std::vector<float> stretches;
    for (size_t i = 0; i + StretchBlocks <= blockDb.size(); i += StretchBlocks) {
        double power = 0.0;
        for (size_t k = i; k < i + StretchBlocks; ++k) power += std::pow(10.0, double(blockDb[k]) / 10.0);
        stretches.push_back(float(10.0 * std::log10(power / StretchBlocks + 1e-12)));
    }
    if (stretches.empty()) return false;
    const float loud = Percentile(stretches, 0.08) + MinSpeechRangeDb;
    const auto count =
        std::count_if(stretches.begin(), stretches.end(), [&](float db) { return db >= loud; });
    return double(count) >= MinSpeechShare * double(stretches.size());
}
