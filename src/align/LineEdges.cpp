#include "LineEdges.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BedEdges.h"
#include "FaintEdges.h"
#include "GappedEdges.h"
#include "Tonality.h"

using BoundaryParts::FitLine;
using BoundaryParts::Margin;
using BoundaryParts::MarginIn;
using BoundaryParts::SmoothedAt;
using BoundaryParts::TEnds;

namespace {

// A line's speech fades on under the noise after its end is lost in it: its finish follows the
// fading, down to this far below the line's loudest block, up to 200 ms and half of the
// pause (the start after it keeps its margin).
constexpr float TailDb = 45.0f;
constexpr int64_t MaxTail = MillisecondsToPositions(200);
constexpr double TailShare = 0.5;
// A voiced ending outlasts its high frequencies by no more than this.
constexpr int64_t LowTailReach = MillisecondsToPositions(100);
// A sound that starts a pause's speech and only fades, smoothly (a held note under the voice),
// until something rises out of it before the warp's start, is not the line's speech: the start
// goes to the rise. The sound must fade for FadeBlocks at least, by FadeDepth in both bands, on a
// straight line in dB to within FadeRms; the rise is by Rise over the lowest level so far.
constexpr int64_t OnsetBlocks = 6;
constexpr int64_t FadeBlocks = 14;
constexpr float FadeDepth = 4.0f;
constexpr double FadeRms = 1.0;
// The line must fall by this many times the scatter around it: noise that only wanders about one
// level (a short sound before a faint one, then the pause's noise) has a line that falls less than
// its own scatter, a fading note one that falls by ten times it and more.
constexpr double FadeClear = 3.0;
// And by this much at least, between the two falls measured: a first syllable held at one level
// after its attack (under a hum, 0.35 dB of scatter) fell 1.6 dB over its 50 ms, the beds' fading
// notes 3.2-15 dB.
constexpr double FadeFall = 2.5;
constexpr float Rise = 5.0f;
constexpr int64_t RiseReach = MillisecondsToPositions(50);

// Whether the smoothed levels of blocks b0 .. b1 fall on a straight line, within FadeRms.
bool FadesSmoothly(const std::vector<float>& db, int64_t b0, int64_t b1) {
    if (b1 - b0 < 4) return false;
    const double m = double(b1 - b0);
    const auto [slope, at0] = FitLine(b1 - b0, [&](int64_t i) -> double { return SmoothedAt(db, b0 + i); });
    double squares = 0.0;
    for (int64_t b = b0; b < b1; ++b) {
        const double e = SmoothedAt(db, b) - (at0 + slope * double(b - b0));
        squares += e * e;
    }
    const double rms = std::sqrt(squares / m);
    return slope < 0.0 && rms < FadeRms && -slope * (m - 1.0) >= std::max(FadeClear * rms, FadeFall);
}

// Whether a fade whose high band starts at peak (dB, smoothed) stands clear of the pause's noise in
// that band (highNoise; NaN when the pause is too short to tell): only a fall clear of the noise
// tells its shape, as a room's does. A note stands 10 dB and more over the pause there; a spoken
// first word ("Well, ...") whose voiced sound fades in the whole band while its high band lies
// 2-3 dB over the noise fell "smoothly" by the noise's own wandering and was skipped.
bool FadesClearOfNoise(float peak, double highNoise) {
    constexpr double Clear = 6.0;
    return std::isnan(highNoise) || double(peak) >= highNoise + Clear;
}

// The position where something rises out of a sound that only fades from `from` on, before `to`;
// -1 when the sound does not fade so or nothing rises. highOnly: the fade is read in the high band
// alone; highNoise: the level of the pause's noise in the high band (FadesClearOfNoise).
int64_t OnsetAfterFade(const TEnergyTrack& track, int64_t from, int64_t to, bool highOnly, double highNoise) {
    const int64_t n = track.Blocks();
    const int64_t b0 = std::clamp<int64_t>(from / TEnergyTrack::Step, 0, n);
    const int64_t b1 = std::clamp<int64_t>(to / TEnergyTrack::Step, b0, n);
    float peak[2] = {-1e30f, -1e30f}, low[2] = {1e30f, 1e30f};
    for (int64_t b = b0; b < b1; ++b) {
        const float v[2] = {SmoothedAt(track.Db, b), SmoothedAt(track.HighDb, b)};
        if (b < b0 + OnsetBlocks) {
            for (int i = 0; i < 2; ++i) peak[i] = std::max(peak[i], v[i]);
            continue;
        }
        if (v[0] > low[0] + Rise || v[1] > low[1] + Rise) {
            const bool faded = b - b0 >= FadeBlocks && (highOnly || peak[0] - low[0] >= FadeDepth) &&
                               peak[1] - low[1] >= FadeDepth && FadesClearOfNoise(peak[1], highNoise) &&
                               FadesSmoothly(track.HighDb, b0 + OnsetBlocks, b - 1);
            return faded ? b * TEnergyTrack::Step : -1;
        }
        for (int i = 0; i < 2; ++i) low[i] = std::min(low[i], v[i]);
    }
    return -1;
}

// How far a voiced ending may outlast its high frequencies at the pause. A broadband noise
// (brown, pink) lies over the voice's weak low harmonics in the high band as well, so they may go
// on after the high band's tail is lost; where the pause's sound lies in spectral lines (a hum's,
// a bed's notes), what hides the tail in the whole band is the lines' power, not a noise over the
// voice's harmonics, and the high band shows most of the ending (under a hum the ends ran 100 ms
// into it). Half the reach stays there: a final nasal or voiced consonant carries almost nothing
// above the high band's edge for its last few periods, and without them such ends were cut 30 ms
// into the speech.
int64_t LowTailReachAt(const TPause& p) { return p.Tonal >= LinesTonal ? LowTailReach / 2 : LowTailReach; }

// A tail that goes on under the noise adds its power to it: the blocks just past the pause's edge
// (25 ms) stand over the pause's noise level. Where their mean power does not, the speech stopped
// at the edge (an ending cut short, a synthetic voice) or its tail lies far under the noise.
bool TailUnseen(const TEnergyTrack& track, const TPause& p) {
    constexpr int64_t Blocks = 5;
    const int64_t b0 = p.SpeechEnd / TEnergyTrack::Step;
    const double noise = PauseNoiseLevel(track, p);
    if (std::isnan(noise) || b0 + Blocks > track.Blocks()) return false;
    double power = 0.0;
    for (int64_t b = b0; b < b0 + Blocks; ++b) power += std::pow(10.0, double(track.Db[size_t(b)]) / 10.0);
    return 10.0 * std::log10(power / double(Blocks)) < noise;
}

// Moves each finish at a chosen pause on by tailAt(i, p, limit) and each start back by
// onsetAt(i, p, limit) and the margin, where they give more than nothing; `limit` is half of the
// pause less the margin, so that the two never meet.
template <class Tail, class Onset>
void FollowEdges(const std::vector<TPause>& pauses,
                 const std::vector<TBoundaryChoice>& choice,
                 TEnds& ends,
                 Tail tailAt,
                 Onset onsetAt) {
    const size_t k = ends.Starts.size();
    for (size_t b = 0; b <= k; ++b) {
        if (choice[b].Pause < 0) continue;
        const auto i = size_t(choice[b].Pause);
        const TPause& p = pauses[i];
        const int64_t limit = p.Length() / 2 - MarginIn(p);
        if (b > 0) {
            const int64_t tail = tailAt(i, p, limit);
            if (tail > 0) ends.Finishes[b - 1] = std::max(ends.Finishes[b - 1], p.SpeechEnd + tail);
        }
        if (b < k) {
            const int64_t onset = onsetAt(i, p, limit);
            if (onset > 0) ends.Starts[b] = std::min(ends.Starts[b], p.SpeechStart - onset - Margin);
        }
    }
}

}  // namespace

