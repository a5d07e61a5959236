#include "Boundaries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BedEdges.h"
#include "BoundaryParts.h"
#include "FaintEdges.h"
#include "GappedEdges.h"
#include "RoomEdges.h"
#include "Tonality.h"

namespace {

// The scale of the distance cost.
constexpr double DistanceScale = double(MillisecondsToPositions(300));
constexpr double NoPauseCost = 3.0;
// A longer pause is a likelier boundary: a bonus by the logarithm of its length against 100 ms,
// the length counted from 50 ms to 1.5 s.
constexpr double LengthBonus = 0.5;
constexpr double BonusShortest = double(MillisecondsToPositions(50));
constexpr double BonusLongest = double(MillisecondsToPositions(1500));
constexpr double BonusUnit = double(MillisecondsToPositions(100));

// Each word a boundary would give to the wrong line costs this (as much as a pause 380 ms from
// where the warp put the boundary), and the word's position is trusted to within WordSlack.
constexpr double WordCutCost = 1.6;
constexpr int64_t WordSlack = MillisecondsToPositions(30);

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
// Where no pause is near a boundary, it goes to the quietest place this far either side of the
// middle between the two lines, positions.
constexpr int64_t QuietReach = MillisecondsToPositions(150);

int64_t IntervalDistance(int64_t aLo, int64_t aHi, int64_t bLo, int64_t bHi) {
    if (aHi < bLo) return bLo - aHi;
    if (bHi < aLo) return aLo - bHi;
    return 0;
}

// The ends at the chosen pauses, a margin inside them (none at the stretch's start where the speech
// starts right there); at the stretch's ends without a pause, a margin outside the warped speech;
// between two lines without a pause, at the quietest place near the middle.
TEnds PlaceEnds(const std::vector<TWarpedLine>& warped,
                const std::vector<TPause>& pauses,
                const std::vector<TBoundaryChoice>& choice,
                const TEnergyTrack& track,
                int64_t begin) {
    const size_t k = warped.size();
    TEnds ends{std::vector<int64_t>(k), std::vector<int64_t>(k)};
    for (size_t b = 0; b <= k; ++b) {
        const TBoundaryChoice& c = choice[b];
        if (c.Pause >= 0) {
            const TPause& p = pauses[size_t(c.Pause)];
            if (b < k) ends.Starts[b] = p.SpeechStart - (b == 0 && p.SpeechStart == begin ? 0 : MarginIn(p));
            if (b > 0) ends.Finishes[b - 1] = p.SpeechEnd + MarginIn(p);
        } else if (b == 0) {
            ends.Starts[0] = warped[0].Start - Margin;
        } else if (b == k) {
            ends.Finishes[k - 1] = warped[k - 1].Finish + Margin;
        } else {
            const int64_t mid = (warped[b - 1].Finish + warped[b].Start) / 2;
            const int64_t x = QuietestPosition(track, mid - QuietReach, mid + QuietReach);
            ends.Finishes[b - 1] = x;
            ends.Starts[b] = x;
        }
    }
    return ends;
}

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

// A start at a pause whose speech begins with a fading sound goes to what rises out of it.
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
        const int64_t rise = p.BedUntil >= 0 ? std::min(x, p.BedUntil + BedAloneHalfWindow) : x;
        if (x >= 0) ends.Starts[b] = std::max(ends.Starts[b], rise - Margin);
    }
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

// A finish at a pause follows the line's fading tail into the pause, within its limits.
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

