#include "Boundaries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BedEdges.h"
#include "FaintEdges.h"
#include "GappedEdges.h"
#include "Tonality.h"

namespace {

// How far from the warped boundary a pause is looked for, positions, and the scale of the
// distance cost.
constexpr int64_t SearchWindow = MillisecondsToPositions(1500);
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

// Silence left around a line's speech, positions, and the share of a pause it may take.
constexpr int64_t Margin = MillisecondsToPositions(30);
constexpr double MarginShare = 0.4;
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

int64_t MarginIn(const TPause& p) {
    return std::min<int64_t>(Margin, int64_t(MarginShare * double(p.Length())));
}

// Each line's start and finish before they are made to follow each other.
struct TEnds {
    std::vector<int64_t> Starts;
    std::vector<int64_t> Finishes;
};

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

// The block's level averaged with its neighbours'.
float SmoothedAt(const std::vector<float>& db, int64_t b) {
    const auto n = int64_t(db.size());
    const int64_t a = std::max<int64_t>(0, b - 1), c = std::min(n - 1, b + 1);
    return (db[size_t(a)] + db[size_t(b)] + db[size_t(c)]) / 3.0f;
}

// The straight line through the points (i, y(i)), i = 0 .. n - 1, by least squares: its slope per
// step and its value at i = 0.
struct TFit {
    double Slope;
    double At0;
};

template <class Y>
TFit FitLine(int64_t n, Y y) {
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    const double m = double(n);
    for (int64_t i = 0; i < n; ++i) {
        const double x = double(i), v = y(i);
        sx += x;
        sy += v;
        sxx += x * x;
        sxy += x * v;
    }
    const double slope = (m * sxy - sx * sy) / std::max(1e-9, m * sxx - sx * sx);
    return {slope, (sy - slope * sx) / m};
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

// A room shows at a line's end as a long fall of the high band (where the noise is weakest) from
// the voice's last peak down to the noise, at a slope a room gives (RT60 0.25 to 2 s: 0.15 to
// 1.2 dB per 5 ms block), the level never rising again by DecayRise for `dip` blocks or more.
struct TDecay {
    int64_t Blocks = 0;      // from its top to Last
    int64_t VoiceStop = -1;  // where it has fallen VoiceFade below its top; -1: not that far
    int64_t Last = 0;        // the last block that stands Clear above the noise's edge
    double Fall = 0.0;       // dB per block from its top to Last
    double Drop = 0.0;       // dB from VoiceStop's level to Last's
};

TDecay EndDecay(const std::vector<float>& db, float edge, int64_t from, int64_t e, int64_t dip) {
    // Only the fall clear of the noise tells its slope.
    constexpr float Clear = 6.0f;
    constexpr float DecayRise = 3.0f;
    constexpr double MinFall = 0.15, MaxFall = 1.2;
    // While the voice sounds, the room's sound lies under it; where it stops, the level sinks to
    // the room's own reverberation, which lies 10-15 dB below the voice's last peak in the rooms
    // measured (its upper value: an end left in the voice costs more than one in the tail).
    constexpr float VoiceFade = 15.0f;
    TDecay d;
    int64_t last = std::min(int64_t(db.size()), e) - 1;
    while (last > from && SmoothedAt(db, last) < edge + Clear) --last;
    if (last <= from) return d;
    int64_t peak = last, below = 0;
    float top = SmoothedAt(db, last);
    for (int64_t b = last - 1; b >= from; --b) {
        const float v = SmoothedAt(db, b);
        if (v < top - DecayRise) {
            if (++below >= dip) break;
            continue;
        }
        below = 0;
        if (v > top) {
            top = v;
            peak = b;
        }
    }
    const float bottom = SmoothedAt(db, last);
    const double fall = double(top - bottom) / double(std::max<int64_t>(1, last - peak));
    if (fall < MinFall || fall > MaxFall) return d;
    d = {last - peak, -1, last, fall, double(top - VoiceFade - bottom)};
    for (int64_t b = peak; b <= last && d.VoiceStop < 0; ++b)
        if (SmoothedAt(db, b) < top - VoiceFade) d.VoiceStop = b;
    return d;
}

// The level of the noise in the high band: the median block inside the chosen pauses, from 50 to
// 200 ms after their speech ends (past the room's first, loudest tail).
float PauseNoise(const std::vector<float>& high,
                 const std::vector<TPause>& pauses,
                 const std::vector<TBoundaryChoice>& choice) {
    const int64_t step = TEnergyTrack::Step;
    std::vector<float> quiet;
    for (size_t b = 1; b < choice.size(); ++b) {
        if (choice[b].Pause < 0) continue;
        const TPause& p = pauses[size_t(choice[b].Pause)];
        const int64_t to =
            std::min<int64_t>({p.SpeechEnd / step + 40, p.SpeechStart / step, int64_t(high.size())});
        for (int64_t x = p.SpeechEnd / step + 10; x < to; ++x) quiet.push_back(high[size_t(x)]);
    }
    return Percentile(quiet, 0.5);
}

// Where the voice of a line's end stops in a room, found from the level alone: the last block that
// stands within VoiceFade of the ending's loudest block (the room's own reverberation lies 10-15 dB
// below it), when from there the level with the noise taken out falls at half the room's slope at
// least, as a room's sound does from the moment the voice stops (a voice held softly, a nasal or a
// vowel, keeps its level). -1 when the ending shows no such place.
int64_t VoiceStopInRoom(
    const std::vector<float>& high, float edge, float noise, double room, int64_t from, int64_t e) {
    constexpr float Clear = 6.0f;
    constexpr float VoiceFade = 15.0f;
    // The ending's loudest block is looked for this far before its last clear block.
    constexpr int64_t EndingBlocks = 120;
    // How long the fall is measured after the stop: longer than a room's tail beats.
    constexpr int64_t FallBlocks = 30;
    constexpr double FallShare = 0.5;
    e = std::min(e, int64_t(high.size()) - 1);
    int64_t last = e;
    while (last > from && SmoothedAt(high, last) < edge + Clear) --last;
    if (last <= from) return -1;
    int64_t topAt = std::max(from, last - EndingBlocks);
    for (int64_t b = topAt; b <= last; ++b)
        if (SmoothedAt(high, b) > SmoothedAt(high, topAt)) topAt = b;
    const float top = SmoothedAt(high, topAt);
    int64_t stop = e;
    while (stop > topAt && SmoothedAt(high, stop) < top - VoiceFade) --stop;
    if (stop <= topAt) return -1;
    // The fall with the noise's power taken out, down to 20 dB below the noise.
    const double noisePower = std::pow(10.0, double(noise) / 10.0);
    const int64_t to = std::min<int64_t>(stop + FallBlocks, int64_t(high.size()));
    if (to - stop < 4) return -1;
    const double slope = FitLine(to - stop, [&](int64_t i) {
                             const double power =
                                 std::pow(10.0, double(SmoothedAt(high, stop + i)) / 10.0) - noisePower;
                             return 10.0 * std::log10(std::max(power, 0.01 * noisePower));
                         }).Slope;
    return slope <= -FallShare * room ? stop : -1;
}

// Where the voice of a falling end stops in a room of that slope (dB per block): where the level has
// fallen below the decay's top by the room's own reverberation. That lies 15 dB down (VoiceFade) in
// rooms of RT60 0.8 s (0.375 dB per block) and lower in shorter rooms: the sound a room holds under a
// voice of the same power grows with its reverberation time, so a room that dies away twice as fast
// holds it 3 dB lower, and the voice still fades through those 3 dB before it stops. Slower rooms
// keep 15 dB, the upper value measured there (an end cut inside the voice costs most).
int64_t StopBelowPeak(const std::vector<float>& high, const TDecay& d, double room) {
    constexpr double MeasuredSlope = 0.375;
    constexpr float VoiceFade = 15.0f;
    const float fade = VoiceFade + float(std::max(0.0, 10.0 * std::log10(room / MeasuredSlope)));
    const int64_t peak = d.Last - d.Blocks;
    const float top = SmoothedAt(high, peak);
    int64_t stop = peak;
    while (stop < d.Last && SmoothedAt(high, stop) >= top - fade) ++stop;
    return std::max(stop, d.VoiceStop);
}

// The last block of a falling end where the whole band still stands within HeldDb of its level at
// the high band's peak: the voice sounds on there, in its low band (a nasal, a voiced ending), while
// its high band has faded. A room's sound stands 10 dB and more below the voice the moment it stops,
// so a whole band that has fallen less than that is still the voice's.
int64_t VoiceHeldUntil(const std::vector<float>& whole, const TDecay& d) {
    constexpr float HeldDb = 4.0f;
    // The whole band's level at the peak: its loudest within the three blocks the levels are
    // smoothed over, on either side.
    constexpr int64_t Near = 4;
    const int64_t peak = d.Last - d.Blocks;
    float top = -std::numeric_limits<float>::infinity();
    for (int64_t b = std::max<int64_t>(0, peak - Near); b <= peak + Near; ++b)
        top = std::max(top, SmoothedAt(whole, b));
    int64_t held = peak;
    for (int64_t b = peak; b <= d.Last; ++b)
        if (SmoothedAt(whole, b) >= top - HeldDb) held = b;
    return held;
}

// The level of blocks b - half .. b + half with their powers averaged: a low voice's beats and
// an encoder's frames dip single blocks by 10 dB and more, which a mean of the decibels follows.
float PowerMeanAt(const std::vector<float>& db, int64_t b, int64_t half) {
    const auto n = int64_t(db.size());
    double sum = 0.0;
    for (int64_t x = b - half; x <= b + half; ++x)
        sum += std::pow(10.0, double(db[size_t(std::clamp<int64_t>(x, 0, n - 1))]) / 10.0);
    return float(10.0 * std::log10(sum / double(2 * half + 1)));
}

// How long a voice holds on in its low band after `from` (the stop found so far): while the whole
// band stands within LowHeldDb of its level at the high band's peak and does not fall, over
// HeldLag blocks, by half of what the room's slope takes off in that time. A room's sound lies
// 10 dB and more below the voice the moment it stops and falls at the room's slope from there; a
// voice held in its low band (a nasal, a murmured last syllable) keeps its level while its high
// band fades under the room's tail.
int64_t VoiceHeldInLowBand(const std::vector<float>& whole, const TDecay& d, double room, int64_t from) {
    // Between a voice held softly (a few dB down) and the room's sound (10 dB and more down).
    constexpr float LowHeldDb = 8.0f;
    // 45 ms: three of a low voice's beats (15 ms), less than a syllable.
    constexpr int64_t Half = 4;
    constexpr int64_t HeldLag = 10;
    constexpr double FallShare = 0.5;
    constexpr int64_t Near = 4;
    const int64_t peak = d.Last - d.Blocks;
    const auto n = int64_t(whole.size());
    if (n == 0) return from;
    float top = -std::numeric_limits<float>::infinity();
    for (int64_t b = std::max<int64_t>(0, peak - Near); b <= std::min(n - 1, peak + Near); ++b)
        top = std::max(top, PowerMeanAt(whole, b, Half));
    const auto fall = float(FallShare * room * double(HeldLag));
    int64_t held = from;
    while (held + 1 <= std::min(d.Last, n - 1)) {
        const float v = PowerMeanAt(whole, held + 1, Half);
        if (v < top - LowHeldDb || v < PowerMeanAt(whole, held + 1 - HeldLag, Half) - fall) break;
        ++held;
    }
    return held;
}

// The slope (dB per block) at which a room's tail falls below where the voice stops, to tell how
// long the fall left below that point takes: the median of the long falls' own slopes from their
// VoiceStop down to their last clear block. The fall from the voice's peak (`room`) holds the
// voice's own last fall into the room's sound, steeper than the room's (in the rooms measured the
// part below the stop falls at 70-80 % of it), so at that slope the fall left below the stop takes
// too little time and the ends were kept 100-200 ms in the tail. Where the falls below the stop run
// slower than LateShare of the peak's slope (45-60 % under brown noise at 20 dB), what lies there is
// not the room's decay alone but the noise under it: the peak's slope as before.
double SlopeBelowStop(const std::vector<TDecay>& decays, int64_t minBlocks, double room) {
    constexpr double LateShare = 0.65;
    // Taken 5 % steeper than the median, so that the end of a voice that fades on as slowly as the
    // room's sound is kept: an end cut inside the voice costs more than one left in the tail.
    constexpr double Steeper = 1.05;
    std::vector<float> late;
    for (const TDecay& d : decays)
        if (d.Blocks >= minBlocks && d.VoiceStop >= 0 && d.Last > d.VoiceStop)
            late.push_back(float(d.Drop / double(d.Last - d.VoiceStop)));
    const double below = Percentile(late, 0.5);
    return below >= LateShare * room ? Steeper * below : room;
}

// Whether the fall into pause p may tell a room's. A room's sound in a pause is a broadband noise
// (its share in spectral lines near 0); a pause whose sound lies in lines holds a hum (or a bed's
// notes), and there a dry voice's high band, above the hum's lines and the noise the codec leaves
// under them, falls smoothly from its last peak for 100 ms and more as a room's tail does: half of
// one recording's ends under a hum at 24 kbit/s did, and were cut 40-100 ms into their speech.
// Where a room lies under a hum, an end left in the room's tail costs less than one cut in the
// voice.
bool MayHoldRoomTail(const TPause& p) { return p.Tonal < LinesTonal; }

// Whether the short gaps inside the lines (between words, a stop's closure) fall to the noise as
// often as a dry voice's do. A dry voice's endings may fade as slowly and smoothly as a room's tail
// (14 of 30 did in one recording under pink noise, as many as in a room), but in a room the sound
// of the voice before a gap lies under it, 10-15 dB below the voice and falling at the room's
// slope, so a gap of up to GapBlocks seldom sinks to the noise itself: 0.3-1.8 times a second of
// speech in the rooms measured (down to 20 dB of the voice over the noise), 2.4-3.4 times in the
// dry recordings whose noise lies 20-25 dB below the voice. Where the voice stands far above the
// noise, a dry voice's gaps end above it too and this tells nothing: such a recording is judged by
// its endings alone.
bool GapsReachNoise(const std::vector<float>& high, float edge, const TEnds& ends) {
    // At the noise: less than 3 dB over its edge. Where the voice stands only 20-25 dB over the
    // noise, a room's sound in a short gap still lies a few dB over the edge (counted within 6 dB,
    // such rooms showed 3 gaps a second, as many as a dry voice).
    constexpr float AtNoise = 3.0f;
    // A gap the room's sound fills: shorter than a syllable.
    constexpr int64_t GapBlocks = 20;
    // A line's first and last 50 ms are left out: its onset and its ending's fall are not gaps.
    constexpr int64_t Inset = 10;
    constexpr int64_t MinBlocks = 40;
    // Midway between the noisiest room's rate and the lowest dry one's.
    constexpr double DryGapsPerSecond = 2.1;
    constexpr double BlocksPerSecond = 1000.0 / 5.0;
    const int64_t step = TEnergyTrack::Step;
    std::vector<float> rates;
    for (size_t i = 0; i < ends.Starts.size(); ++i) {
        const int64_t a = std::max<int64_t>(0, ends.Starts[i] / step) + Inset;
        const int64_t b = std::min(ends.Finishes[i] / step - Inset, int64_t(high.size()));
        if (b - a < MinBlocks) continue;
        int gaps = 0;
        int64_t run = 0;
        for (int64_t x = a; x <= b; ++x) {
            if (x < b && SmoothedAt(high, x) < edge + AtNoise) {
                ++run;
                continue;
            }
            gaps += run > 0 && run <= GapBlocks;
            run = 0;
        }
        rates.push_back(float(double(gaps) * BlocksPerSecond / double(b - a)));
    }
    return !rates.empty() && Percentile(rates, 0.5) > DryGapsPerSecond;
}

// In a room a line ends where its voice stops, not where the room's tail sinks into the noise. A
// recording is taken for a room's when more than RoomShare of its line ends, and RoomEnds at
// least, fall so for RoomBlocks or longer with no dip at all (a dry voice's ending seldom does:
// 0-30 % of them in every dry set, 50-70 % in the rooms; two slow fades among three lines tell
// nothing). Then the fall is followed across the beats of the room's tail
// (dips of up to RoomDip), and every end that falls for MinBlocks or longer is cut where its voice
// stops: no earlier than the room's own slope below such stops (SlopeBelowStop) allows for the fall
// left below that point, so that a voice fading slowly into its tail keeps its ending. Returns
// whether the recording was taken for a room's.
bool CutRoomTails(const std::vector<TPause>& pauses,
                  const std::vector<TBoundaryChoice>& choice,
                  const TPauseAnalysis& recording,
                  TEnds& ends) {
    constexpr int64_t RoomBlocks = 20;
    constexpr int64_t MinBlocks = 10;
    constexpr double RoomShare = 0.4;
    constexpr int RoomEnds = 5;
    constexpr int64_t RoomDip = 8;
    // The stop is read on levels smoothed over three blocks, within a block: up to four blocks late.
    constexpr int64_t StopSlack = 4 * TEnergyTrack::Step;
    const size_t k = ends.Starts.size();
    const int64_t step = TEnergyTrack::Step;
    const std::vector<float>& high = recording.Track.HighDb;
    const float edge = recording.HighLevels.Edge;
    std::vector<TDecay> decays(k + 1);
    int counted = 0, steady = 0;
    for (size_t b = 1; b <= k; ++b) {
        if (choice[b].Pause < 0 || !MayHoldRoomTail(pauses[size_t(choice[b].Pause)])) continue;
        const int64_t from = std::max<int64_t>(0, ends.Starts[b - 1] / step);
        const int64_t e = pauses[size_t(choice[b].Pause)].SpeechEnd / step;
        ++counted;
        steady += EndDecay(high, edge, from, e, 1).Blocks >= RoomBlocks;
        decays[b] = EndDecay(high, edge, from, e, RoomDip);
    }
    if (steady < RoomEnds || double(steady) <= RoomShare * double(counted)) return false;
    if (GapsReachNoise(high, edge, ends)) return false;
    std::vector<float> falls;
    for (const TDecay& d : decays)
        if (d.Blocks >= RoomBlocks) falls.push_back(float(d.Fall));
    const double room = Percentile(falls, 0.5);
    if (room <= 0.0) return false;
    const double tail = SlopeBelowStop(decays, RoomBlocks, room);
    // The voice's last sound fades on under the room's reverberation after the stop found from the
    // level alone: up to HiddenFade, as a dry voice's last murmur does under the noise (FaintEdges.h).
    constexpr int64_t HiddenFade = MillisecondsToPositions(90);
    const float noise = PauseNoise(high, pauses, choice);
    for (size_t b = 1; b <= k; ++b) {
        const TDecay& d = decays[b];
        if (choice[b].Pause < 0) continue;
        if (d.Blocks < MinBlocks || d.VoiceStop < 0) {
            // No fall from the voice's last peak to the noise: its tail beats or rises again (the
            // room's modes) or sinks too soon under the noise. The stop from the level alone.
            const int64_t from = std::max<int64_t>(0, ends.Starts[b - 1] / step);
            const int64_t e = pauses[size_t(choice[b].Pause)].SpeechEnd / step;
            const int64_t stop = VoiceStopInRoom(high, edge, noise, room, from, e);
            if (stop >= 0)
                ends.Finishes[b - 1] = std::min(
                    ends.Finishes[b - 1], std::max(ends.Starts[b - 1], stop * step + HiddenFade + Margin));
            continue;
        }
        const int64_t below = std::max(StopBelowPeak(high, d, room), VoiceHeldUntil(recording.Track.Db, d));
        const int64_t stop = std::max(
            {below, d.Last - int64_t(d.Drop / tail), VoiceHeldInLowBand(recording.Track.Db, d, room, below)});
        ends.Finishes[b - 1] =
            std::min(ends.Finishes[b - 1], std::max(ends.Starts[b - 1], stop * step + Margin + StopSlack));
    }
    return true;
}

// The boundaries' choice without the pauses over a bed of music: a note fading in a pause falls as
// a room's tail does, but the line's voice stopped under it (BedEdges.h), not at its top.
std::vector<TBoundaryChoice> OutsideBeds(std::vector<TBoundaryChoice> choice,
                                         const std::vector<TPause>& pauses) {
    for (TBoundaryChoice& c : choice)
        if (c.Pause >= 0 && OverBed(pauses[size_t(c.Pause)])) c.Pause = -1;
    return choice;
}

// In a room a line's first word rings on in the room's sound when a short pause follows it ("Look,
// there!"): its smooth fall is the room's, not a note's, and the line starts at that word, not at
// what rises out of its fall. Only a bed's notes (BedEdges.h) keep the start SkipFadingOnsets gave.
void KeepRoomOnsets(const std::vector<int64_t>& before,
                    const std::vector<TPause>& pauses,
                    const std::vector<TBoundaryChoice>& choice,
                    TEnds& ends) {
    for (size_t i = 0; i < ends.Starts.size(); ++i)
        if (choice[i].Pause < 0 || !OverBed(pauses[size_t(choice[i].Pause)])) ends.Starts[i] = before[i];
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

// The pauses with each speech end moved back over a room's tail, to the last block where the high
// band, falling from the voice, still stands Clear above its noise's edge (as EndDecay reads a
// tail), but not past the pause before. A short line's last word ("Come in.") rings on in a room's
// low modes for most of a second after its high band has sunk into the noise; the whole band takes
// that ring for speech, so the pause after it looks too short and too late for the warp's boundary.
std::vector<TPause> PausesPastRoomTails(std::vector<TPause> pauses, const TPauseAnalysis& recording) {
    constexpr float Clear = 6.0f;
    const int64_t step = TEnergyTrack::Step;
    const std::vector<float>& high = recording.Track.HighDb;
    const float edge = recording.HighLevels.Edge;
    int64_t previousEnd = 0;
    for (TPause& p : pauses) {
        const int64_t lo = std::max(previousEnd, p.SpeechEnd - SearchWindow) / step;
        int64_t x = std::min<int64_t>(p.SpeechEnd / step, int64_t(high.size()) - 1);
        while (x > lo && SmoothedAt(high, x - 1) < edge + Clear) --x;
        previousEnd = p.SpeechEnd;
        if (x > lo) p.SpeechEnd = std::min(p.SpeechEnd, x * step);
    }
    return pauses;
}

// Each boundary between two lines that found no pause takes the one `past` found for it, when its
// neighbours' pauses lie on either side of that one. Whether any did.
bool FillGapsPastRoomTails(std::vector<TBoundaryChoice>& choice, const std::vector<TBoundaryChoice>& past) {
    bool filled = false;
    for (size_t b = 1; b + 1 < choice.size(); ++b) {
        const int p = past[b].Pause;
        if (choice[b].Pause >= 0 || p < 0) continue;
        if ((choice[b - 1].Pause >= 0 && choice[b - 1].Pause >= p) ||
            (choice[b + 1].Pause >= 0 && choice[b + 1].Pause <= p))
            continue;
        choice[b] = past[b];
        filled = true;
    }
    return filled;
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