void SkipFadingOnsets(const std::vector<TWarpedLine>& warped,
                      const std::vector<TPause>& pauses,
                      const std::vector<TBoundaryChoice>& choice,
                      const TEnergyTrack& track,
                      TEnds& ends) {
    TEnergyTrack high;
    high.Db = track.HighDb;
    for (size_t b = 1; b < warped.size(); ++b) {
        if (choice[b].Pause < 0) continue;
        const TPause& p = pauses[size_t(choice[b].Pause)];
        if (warped[b].Start <= p.SpeechStart) continue;
        // Over a bed of music the pad holds the whole band's level under a plucked note, which fades
        // in the high band alone.
        const int64_t x = OnsetAfterFade(track, p.SpeechStart, warped[b].Start + RiseReach, OverBed(p),
                                         PauseNoiseLevel(high, p));
        // Over a bed the speech has begun by where the bed stops sounding alone, with the window's
        // half: a voice's soft first sound can lie under a fading note that far before its rise.
        const int64_t rise = p.BedUntil >= 0 ? std::min(x, BedSpeechBy(p)) : x;
        if (x >= 0) ends.Starts[b] = std::max(ends.Starts[b], rise - Margin);
    }
}

void ExtendTails(const std::vector<TPause>& pauses,
                 const std::vector<TBoundaryChoice>& choice,
                 const TPauseAnalysis& recording,
                 TEnds& ends) {
    const size_t k = ends.Starts.size();
    for (size_t b = 1; b <= k; ++b) {
        if (choice[b].Pause < 0) continue;
        const TPause& p = pauses[size_t(choice[b].Pause)];
        int64_t limit = std::min<int64_t>(MaxTail, int64_t(TailShare * double(p.Length())));
        if (b < k) limit = std::min(limit, p.Length() - MarginIn(p));
        // A tail hidden in the whole band but not in the high band is followed no further than a
        // voiced ending outlasts its high frequencies.
        const int64_t tail = std::min(
            HiddenTail(recording.Track.Db, recording.Levels.Edge, ends.Starts[b - 1], p.SpeechEnd, TailDb),
            LowTailReachAt(p) + HiddenTail(recording.Track.HighDb, recording.HighLevels.Edge,
                                           ends.Starts[b - 1], p.SpeechEnd, TailDb));
        // Where nothing of the tail shows past the edge, its fade is a guess: followed no further
        // than a voiced ending's last part lasts.
        if (tail > LowTailReach && TailUnseen(recording.Track, p)) limit = std::min(limit, LowTailReach);
        ends.Finishes[b - 1] = std::max(ends.Finishes[b - 1], p.SpeechEnd + std::min(tail, limit));
    }
}

