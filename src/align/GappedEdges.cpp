#include "GappedEdges.h"

namespace {

// The gap the climb may start after: a stop's closure in running speech lasts 50-100 ms, and a
// lateral or a nasal swells into its vowel within about as long; a faint sound further from the
// loud speech than that is not taken for the line's.
constexpr int64_t GapBlocks = MillisecondsToPositions(60) / TEnergyTrack::Step;
// Each block adds its power over the noise's, less one and less this drift: 0.3 of the noise
// (1.1 dB over it makes the sum climb). Such a sound stands only 1-3 dB over the noise, where the
// quick onsets' drift (2 dB) lets the sum fall; the bars are measured with the same drift and the
// same gap, so the noise passes them no more often. Both bars are three times what the noise alone
// reaches: before an onset lie a codec's pre-echo and the last line's room, after an end the
// codec's smear and the line's own room, never in the runs; a climb across a gap has no pause's
// edge to hold it.
constexpr double Drift = 0.3;
// A tail must reach past the shortest MPEG audio frame (1152 samples at 44.1 kHz), over which a
// codec smears an ending, as a voiced tail must (FaintVoicedTail).
constexpr int64_t LeastTailBlocks = MillisecondsToPositions(25) / TEnergyTrack::Step;
// The sound itself, the climb from its lowest point to its peak, must last 15 ms: a mouth click,
// a lip smack or a codec's glitch lasts a block or two, the soft sounds followed here 50-100 ms.
constexpr int64_t LeastSoundBlocks = MillisecondsToPositions(15) / TEnergyTrack::Step;

}  // namespace

std::vector<TFaintNoise> MeasureGapNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses) {
    return MeasureFaintNoise(track, pauses, Drift, GapBlocks);
}

int64_t GappedOnset(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit) {
    return FaintReach(track, p, noise, -1, limit,
                      {.Drift = Drift, .Gap = GapBlocks, .LeastRise = LeastSoundBlocks});
}

int64_t GappedTail(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit) {
    return FaintReach(
        track, p, noise, 1, limit,
        {.Drift = Drift, .Gap = GapBlocks, .LeastRise = LeastSoundBlocks, .LeastBlocks = LeastTailBlocks});
}
