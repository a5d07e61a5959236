#pragma once
// Lines the narrator left out, or the warp did. In: the query, the recording's frames and pauses,
// and the lines of a chunk as the warp and the stages about speech that no line holds
// (Unscripted.h) left them (TWarpedLine). Out: the same lines, a line the narrator did not speak
// left out (Found false) in place of one the warp left out or where it left out none, and a short
// line the warp left out found before the line that took its speech.

#include <atomic>
#include <vector>

#include "Pauses.h"
#include "Warp.h"

// A line the narrator did not speak, where the warp left out a line next to it instead and moved
// the lines between onto speech one line on (across speech that no line holds, which it then gives
// to a line): a left-out line is tried when found lines next to it match worse than the stretch's
// usual line. The run of such lines (a few each side) between the two found lines around it is
// warped alone onto their stretch with each of its lines left out in turn; when leaving out another
// line than the warp did makes the run's lines match clearly better (mean cost per synthesized
// frame, against the chunk's warp's), the lone warp finds both of those lines, and every stretch of
// speech it leaves to no line begins in a pause, that line is left out (Found false) and the others
// take the places the lone warp gives them, within the two lines around them (a lone warp that
// leaves a line of the run no room there is not taken). Where the warp also passed over speech
// inside the run, the run is first warped with every line read (at the dearer skip WarpSpokenLines
// takes): when that matches clearly better than the chunk's warp, and leaving out another line
// matches no clearly better still, every line of the run takes its place. Where no line matches
// clearly better, a found line of the run that holds its speech far faster than the chunk's tempo
// (squeezed onto a short line and a sentence no line holds) is left out all the same, when the lone
// warp without it keeps the run's other lines at about that tempo. Left-out lines next to
// each other are tried as one: the line left out instead stands for all of them, and they are
// found. Stops after the warp under way when cancel is set.
void MoveLeftOutLines(const TQuery& query,
                      const TSequence& recording,
                      const TPauseAnalysis& pauses,
                      const std::atomic<bool>* cancel,
                      std::vector<TWarpedLine>& warped);

// A line the narrator did not speak, where the warp left out none of the lines near it (the run
// below and the lines around it are found) and moved the lines around it onto each other's speech
// (onto speech that no line holds before them, or a line's start onto the end of the one before): a
// run of at least two found lines that match worse than the stretch's usual line is tried when two
// of its lines, or a line of it and a line around it, meet inside speech rather than in a pause
// between lines. The run and the lines around it are warped alone with each line of the run left
// out in turn; when the lines kept match clearly better than the same lines in the chunk's warp,
// the lone warp finds the lines around the run and leaves every line of it room between them, and
// every stretch of speech it leaves to no line begins in a pause, the best such line is left out
// and the others take the lone warp's places, as in MoveLeftOutLines. Stops after the warp under
// way when cancel is set.
void LeaveOutShiftedLines(const TQuery& query,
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