void FollowFaintEdges(const std::vector<TPause>& pauses,
                      const std::vector<TBoundaryChoice>& choice,
                      const TEnergyTrack& track,
                      TEnds& ends) {
    const std::vector<TFaintNoise> noise = MeasureFaintNoise(track, pauses);
    TEnergyTrack high;
    high.Db = track.HighDb;
    const std::vector<TFaintNoise> highNoise = MeasureFaintNoise(high, pauses);
    FollowEdges(
        pauses, choice, ends,
        [&](size_t i, const TPause& p, int64_t limit) {
            return std::max(FaintTail(track, p, noise[i], limit), FaintTail(high, p, highNoise[i], limit));
        },
        [&](size_t i, const TPause& p, int64_t limit) {
            return std::max({FaintOnset(track, p, noise[i], limit), FaintSlowOnset(track, p, noise[i], limit),
                             FaintOnset(high, p, highNoise[i], limit),
                             FaintSlowOnset(high, p, highNoise[i], limit)});
        });
}

void KeepStartsAtRises(const std::vector<int64_t>& before,
                       const std::vector<int64_t>& after,
                       const std::vector<TPause>& pauses,
                       const std::vector<TBoundaryChoice>& choice,
                       TEnds& ends) {
    for (size_t i = 0; i < ends.Starts.size(); ++i) {
        if (after[i] == before[i]) continue;
        const int c = choice[i].Pause;
        const int64_t alone = c >= 0 && pauses[size_t(c)].BedUntil >= 0
                                  ? BedSpeechFrom(pauses[size_t(c)]) - Margin
                                  : std::numeric_limits<int64_t>::min();
        ends.Starts[i] = after[i] < alone ? std::min(ends.Starts[i], alone) : after[i];
    }
}

void FollowVoicedEdges(const std::vector<TPause>& pauses,
                       const std::vector<TBoundaryChoice>& choice,
                       const TPauseAnalysis& recording,
                       TEnds& ends) {
    const TEnergyTrack& voice = recording.VoiceTrack;
    if (voice.Blocks() == 0) return;
    const std::vector<TFaintNoise> noise = MeasureFaintNoise(voice, pauses);
    const std::vector<TFaintNoise> gapNoise = MeasureGapNoise(voice, pauses);
    const std::vector<TFaintNoise> slowNoise = MeasureSlowOnsetNoise(voice, pauses);
    FollowEdges(
        pauses, choice, ends,
        [&](size_t i, const TPause& p, int64_t limit) -> int64_t {
            const int64_t tail = std::max(FaintVoicedTail(voice, p, noise[i], limit),
                                          GappedTail(voice, p, gapNoise[i], limit));
            const int64_t margin = recording.VoiceFadeHidden ? MarginIn(p) : 0;
            return tail > 0 ? std::min(limit, tail + margin) : 0;
        },
        [&](size_t i, const TPause& p, int64_t limit) {
            return std::max({FaintOnset(voice, p, noise[i], limit), GappedOnset(voice, p, gapNoise[i], limit),
                             FaintVoicedSlowOnset(voice, p, slowNoise[i], limit)});
        });
}
