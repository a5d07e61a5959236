#pragma once
// Positions of the editor's timeline and their conversions: PositionsPerSecond positions per
// second from the recording's first frame, whatever the file's own rate. Every folder that turns
// a time into positions or back goes through here; the decoder's own 32-bit float arithmetic
// (src/sound/Timeline.h) builds on the same rate.

#include <cmath>
#include <cstdint>
#include <limits>

inline constexpr int PositionsPerSecond = 11025;

// Seconds of a position, or of a stretch of that many positions.
constexpr double PositionsToSeconds(int64_t positions) { return double(positions) / PositionsPerSecond; }

// Milliseconds of a position, the nearest (halves away from zero).
inline int64_t PositionsToMilliseconds(int64_t positions) {
    return std::llround(double(positions) * 1000.0 / PositionsPerSecond);
}

// Positions of a duration of 0 ms or more, the nearest (halves up): for the durations the code
// itself sets, such as the aligner's margins.
constexpr int64_t MillisecondsToPositions(double milliseconds) {
    return int64_t(milliseconds * PositionsPerSecond / 1000.0 + 0.5);
}

// The position of a time in seconds, the nearest (halves away from zero); false when it does not
// lie on the 32-bit timeline (before 0, past its end, or not a number).
inline bool SecondsToPosition(double seconds, int32_t& position) {
    const double scaled = std::round(seconds * PositionsPerSecond);
    if (!(scaled >= 0.0 && scaled <= double(std::numeric_limits<int32_t>::max()))) return false;
    position = int32_t(scaled);
    return true;
}
