#pragma once
// What the parts of boundary placement share (Boundaries.cpp; a line's edges at its pauses:
// LineEdges.h; a room's: RoomEdges.h; over a bed of music: BedEdges.h): the ends of the lines
// while they are placed, the margin of silence around them, and the readings of the levels they
// all make.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Pauses.h"

// In a namespace of their own: the names (Margin, SearchWindow) are too plain to be global.
namespace BoundaryParts {

// How far from the warped boundary a pause is looked for, positions.
constexpr int64_t SearchWindow = MillisecondsToPositions(1500);

// Silence left around a line's speech, positions, and the share of a pause it may take.
constexpr int64_t Margin = MillisecondsToPositions(30);
constexpr double MarginShare = 0.4;

inline int64_t MarginIn(const TPause& p) {
    return std::min<int64_t>(Margin, int64_t(MarginShare * double(p.Length())));
}

// Each line's start and finish before they are made to follow each other.
struct TEnds {
    std::vector<int64_t> Starts;
    std::vector<int64_t> Finishes;
};

// The block's level averaged with its neighbours'.
inline float SmoothedAt(const std::vector<float>& db, int64_t b) {
    const auto n = int64_t(db.size());
    const int64_t a = std::max<int64_t>(0, b - 1), c = std::min(n - 1, b + 1);
    return (db[size_t(a)] + db[size_t(b)] + db[size_t(c)]) / 3.0f;
}

// The straight line through the points (i, y(i)), i = 0 .. n - 1, by least squares: its slope per
// step and its value at i = 0.
struct TFit {
    double Slope;
    double At0;
};

template <class Y>
TFit FitLine(int64_t n, Y y) {
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    const double m = double(n);
    for (int64_t i = 0; i < n; ++i) {
        const double x = double(i), v = y(i);
        sx += x;
        sy += v;
        sxx += x * x;
        sxy += x * v;
    }
    const double slope = (m * sxy - sx * sy) / std::max(1e-9, m * sxx - sx * sx);
    return {slope, (sy - slope * sx) / m};
}

}  // namespace BoundaryParts
