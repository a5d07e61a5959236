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

#include <atomic>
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
// its cost from the pause rises by little, spread over that speech (OpeningNotItsOwn).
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

// A line the narrator did not speak, where the warp left out a line next to it instead and moved
// the lines between onto speech one line on (across speech that no line holds, which it then gives
// to a line): a left-out line is tried when found lines next to it match worse than the stretch's
// usual line. The run of such lines (a few each side) between the two found lines around it is
// warped alone onto their stretch with each of its lines left out in turn; when leaving out another
// line than the warp did makes the run's lines match clearly better (mean cost per synthesized
// frame, against the chunk's warp's), the lone warp finds both of those lines, and every stretch of
// speech it leaves to no line begins in a pause, that line is left out (Found false) and the others
// take the places the lone warp gives them, within the two lines around them. Stops after the warp
// under way when cancel is set.
void MoveLeftOutLines(const TQuery& query,
                      const TSequence& recording,
                      const TPauseAnalysis& pauses,
                      const std::atomic<bool>* cancel,
                      std::vector<TWarpedLine>& warped);

// A short line the narrator spoke, which the warp left out and gave to the line after it (fast
// speech under noise matches a short line little better than unrelated speech): a left-out line
// between two found lines, the one before with no speech that no line holds after it, is found
// where the line after holds, before a pause between lines in its first half, speech it does
// not need (warped alone from that pause it costs no more than OpeningNotItsOwn allows, as for an
// opening no line holds) of about the left-out line's length at the chunk's tempo, and the
// left-out line, warped alone onto that speech, matches it better than unrelated speech.
void FindLeftOutOpenings(const TQuery& query,
                         const TSequence& recording,
                         const TPauseAnalysis& pauses,
                         std::vector<TWarpedLine>& warped);
