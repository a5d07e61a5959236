#pragma once
// Part of boundary placement: a line's faint first or last sound that lies apart from its loud
// speech, with a short stretch of the noise alone between them (a soft "l" or nasal before its
// vowel swells, a voiced lead before a stop's closure; a final stop's release after its closure).
// A climb over the noise that starts at the pause's edge (FaintEdges.h) falls back in the gap
// before it reaches that sound; this one may start up to a closure's length into the pause. How
// high it must climb is measured on the noise of the same pauses with the same freedom, so the
// freedom does not let the noise itself pass more often.

#include <cstdint>
#include <vector>

#include "FaintEdges.h"

// One per pause, in order: its noise level and the heights the noise alone reaches with the gap's
// freedom, run back (as before a line's start) and forward (as after a line's end), from runs
// inside all of the pauses. Valid is false for a pause too short to tell its noise.
std::vector<TFaintNoise> MeasureGapNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses);

// How far faint speech reaches back into pause p before its SpeechStart, across a gap of noise
// alone, positions, at most limit; 0 when none does or when it does not give way to the noise
// within the limit.
int64_t GappedOnset(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit);

// The same forward into pause p after its SpeechEnd; 0 also when it reaches no further than a
// codec smears an ending (25 ms).
int64_t GappedTail(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit);
