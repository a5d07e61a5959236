#pragma once
// Stage: boundary placement. In: where the warp put each line of a stretch of the recording
// (TWarpedLine) and the recording's pauses (TPauseAnalysis). Out: each line's segment and a
// confidence (TPlacedLine), through PlaceLines. Every boundary goes into one of the recording's
// pauses near where the warp put it, with a margin of silence around the speech; where no pause is
// near, into the quietest place between the two lines. A line's end that fades on under the noise
// is followed there, and the confidence weighs how well the line matched, how near its pauses
// were, and whether its length agrees with its synthesized length.

#include <cstdint>
#include <vector>

#include "Pauses.h"
#include "Warp.h"

// A line's segment as placed: positions within the stretch, in order, not overlapping.
struct TPlacedLine {
    int64_t Start = 0;
    int64_t Finish = 0;
    float Confidence = 0.0f;  // 0 .. 1
};

// The stage in one call: one per warped line, for the stretch begin .. end.
std::vector<TPlacedLine> PlaceLines(const std::vector<TWarpedLine>& warped,
                                    const TPauseAnalysis& recording,
                                    int64_t begin,
                                    int64_t end);

// The pause chosen for a boundary.
struct TBoundaryChoice {
    int Pause = -1;  // index into the chunk's pauses; -1: none near
    double Distance = 0.0;
    int WordsCut = 0;  // words the warp puts on the other side of the pause (WordsCut)
};

// Boundary b lies before line b (b = 0: the first line's start; b = K: the last line's finish).
// Picks for every boundary a pause near where the warp put it, monotone over the boundaries, by
// a small dynamic programme: a pause that would put words of a line on the other side of the
// boundary costs most (the warp's evidence of which words lie on each side), then near is better,
// longer is better; no pause at all costs a fixed amount.
std::vector<TBoundaryChoice> ChooseBoundaries(const std::vector<TWarpedLine>& warped,
                                              const std::vector<TPause>& pauses);

// A first line's start (choice[0]) that went to a short gap after a short sound goes back to the
// quiet before that sound: the line's first, set apart by a stop's closure ("s" before "t"), which
// the warp left out under noise. PlaceLines applies it only in the chunk that begins the
// recording.
void StartBeforeSetApartSound(const std::vector<TWarpedLine>& warped,
                              const std::vector<TPause>& pauses,
                              std::vector<TBoundaryChoice>& choice);

// The pauses that lie in the stretch begin .. end of the recording, cut at its ends, with a pause
// of no length at an end where the speech begins or ends right there.
std::vector<TPause> ChunkPauses(const std::vector<TPause>& all, int64_t begin, int64_t end);

// The words that a boundary in pause p would give to the wrong line: words of `before` (the line
// before the boundary; null at the first) that the warp maps after the pause, and words of
// `after` (null at the last) that it maps before it. A line without known words counts as one word.
int WordsCut(const TWarpedLine* before, const TWarpedLine* after, const TPause& p);

// 1 for a pause right where the warp put the boundary, falling with the distance; 0 for none.
double PauseQuality(const TBoundaryChoice& choice);