// The segments in order within begin .. end, each with its confidence: the match against the
// median line's, the quality of its two pauses, halved when its length strays from what its
// synthesized length promises by more than a factor of two.
std::vector<TPlacedLine> Settle(const TEnds& ends,
                                const std::vector<TWarpedLine>& warped,
                                const std::vector<TBoundaryChoice>& choice,
                                int64_t begin,
                                int64_t end) {
    const size_t k = warped.size();
    double recTotal = 0.0, synthTotal = 0.0;
    for (size_t i = 0; i < k; ++i) {
        recTotal += double(std::max<int64_t>(0, ends.Finishes[i] - ends.Starts[i]));
        synthTotal += double(warped[i].SpokenFrames);
    }
    std::vector<float> costs;
    for (const TWarpedLine& w : warped) costs.push_back(w.Cost);
    std::nth_element(costs.begin(), costs.begin() + std::ptrdiff_t(costs.size() / 2), costs.end());
    const double medianCost = std::max(1e-3f, costs[costs.size() / 2]);
    std::vector<TPlacedLine> placed(k);
    int64_t previousFinish = begin;
    for (size_t i = 0; i < k; ++i) {
        const int64_t start = std::clamp(ends.Starts[i], previousFinish, end);
        const int64_t finish = std::clamp(ends.Finishes[i], start, end);
        previousFinish = finish;
        const double match = std::clamp(2.0 - double(warped[i].Cost) / medianCost, 0.0, 1.0);
        double quality = 0.4 * match + 0.3 * PauseQuality(choice[i]) + 0.3 * PauseQuality(choice[i + 1]);
        if (synthTotal > 0.0 && recTotal > 0.0) {
            const double expected = double(warped[i].SpokenFrames) / synthTotal * recTotal;
            const double ratio = double(finish - start) / std::max(1.0, expected);
            if (ratio < 0.5 || ratio > 2.0) quality *= 0.5;
        }
        // A boundary that cuts through the line's words leaves it doubtful.
        if (choice[i].WordsCut > 0 || choice[i + 1].WordsCut > 0) quality *= 0.5;
        placed[i] = {start, finish, float(std::clamp(quality, 0.0, 1.0))};
    }
    return placed;
}

// FollowFaintEdges again in the voice band, where the recording's speech stands clearer of its
// noise (VoiceBand.h): a voiced tail or onset that the whole band's noise hides shows there. So does
// a line's faint first or last sound apart from its loud speech (GappedEdges.h): the noise lies
// lower there under such a sound (a lateral's, a nasal's, a stop's voicing) than in the whole band.
// Where the fade ends under the band's noise too, a tail found there is an edge like a pause's: the
// finish keeps its margin after it.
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

}  // namespace

namespace {

// The segments at the given choice of pauses; room tells whether their ends were taken for a
// room's (CutRoomTails).
std::vector<TPlacedLine> PlaceAt(const std::vector<TWarpedLine>& warped,
                                 const std::vector<TPause>& pauses,
                                 const std::vector<TBoundaryChoice>& choice,
                                 const TPauseAnalysis& recording,
                                 int64_t begin,
                                 int64_t end,
                                 bool& room) {
    TEnds ends = PlaceEnds(warped, pauses, choice, recording.Track, begin);
    ExtendTails(pauses, choice, recording, ends);
    FollowFaintEdges(pauses, choice, recording.Track, ends);
    FollowVoicedEdges(pauses, choice, recording, ends);
    room = CutRoomTails(pauses, OutsideBeds(choice, pauses), recording, ends);
    const std::vector<int64_t> beforeFade = ends.Starts;
    SkipFadingOnsets(warped, pauses, choice, recording.Track, ends);
    if (room) KeepRoomOnsets(beforeFade, pauses, choice, ends);
    const std::vector<int64_t> afterFade = ends.Starts;
    std::vector<int> taken;
    for (const TBoundaryChoice& c : choice) taken.push_back(c.Pause);
    FollowSpeechOverBed(warped, pauses, taken, recording.Track, Margin, ends.Starts, ends.Finishes);
    KeepStartsAtRises(beforeFade, afterFade, pauses, choice, ends);
    KeepSoftEdgesInRuns(pauses, taken, Margin, ends.Starts, ends.Finishes);
    return Settle(ends, warped, choice, begin, end);
}

}  // namespace

