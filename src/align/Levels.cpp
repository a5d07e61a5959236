#include "Levels.h"

#include <algorithm>

float Percentile(std::vector<float> v, double p) {
    if (v.empty()) return 0.0f;
    const auto k = size_t(std::clamp(p, 0.0, 1.0) * double(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
    return v[k];
}

TLevels EstimateLevels(const std::vector<float>& db) {
    TLevels l;
    l.Floor = Percentile(db, 0.08);
    l.Speech = Percentile(db, 0.90);
    const float range = std::max(0.0f, l.Speech - l.Floor);
    l.Threshold = l.Floor + ThresholdAbove(l);
    l.Edge = l.Floor + std::max(2.5f, 0.12f * range);
    return l;
}

float ThresholdAbove(const TLevels& levels) {
    return std::max(4.0f, 0.25f * std::max(0.0f, levels.Speech - levels.Floor));
}
