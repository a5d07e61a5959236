#pragma once
// Boundary placement around speech that no line holds. In: the found lines of a stretch in order,
// as the warp put them (TWarpedLine), each with the speech after it that no line holds
// (UnscriptedFrom .. UnscriptedTo), and the recording's pauses. Out: each line's segment and
// confidence (TPlacedLine), through PlaceBesideUnscripted.
//
// Each stretch of such speech is placed as a line of its own among the lines (Boundaries.h), and
// its segment is then dropped: its ends go into the recording's pauses near where the warp put
// them, as every line's do, so that the speech goes to neither neighbour, and a neighbour whose
// speech the warp ended or began a little inside the stretch still keeps the whole of it.

#include <cstdint>
#include <vector>

#include "Boundaries.h"

// One per line of found (all found by the warp), within begin .. end.
std::vector<TPlacedLine> PlaceBesideUnscripted(const std::vector<TWarpedLine>& found,
                                               const TPauseAnalysis& recording,
                                               int64_t begin,
                                               int64_t end);

// Speech that no line holds right before a found line, which the warp took as the line's opening
// (it matched the line's first words onto it and a pause inside the line onto the pause after it,
// rather than pass over it). A line is tried when it matches worse than the stretch's usual line
// and holds more speech than its synthesized length needs at the stretch's tempo, or however well
// it matched and however briskly it was read when the warp left speech to no line right up to its
// start; when the line,
// warped alone onto its stretch from a pause in its first half, matches no worse than it did with
// the speech before that pause, the line does not need that speech: it becomes the previous found
// line's unscripted speech (UnscriptedFrom .. UnscriptedTo, which grows where it adjoined the
// line) and the line starts after the pause. A line whose speech after such a pause is by itself
// at least its length at the stretch's tempo is tried too, however well it matched (a short
// opening moves a long line's mean cost little); it does not need the speech before the pause when
// its cost from the pause rises by little, spread over that speech (OpeningNotItsOwn). Where the
// warp passed over the first part of a run of speech, too little to mark it as no line's, and
// began the line inside it, the run goes to no line when the line holds, from the run's start,
// more speech than its length needs at the stretch's tempo by half of the run and puts no pause of
// its own text onto the pause after the run; so too, the pause aside, where the warp did mark the
// speech it passed over in that run as no line's and the steps above left the line where it was
// (its cost from a pause rose, or no pause in its first half could be tried).
void SplitUnscriptedOpenings(const TQuery& query,
                             const TSequence& recording,
                             const TPauseAnalysis& pauses,
                             std::vector<TWarpedLine>& warped);

// A line the narrator did not speak, which the warp matched onto a piece of its neighbour's speech
// (the narrator's tempo leaves little room between lines, so a short line may cost less cut from a
// neighbour than left out). A found line is tried when it matches worse than the stretch's usual
// line and no pause parts it from its found neighbour before (then after) it; when the neighbour,
// warped alone onto its own and the line's stretch, takes the line's stretch past its middle,
// matches clearly better than it did and keeps about the stretch's usual tempo, the line is left
// out (Found false) and the neighbour keeps what it took.
void LeaveOutLinesInsideNeighbours(const TQuery& query,
                                   const TSequence& recording,
                                   const TPauseAnalysis& pauses,
                                   std::vector<TWarpedLine>& warped);