std::vector<TPlacedLine> PlaceLines(const std::vector<TWarpedLine>& warped,
                                    const TPauseAnalysis& recording,
                                    int64_t begin,
                                    int64_t end) {
    if (warped.empty()) return {};
    const std::vector<TPause> pauses = ChunkPauses(recording.Pauses, begin, end);
    const std::vector<TBoundaryChoice> choice = ChooseBoundaries(warped, pauses);
    bool room = false;
    std::vector<TPlacedLine> placed = PlaceAt(warped, pauses, choice, recording, begin, end, room);
    // In a room, a boundary between two lines that found no pause may lie in the ringing tail of
    // the line before: it looks again with the pauses that the room's tails leave. The line after
    // starts where that pause ends; the line before keeps the end found without it, in the room's
    // tail, where CutRoomTails and the faint edges put it.
    if (!room) return placed;
    std::vector<TBoundaryChoice> filled = choice;
    if (!FillGapsPastRoomTails(filled, ChooseBoundaries(warped, PausesPastRoomTails(pauses, recording))))
        return placed;
    const std::vector<TPlacedLine> past = PlaceAt(warped, pauses, filled, recording, begin, end, room);
    for (size_t b = 1; b < warped.size(); ++b)
        if (choice[b].Pause < 0 && filled[b].Pause >= 0) {
            placed[b].Start = std::max(placed[b - 1].Finish, past[b].Start);
            placed[b].Finish = std::max(placed[b].Start, placed[b].Finish);
        }
    return placed;
}

namespace {

// One way to reach a boundary: the pause it takes (-1 for none) and the cheapest path to it.
struct TBoundaryState {
    int Pause;
    int Last;  // the last pause taken up to here, -1 when none
    double Cost;
    int Back;
    double Distance;
    int Cut;
};

// Where the warp puts boundary b (b before line b, k after the last line): between the finish of
// the line before and the start of the line after, which may lie either way round.
void WarpedSpan(const std::vector<TWarpedLine>& warped, int b, int64_t& lo, int64_t& hi) {
    const int k = int(warped.size());
    if (b == 0) {
        lo = hi = warped[0].Start;
    } else if (b == k) {
        lo = hi = warped[size_t(k - 1)].Finish;
    } else {
        lo = std::min(warped[size_t(b - 1)].Finish, warped[size_t(b)].Start);
        hi = std::max(warped[size_t(b - 1)].Finish, warped[size_t(b)].Start);
    }
}

// The cheapest state of the boundary before that may precede one taking the pause (-1: none);
// its index goes to back, -1 when there is none. The first boundary has nothing before it.
double BestBefore(const std::vector<TBoundaryState>* before, int pause, int& back) {
    double best = std::numeric_limits<double>::infinity();
    back = -1;
    if (!before) return 0.0;
    for (size_t s = 0; s < before->size(); ++s) {
        const TBoundaryState& st = (*before)[s];
        if (pause >= 0 && st.Last >= pause) continue;
        if (st.Cost < best) {
            best = st.Cost;
            back = int(s);
        }
    }
    return best;
}

// What taking the pause at boundary b costs, d from where the warp puts it, cutting cut words.
double PauseCost(const TPause& pause, int b, int64_t d, int cut) {
    const double x = double(d) / DistanceScale;
    double cost = std::min(x * x, 9.0) + WordCutCost * cut;
    // The last line's end too: a long quiet after it is where it ends, even when its sound fades
    // on (in a room) well past where the warp put its finish.
    if (b > 0) {
        const double len = std::clamp(double(pause.Length()), BonusShortest, BonusLongest);
        cost -= LengthBonus * std::log(len / BonusUnit);
    }
    return cost;
}

// The states of boundary b: one for each pause in reach that can follow a state before, then
// the one that takes no pause.
std::vector<TBoundaryState> BoundaryStates(const std::vector<TWarpedLine>& warped,
                                           const std::vector<TPause>& pauses,
                                           int b,
                                           const std::vector<TBoundaryState>* before) {
    const int k = int(warped.size());
    int64_t lo, hi;
    WarpedSpan(warped, b, lo, hi);
    std::vector<TBoundaryState> here;
    // Pauses are in order: look from the first one that can be in reach.
    auto first = std::lower_bound(pauses.begin(), pauses.end(), lo - SearchWindow,
                                  [](const TPause& p, int64_t x) { return p.SpeechStart < x; });
    for (auto it = first; it != pauses.end() && it->SpeechEnd <= hi + SearchWindow; ++it) {
        const int p = int(it - pauses.begin());
        int64_t d;
        if (b == 0) {
            d = std::abs(it->SpeechStart - hi);
        } else if (b == k) {
            d = std::abs(it->SpeechEnd - lo);
        } else {
            d = IntervalDistance(lo, hi, it->SpeechEnd, it->SpeechStart);
        }
        if (d > SearchWindow) continue;
        const int cut =
            WordsCut(b > 0 ? &warped[size_t(b - 1)] : nullptr, b < k ? &warped[size_t(b)] : nullptr, *it);
        const double cost = PauseCost(*it, b, d, cut);
        int back;
        const double prior = BestBefore(before, p, back);
        if (b > 0 && back < 0) continue;
        here.push_back({p, p, prior + cost, back, double(d), cut});
    }
    int back;
    const double prior = BestBefore(before, -1, back);
    here.push_back({-1, back >= 0 ? (*before)[size_t(back)].Last : -1, prior + NoPauseCost, back, 0.0, 0});
    return here;
}

}  // namespace

