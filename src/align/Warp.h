#pragma once
// Stage: warping. In: the query of a run of lines (their synthesized speech as frames, TQuery)
// and the recording's frames (TSequence, one per TFeatures::Hop positions). Out: where each
// line's speech lies in a stretch of the recording, in positions, with the mean cost of the match
// (TWarpedLine), through WarpLines.
//
// The method: dynamic time warping of the query into the reference in bounded memory: a full
// alignment at low resolution, then at each finer resolution only a band around the path found
// at the coarser one. The query is matched as a whole; the reference may begin and end anywhere
// (subsequence alignment) at a cost per skipped frame, so that reference frames that no query
// frame speaks (an intro, music, another speaker) are passed over. Inside, the path may leave out
// a whole line of the query at a cost per frame of it (a line the narrator skipped), and between
// two lines may pass over reference frames at the same cost as before the start (speech that no
// line holds, such as a greeting or a correction).

#include <atomic>
#include <cstdint>
#include <vector>

#include "Sequence.h"

// Where the warp put a line's speech.
struct TWarpedLine {
    int64_t Start = 0;  // positions the warp maps the line's speech to
    int64_t Finish = 0;
    float Cost = 0.0f;         // mean local cost along the line's path
    int64_t SpokenFrames = 0;  // frames of the line's synthesized speech: its length as spoken
    bool Found = true;         // false: the path left the line out (Start == Finish, where it would be)
    // Speech after this line that no line holds, passed over before the next found line:
    // positions UnscriptedFrom .. UnscriptedTo; equal when there is none.
    int64_t UnscriptedFrom = 0;
    int64_t UnscriptedTo = 0;
    // Where the warp maps the start of each of the line's synthesized words (TQueryLine::Words),
    // positions, ascending; empty when the line was not found or its words are not known.
    std::vector<int64_t> Words = {};
};

// The stage in one call: every line of the query warped onto the recording's frames that cover
// positions begin .. end. One per query line, Start and Finish within begin .. end; empty when
// the stretch has fewer than 4 frames or cancel is set. Deterministic for any thread count.
std::vector<TWarpedLine> WarpLines(const TQuery& query,
                                   const TSequence& recording,
                                   int64_t begin,
                                   int64_t end,
                                   int threads,
                                   const std::atomic<bool>* cancel);

// WarpLines at once at the dearer skip it takes when a left-out line was spoken after all
// (LeftOutLineSwallowed): for a run of lines the narrator is taken to have read every one of.
std::vector<TWarpedLine> WarpSpokenLines(const TQuery& query,
                                         const TSequence& recording,
                                         int64_t begin,
                                         int64_t end,
                                         int threads,
                                         const std::atomic<bool>* cancel);

// Whether a line the warp left out was spoken after all: its found neighbours and the recording
// between them hold its length of speech beyond their own, at the chunk's usual tempo.
bool LeftOutLineSwallowed(const std::vector<TWarpedLine>& warped);

// For each query frame, the reference frames matched to it and the mean local cost there.
struct TWarpRow {
    int64_t First = 0;
    int64_t Last = 0;
    float Cost = 0.0f;
    bool Skipped = false;  // the row lies in a line the path left out (First, Last: where it would be)
    // Reference frames passed over in this row (between two lines), the first and last; -1: none.
    int64_t PassedFirst = -1;
    int64_t PassedLast = -1;
};

// Frame pairs a TypicalDistance takes unless told.
inline constexpr int64_t TypicalPairs = 4001;

struct TWarpOptions {
    int64_t CoarseCells = 16'000'000;  // cells of the full matrix at the coarsest resolution
    int Radius = 16;                   // band half-width around the projected path, in frames
    int Threads = 1;
    // Cost of each reference frame before the query's start or after its end, against the local
    // cost of a matched frame pair: speech that no query frame speaks is passed over when
    // matching it would cost more.
    double SkipCost = 1.0;
    // TypicalDistance(query, reference) when the caller has measured it; 0: measured here when
    // the warp runs at more than one resolution.
    double Typical = 0.0;
    // Pairs of frames each TypicalDistance of the warp takes (one per resolution).
    int64_t Pairs = TypicalPairs;
    // Rows of lines that the path may leave out whole, each at LineSkipCost per row of it; the
    // rows outside every line (the silence between them) may pass over reference frames at
    // SkipCost each. Empty: the query is matched row by row.
    std::vector<TQueryLine> Lines;
    double LineSkipCost = 1.0;
    // What a diagonal step weighs against a step aside (left or vertical), each times the local
    // cost of the cell it reaches. 1: a path near the diagonal passes the fewest cells and costs
    // least, so that where the two sequences match poorly throughout the path keeps their overall
    // pace. 2 (the symmetric form): every path weighs the frames of both sequences once, whatever
    // its shape, and follows what matches best even far from the overall pace.
    double DiagonalWeight = 1.0;
};

// The median distance of `pairs` frame pairs taken evenly over both sequences (both not empty):
// what matching unrelated frames costs, the scale of TWarpOptions::SkipCost.
float TypicalDistance(const TSequence& a, const TSequence& b, int64_t pairs = TypicalPairs);

// Empty when either sequence is empty or cancel is set. Deterministic for any thread count.
std::vector<TWarpRow> WarpSubsequence(const TSequence& query,
                                      const TSequence& reference,
                                      const TWarpOptions& options,
                                      const std::atomic<bool>* cancel = nullptr);
