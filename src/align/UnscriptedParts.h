#pragma once
// What the stages about speech that no line holds (Unscripted.cpp) and about lines the narrator
// left out or the warp did (LeftOutLines.cpp) share: the stretch's usual line, a line warped alone
// onto a stretch of the recording, and the bars they all measure by.

#include <cstdint>
#include <limits>
#include <vector>

#include "Pauses.h"
#include "Warp.h"

// In a namespace of their own: the names (Median, PoorMatch) are too plain to be global.
namespace UnscriptedParts {

// A line is tried (unless unscripted speech adjoins it) when its match costs more than the
// stretch's median line by this share (speech that is not its own raises its cost even when short).
// The same share tells the lines that LeaveOutLinesInsideNeighbours and MoveLeftOutLines look at.
constexpr double PoorMatch = 1.05;

// The pause after speech that may be an unscripted opening (Unscripted.cpp): longer than the gaps
// between a line's words (a speaker's breath between two sentences takes 200 ms and more).
constexpr int64_t MinOpeningPause = MillisecondsToPositions(200);

// A neighbour that takes a line's stretch matches clearly better with it: a line's mean cost moves
// by a percent or two between warps of its own speech that end a little apart, and a short line
// spoken right after its neighbour gains no more than that. The same bar tells a run of lines
// shifted across unscripted speech (MoveLeftOutLines: 0.87 of the warp's cost on the first fresh
// draws) from a run the warp had right (0.996).
constexpr double ClearGain = 0.97;

// A line warped alone keeps about the narrator's usual tempo: its stretch per synthesized frame
// strays rarely more than a quarter from the chunk's median either way. A neighbour that would have
// to be read far slower to hold a line's stretch did not speak it (LeaveOutLinesInsideNeighbours);
// a lone warp that leaves a squeezed line out keeps the run's other lines within it
// (MoveLeftOutLines).
constexpr double MaxLoneStretch = 1.25;

// Whether a line does not need the opening before a pause: its cost warped from the pause rises by
// little, spread over the opening's speech (Unscripted.cpp says how little).
bool OpeningNotItsOwn(double rise, double opening, double speech, double typical);

// Positions of begin .. end outside the recording's pauses (between a pause's speech edges).
int64_t SpeechWithin(const std::vector<TPause>& pauses, int64_t begin, int64_t end);

double Median(std::vector<double> v);

// The lines the warp found and matched some synthesized frames of, in order, and their median
// cost: the stretch's usual line, which a poorly matched one exceeds by PoorMatch.
struct TMatchedLines {
    std::vector<size_t> Found;
    double MedianCost = 0.0;
};

// False where the warp does not hold the query's lines, or too few lines (under three) tell no
// usual line.
bool MatchedLines(const TQuery& query, const std::vector<TWarpedLine>& warped, TMatchedLines& matched);

// The chunk's usual stretch per synthesized frame: the median of its found lines' (found as
// MatchedLines gives them, each with synthesized frames).
double UsualStretch(const std::vector<TWarpedLine>& warped, const std::vector<size_t>& found);

// A line's query frames warped alone onto the recording's frames covering begin .. end: the mean
// cost per query frame and the positions its first and last frames are matched to.
struct TLoneFit {
    double Cost = std::numeric_limits<double>::infinity();
    int64_t Start = 0;
    int64_t Finish = 0;
};

TLoneFit LineFitOn(
    const TSequence& line, const TSequence& recording, int64_t begin, int64_t end, double typical);

// The same, its cost alone: as WarpLines measures a line's; infinity when there is too little.
double LineCostOn(
    const TSequence& line, const TSequence& recording, int64_t begin, int64_t end, double typical);

// Whether a pause of at least minLength lies between from and to (its speech edges within them,
// give or take MinOpeningPause: the warp's edges lie anywhere near a pause).
bool PauseBetween(const std::vector<TPause>& pauses, int64_t from, int64_t to, int64_t minLength);

}  // namespace UnscriptedParts