std::vector<TBoundaryChoice> ChooseBoundaries(const std::vector<TWarpedLine>& warped,
                                              const std::vector<TPause>& pauses) {
    const int k = int(warped.size());
    std::vector<std::vector<TBoundaryState>> states(size_t(k + 1));
    for (int b = 0; b <= k; ++b)
        states[size_t(b)] = BoundaryStates(warped, pauses, b, b > 0 ? &states[size_t(b - 1)] : nullptr);
    // The cheapest path, back from the last boundary.
    std::vector<TBoundaryChoice> choice(size_t(k + 1));
    const std::vector<TBoundaryState>& last = states[size_t(k)];
    int s = int(
        std::min_element(last.begin(), last.end(),
                         [](const TBoundaryState& a, const TBoundaryState& b) { return a.Cost < b.Cost; }) -
        last.begin());
    for (int b = k; b >= 0; --b) {
        const TBoundaryState& st = states[size_t(b)][size_t(s)];
        choice[size_t(b)] = {st.Pause, st.Distance, st.Cut};
        s = st.Back;
    }
    return choice;
}

std::vector<TPause> ChunkPauses(const std::vector<TPause>& all, int64_t begin, int64_t end) {
    std::vector<TPause> out;
    for (const TPause& p : all) {
        if (p.End <= begin || p.Begin >= end) continue;
        TPause c = p;
        c.Begin = std::max(c.Begin, begin);
        c.End = std::min(c.End, end);
        c.SpeechEnd = std::clamp(c.SpeechEnd, c.Begin, c.End);
        c.SpeechStart = std::clamp(c.SpeechStart, c.SpeechEnd, c.End);
        if (p.Begin < begin) c.SpeechEnd = begin;
        if (p.End > end) c.SpeechStart = end;
        out.push_back(c);
    }
    if (out.empty() || out.front().Begin > begin) out.insert(out.begin(), TPause{begin, begin, begin, begin});
    if (out.back().End < end) out.push_back(TPause{end, end, end, end});
    return out;
}

int WordsCut(const TWarpedLine* before, const TWarpedLine* after, const TPause& p) {
    int cut = 0;
    if (before) {
        if (before->Words.empty()) {
            cut += before->Start >= p.SpeechStart - WordSlack ? 1 : 0;
        } else {
            for (int64_t w : before->Words) cut += w >= p.SpeechStart - WordSlack ? 1 : 0;
        }
    }
    if (after) {
        if (after->Words.empty()) {
            cut += after->Finish <= p.SpeechEnd + WordSlack ? 1 : 0;
        } else {
            for (int64_t w : after->Words) cut += w < p.SpeechEnd - WordSlack ? 1 : 0;
        }
    }
    return cut;
}

double PauseQuality(const TBoundaryChoice& choice) {
    if (choice.Pause < 0) return 0.0;
    const double x = choice.Distance / DistanceScale;
    return std::exp(-x * x);
}
