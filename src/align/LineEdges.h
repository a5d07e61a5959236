#pragma once
// Part of boundary placement: a line's ends at its pauses follow its speech past the pause's
// edges, where it fades out or sets in under the noise (a tail, faint and voiced edges:
// FaintEdges.h, GappedEdges.h), and a start moves past a sound that only fades before it (a note
// under the voice) to what rises out of it.

#include <cstdint>
#include <vector>

#include "Boundaries.h"
#include "BoundaryParts.h"

// A start at a pause whose speech begins with a fading sound goes to what rises out of it.
void SkipFadingOnsets(const std::vector<TWarpedLine>& warped,
                      const std::vector<TPause>& pauses,
                      const std::vector<TBoundaryChoice>& choice,
                      const TEnergyTrack& track,
                      BoundaryParts::TEnds& ends);

// A finish at a pause follows the line's fading tail into the pause, within its limits.
void ExtendTails(const std::vector<TPause>& pauses,
                 const std::vector<TBoundaryChoice>& choice,
                 const TPauseAnalysis& recording,
                 BoundaryParts::TEnds& ends);

// The ends at pauses follow a line's speech where it fades out or sets in under the noise, too
// faint for the pause's edge but not for the sum of its blocks (FaintEdges.h). A finish goes where
// the faint speech ends (it fades on below what can be told, so no margin is added); a start keeps
// its margin. Also followed: an onset that rises for longer than a codec's pre-echo
// (FaintSlowOnset), and speech that stands out of the noise only in the high band (first
// difference), where pink and brown noise and hum are weakest and a fricative, a breath or a stop's
// release are not: there the climbs are measured on the high band's own noise.
void FollowFaintEdges(const std::vector<TPause>& pauses,
                      const std::vector<TBoundaryChoice>& choice,
                      const TEnergyTrack& track,
                      BoundaryParts::TEnds& ends);

// A start that rose out of a fading note (SkipFadingOnsets: `before` the skip, `after` it) stays
// there over a bed: the bed's clear edge (BedEdges.h) lies after the speech's soft first sounds,
// which the rise out of the note already holds. A rise more than half a window before where the bed
// stops sounding alone after the pause is the bed's: the walk there crossed it as a note's attack
// (the next note struck over the fading one). There the start goes no later than that point, less
// the margin, nor than the bed's clear edge put it.
void KeepStartsAtRises(const std::vector<int64_t>& before,
                       const std::vector<int64_t>& after,
                       const std::vector<TPause>& pauses,
                       const std::vector<TBoundaryChoice>& choice,
                       BoundaryParts::TEnds& ends);

// FollowFaintEdges again in the voice band, where the recording's speech stands clearer of its
// noise (VoiceBand.h): a voiced tail or onset that the whole band's noise hides shows there. So does
// a line's faint first or last sound apart from its loud speech (GappedEdges.h): the noise lies
// lower there under such a sound (a lateral's, a nasal's, a stop's voicing) than in the whole band.
// Where the fade ends under the band's noise too, a tail found there is an edge like a pause's: the
// finish keeps its margin after it.
void FollowVoicedEdges(const std::vector<TPause>& pauses,
                       const std::vector<TBoundaryChoice>& choice,
                       const TPauseAnalysis& recording,
                       BoundaryParts::TEnds& ends);
