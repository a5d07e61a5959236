#pragma once
// Part of boundary placement: a line's speech that goes on beyond a pause's edge too faint for any
// single block to stand out of the noise (a nasal or a vowel fading out, a soft onset), found by
// the sum of many blocks' small excess over the noise. How high that sum must climb is measured on
// the noise of the same pauses, so that any noise, steady or wandering, sets its own bar.

#include <cstdint>
#include <vector>

#include "Pauses.h"

// What faint speech in a pause is measured against: the noise's level there (dB of the median
// window) and how high the noise alone makes the sum climb, run forward (as after a line's end)
// and back (as before a line's start). Valid is false for a pause too short to tell its noise.
struct TFaintNoise {
    bool Valid = false;
    float Level = 0.0f;
    float EndHeight = 0.0f;
    float StartHeight = 0.0f;
};

// One per pause, in order; the heights from runs inside all of the pauses.
std::vector<TFaintNoise> MeasureFaintNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses);

// The same for climbs with their own drift (of the noise's power; the same both ways) that may
// start up to `endGap` blocks on from where they are taken forward (as after a line's end), up to
// `startGap` blocks back (GappedEdges.h): each run's height is the highest from its block or from
// up to that many blocks on. Both heights are bars as a start's (three times what the noise alone
// reaches).
std::vector<TFaintNoise> MeasureFaintNoise(const TEnergyTrack& track,
                                           const std::vector<TPause>& pauses,
                                           double drift,
                                           int64_t endGap,
                                           int64_t startGap);

// How a climb is followed into a pause (FaintReach): its drift (of the noise's power), the blocks
// into the pause it may start up to, the blocks its rise (from the sum's lowest point to its peak)
// must last, the blocks it must reach at least, whether its fall back may lie anywhere in the
// pause rather than within the limit, and whether a climb that peaks past the limit (and falls
// back in the pause) moves the edge as far as the limit. Named, so that no two can be swapped.
struct TReachRule {
    double Drift = 0.0;
    int64_t Gap = 0;
    int64_t LeastRise = 0;
    int64_t LeastBlocks = 0;
    bool FallInPause = false;
    bool UpToLimit = false;
};

// How far a climb by that rule, from pause p's edge or from up to its Gap blocks into the pause,
// reaches on into it (dir 1: after its SpeechEnd; -1: back before its SpeechStart), positions, at
// most limit: the furthest that tops its height with a rise of LeastRise blocks and falls back
// within the limit (with FallInPause: its peak within the limit, its fall within the pause; with
// UpToLimit too, a peak past the limit reaches the limit); 0 when none does or when it reaches
// less than LeastBlocks.
int64_t FaintReach(const TEnergyTrack& track,
                   const TPause& p,
                   const TFaintNoise& noise,
                   int dir,
                   int64_t limit,
                   const TReachRule& rule);

// How far faint speech goes on into pause p after its SpeechEnd, positions, at most limit; 0 when
// none does, when it does not give way to the noise within the limit (a level that never falls
// back is not the end of a line's speech), or when it lasts no longer than a codec smears an
// ending.
int64_t FaintTail(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit);

// How far faint speech reaches back into pause p before its SpeechStart, positions, at most limit;
// 0 when none does or when it does not give way to the noise within the limit.
int64_t FaintOnset(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit);

// The level of pause p's noise, dB of the median power of its windows (as the faint edges take
// it); NaN when the pause is too short to tell.
double PauseNoiseLevel(const TEnergyTrack& track, const TPause& p);

// FaintTail in the voice band (VoiceBand.h), where a tail is followed from 25 ms on.
int64_t FaintVoicedTail(const TEnergyTrack& voice, const TPause& p, const TFaintNoise& noise, int64_t limit);

// The same for an onset that rises for longer than a codec's pre-echo spreads one back: its climb
// need only top what the noise alone reaches (StartHeight's share of the runs), not three times it.
int64_t FaintSlowOnset(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit);

// The voice band's noise for FaintVoicedSlowOnset: its level, and three times what the noise alone
// reaches at a tail's drift, as the bar before a start.
std::vector<TFaintNoise> MeasureSlowOnsetNoise(const TEnergyTrack& voice, const std::vector<TPause>& pauses);

// How far a voiced onset that sets in slowly (a soft "l" or a vowel swelling, 1-3 dB over the
// voice band's noise, some of its blocks dipping into the noise) reaches back into pause p before
// its SpeechStart, positions, at most limit: the climb at a tail's drift (a voice fading in as
// slowly as it fades out), against that noise's bar, rising for longer than a codec's pre-echo
// spreads an onset back; 0 otherwise.
int64_t FaintVoicedSlowOnset(const TEnergyTrack& voice,
                             const TPause& p,
                             const TFaintNoise& noise,
                             int64_t limit);
