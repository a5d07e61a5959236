#include "GappedEdges.h"

namespace {

// The gap the climb may start after: a stop's closure in running speech lasts 50-100 ms, and a
// lateral or a nasal swells into its vowel within about as long; a faint sound further from the
// loud speech than that is not taken for the line's.
constexpr int64_t GapBlocks = MillisecondsToPositions(60) / TEnergyTrack::Step;
// Before a start the freedom is a closure's whole length: a soft "l" murmured apart from its vowel
// ("Look, there!") lies 45-105 ms before it, and the bar, measured with the same freedom, rises
// with it. After an end it stays 60 ms: at 100 ms `robust/ru-white18` lost a line, at the start no
// set lost one.
constexpr int64_t StartGapBlocks = MillisecondsToPositions(100) / TEnergyTrack::Step;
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
// The climb tells a sound of the line's from speech or a level that goes on only by falling back
// to the noise after it; that fall may lie anywhere in the pause (within the 400 ms a climb is
// followed), up to the other line's speech, which would keep it climbing, while the edge found
// stays within the limit (half of the pause, less the margin). Held within the limit, a sound past
// the gap could not show its fall: the sum falls 0.3 a block in the noise alone, so back from a
// peak over a bar of 7-8 (pink noise 30 dB down) in 25 blocks and more, 125 ms past a sound that
// itself ended 165 ms into a pause of 0.6 s ("Look, there!", its "l" 2-7 dB over the voice band's
// noise for 60 ms, 45 ms before its vowel). The climbs from the pause's edge keep their fall within
// the limit: their lower bars let the voice band's tails run on under brown noise.
constexpr bool FallInPause = true;
// A sound apart from the loud speech whose climb peaks past the limit and falls back in the pause
// is the line's all the same (a "Well," said on its own, 180 ms of its voice 7-12 dB over the
// voice band's noise, 50 ms before the loud speech and 220 ms after the line before; the nasal of
// "garden" 3-6 dB over it for 110 ms after a dip of 20 ms): the edge goes to the limit, so the
// start or the finish, with the margin, to the pause's middle, which leaves the other line its half.
constexpr bool UpToLimit = true;

}  // namespace

std::vector<TFaintNoise> MeasureGapNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses) {
    return MeasureFaintNoise(track, pauses, Drift, GapBlocks, StartGapBlocks);
}

int64_t GappedOnset(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit) {
    return FaintReach(track, p, noise, -1, limit,
                      {.Drift = Drift,
                       .Gap = StartGapBlocks,
                       .LeastRise = LeastSoundBlocks,
                       .FallInPause = FallInPause,
                       .UpToLimit = UpToLimit});
}

int64_t GappedTail(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit) {
    return FaintReach(track, p, noise, 1, limit,
                      {.Drift = Drift,
                       .Gap = GapBlocks,
                       .LeastRise = LeastSoundBlocks,
                       .LeastBlocks = LeastTailBlocks,
                       .FallInPause = FallInPause,
                       .UpToLimit = UpToLimit});
}
