#pragma once
// Part of boundary placement: a line's edges where a bed of music fills the pauses (a melody
// over a pad, held notes). There the pauses' energy edges sit in the bed, where a note rises
// after the line's speech has fallen or sounds before the next line's rises. A pause whose sound
// lies almost all in spectral peaks (TPause::Tonal) is such a bed: its level is read inside the
// pause itself, and the edges next to it move in to where the speech stands clear of that level;
// the end before it goes no later than where the bed sounds alone (TPause::BedFrom).
// Pauses over noise, a room, a hum or silence keep the edges the pauses gave them.

#include <cstdint>
#include <vector>

#include "Pauses.h"
#include "Tonality.h"
#include "Warp.h"

// A pause is over a bed of music when at least this share of its sound lies in narrow spectral
// peaks (TPause::Tonal): notes and chords score 0.99 and more, a hum with its noise about 0.7,
// noise and silence near 0. Over anything else the pauses' own edges stand.
inline constexpr float BedTonal = 0.9f;
// Over a bed of music by the pause's own peaks or, where most of the recording's pauses are a
// bed's, by the recording's (TPause::Bed, MarkBedPauses).
inline bool OverBed(const TPause& p) { return p.Bed || p.Tonal >= BedTonal; }
// The earliest a line's speech can begin after a pause over a bed: the last window the bed has
// alone reaches half a window past where it stops sounding alone (TPause::BedUntil); -1 unknown.
inline int64_t BedSpeechFrom(const TPause& p) {
    return p.BedUntil < 0 ? -1 : p.BedUntil - BedAloneHalfWindow;
}
// The latest: a voice's soft first sound breaks the bed's peaks, so the speech has begun by half a
// window past where the bed stops sounding alone; -1 unknown.
inline int64_t BedSpeechBy(const TPause& p) { return p.BedUntil < 0 ? -1 : p.BedUntil + BedAloneHalfWindow; }
// Blocks of a pause's quiet run needed to read the bed's level (40 ms).
inline constexpr int64_t MinBedBlocks = 8;
// Where speech stands clear of the bed (dB above its level, in either band). A line's start is
// looked for above the attack of the bed's notes, which stand up to some 8 dB over the level the
// bed keeps between them; a line's end, going on from its speech, down to its weak final
// consonants.
inline constexpr float StartClearance = 8.0f;
inline constexpr float FinishClearance = 6.0f;

// The level (dB) of a series of blocks that a bed's sound stays under: a high percentile of the
// blocks of one pause's quiet run, so that a single loud block there decides nothing.
float BedLevel(const std::vector<float>& db, int64_t fromBlock, int64_t toBlock);

// The edges at chosen pauses moved in over a bed: pause[b] is the pause taken by boundary b (-1:
// none), boundary b lies before line b; starts and finishes are the lines' ends so far, moved in
// only (a start later, a finish earlier), each to the speech's clear edge with `margin`
// positions of bed around it and the speech's hidden rise (start) or tail (finish).
void FollowSpeechOverBed(const std::vector<TWarpedLine>& warped,
                         const std::vector<TPause>& pauses,
                         const std::vector<int>& pause,
                         const TEnergyTrack& track,
                         int64_t margin,
                         std::vector<int64_t>& starts,
                         std::vector<int64_t>& finishes);

// A line's soft edge that the quiet run over a bed holds (TPause::RunAloneFrom, RunAloneUntil): the
// line before it ends no earlier than where the bed first sounds alone in the run, less half a
// window, the line after it starts no later than where the bed last sounds alone there, plus half
// a window, each with `margin` positions of bed around it. The edges of the level, of the bed's
// notes and of the warp all lie past such a sound, under the bed's level. pause[b] as in
// FollowSpeechOverBed.
void KeepSoftEdgesInRuns(const std::vector<TPause>& pauses,
                         const std::vector<int>& pause,
                         int64_t margin,
                         std::vector<int64_t>& starts,
                         std::vector<int64_t>& finishes);

// A line's soft first sound in the bed's gaps (TPause::LowVoice): an "l", a "y", a vowel,
// under the bed's level and keeping the share of a bed alone in peaks, so that neither the level
// nor the bed's peaks see it. From the line's start so far (inside it by `margin`), walking back
// in 10 ms steps while the voice's low sound is heard in the gaps, the last such step becomes the
// start (its window reaches half a window before it: no margin added). Nothing moves where that
// sound is not heard at the start itself, is heard for longer than MaxLowVoice or back to the
// first step marked (how far back is not known), or is heard at the walk's far end within 13 dB
// of the bed (WeakInGaps: a new chord struck, which the bed's spectrum from before it does not
// hold). pause[b] as in FollowSpeechOverBed.
inline constexpr int64_t MaxLowVoice = MillisecondsToPositions(200);
void KeepLowVoiceInGaps(const std::vector<TPause>& pauses,
                        const std::vector<int>& pause,
                        int64_t margin,
                        std::vector<int64_t>& starts);

// A line's soft last sound in the bed's gaps (TPause::TailVoice): a final "g", "n" or "m" under
// the bed's level. From the line's finish so far (inside it by `margin`), walking on in 10 ms steps
// while the voice's low sound is heard in the gaps, the last such step becomes the finish; as
// KeepLowVoiceInGaps, mirrored. pause[b] as in FollowSpeechOverBed.
void KeepTailVoiceInGaps(const std::vector<TPause>& pauses,
                         const std::vector<int>& pause,
                         int64_t margin,
                         std::vector<int64_t>& finishes);
