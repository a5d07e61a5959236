#include "WordEdges.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

using WordParts::GapDrop;
using WordParts::MinGap;
using WordParts::MinPause;
using WordParts::TBoundary;
using WordParts::TGap;
using WordParts::TMappedWord;

namespace {

// A sound that falls by FadeSpan within the FadeReach blocks before it reaches the noise fades
// (a voice's decay falls that fast, 0.2 dB/ms and more); one that falls slower may be cut off by
// the noise, and ends where the noise covers it. A fade is carried on below the noise no further
// than MaxFade: 16 dB at the slowest fade counted, the 30 dB of GapDrop at a brisk one; a longer
// guess under the noise is no longer evidence.
constexpr float FadeSpan = 10.0f;
constexpr int64_t FadeReach = 10;
constexpr int64_t MaxFade = MillisecondsToPositions(80);
// Two gaps this close, with only faint sound between them, are one.
constexpr int64_t MergeSpan = MillisecondsToPositions(40);
// A reader closes a stop for up to about this long (the slowest narrations of the benchmark close
// for 140 to 170 ms); a shorter gap where the warp put a closure of the synthesizer's inside a
// word is that closure, not a pause.
constexpr int64_t ClosureMax = MillisecondsToPositions(150);
// How far from the boundary the warp gives a pause may lie.
constexpr int64_t GapReach = MillisecondsToPositions(60);
// How far a boundary in running speech moves to a dip or an onset of the energy, and how deep the
// dip and how steep the onset must be.
constexpr int64_t SnapReach = MillisecondsToPositions(15);
constexpr float DipDb = 3.0f;
constexpr float OnsetDb = 6.0f;
// A reader's closure of a stop that ends a word lies 15 dB or more below the vowel before it (the
// loudest of the ClosureLook before), the vowel after it rises to within 4 to 6 dB of that: the
// vowel after begins where the level comes back to ClosureRise below, between the two (the burst
// and its aspiration, loud in the first difference only, stay below it in the plain level).
constexpr float ClosureRise = 10.0f;
constexpr int64_t ClosureLook = MillisecondsToPositions(150);
constexpr int64_t ClosureReach = MillisecondsToPositions(170);
// Where the warp put the boundary before that closure instead, in the vowel that ends the word
// before ("поёт у реки": 0 to 20 ms before the closure, the short "у" 90 to 110 ms early), the
// closure lies at most ClosureAhead on, and is not one that the synthesizer makes inside the word
// after itself (as the warp put it, within ClosureSlack: "брат отвечает", whose boundary was right).
constexpr int64_t ClosureAhead = MillisecondsToPositions(60);
constexpr int64_t ClosureSlack = MillisecondsToPositions(30);
// A Russian reader holds the stressed vowel before a word's final "т" ("поёт в", "думает на") longer
// than the synthesizer, which runs the "т" into the voiced sound after it: the warp put the word
// after 100 to 180 ms early, inside that vowel, whose closure lies 15 to 100 ms on.
constexpr int64_t FinalStopAhead = MillisecondsToPositions(100);
// A Russian reader holds the voiced closure of a stop that opens a word after a glide or a vowel
// ("усталый брат", "долгого дня") for 100 to 150 ms, 8 to 12 dB below the sound before, where the
// synthesizer's is short: the warp put the word after 50 to 80 ms late, inside it. A drop of 5 to 7
// dB does about as well; at 4 dB the closure runs back into the glide's own fall now and then, at
// 8 dB it is missed more often. A voiced closure stays within VoicedClosureFloor of that loudest
// sound: a lower one is the silent closure of a stop that ends the word before ("собака думает",
// which the walk took 60 ms further from the truth).
constexpr float VoicedClosureDrop = 6.0f;
constexpr float VoicedClosureFloor = 20.0f;
// A Russian reader says the vowel that ends a word in full before a voiced stop ("долгого дня",
// "собака думает"), where the synthesizer reduces it, and the warp put the word after 60 to 120 ms
// early, inside that vowel: its closure (the level ClosureRise below the vowel) lies 60 to 100 ms
// on (a reach of 80 ms leaves one of them, 130 ms moves nothing more on the benchmark's Russian).
// A closure nearer than VoicedAheadMin is mostly the snap's already (30 or 50 ms: the first draw's
// Russian median 1 ms higher).
constexpr int64_t VoicedAheadMin = MillisecondsToPositions(40);
constexpr int64_t VoicedAheadReach = MillisecondsToPositions(100);
// A Russian reader holds one closure from a word's final soft consonant into the voiceless stop or
// affricate that opens the next ("лошадь читает", "учитель пишет"), where the synthesizer releases
// the soft consonant with a hiss of 50 to 80 ms of its own: the warp matched that hiss with the
// reader's last vowel and put the word after at the vowel's onset, 40 to 80 ms early. The vowel
// reaches its level within SharedRise (one of the benchmark's boundaries lay 5 to 10 ms before it:
// 10 to 40 ms move the same) and falls into the closure 60 to 90 ms on (a reach of 80 ms leaves one
// of them, 100 to 160 ms move the same).
constexpr int64_t SharedRise = MillisecondsToPositions(20);
constexpr int64_t SharedReach = MillisecondsToPositions(120);
// The synthesizer reduces the vowel of a short Russian word that ends in it ("за рынком" [zə]),
// which a reader says in full, 60 to 90 ms, and the warp put the word after at that vowel's start,
// 60 to 85 ms early: it ends where its level falls ShortVowelDrop (the "р" or the closure after it
// lies 8 to 15 dB below; 4 to 10 dB move the same boundaries of the benchmark's Russian). A reach
// of 80 ms leaves one of them, 160 ms moves no more.
constexpr float ShortVowelDrop = 6.0f;
constexpr int64_t ShortVowelReach = MillisecondsToPositions(120);
// A reader voices the stop that ends a short word before a voiced sound ("под яркими": a murmur
// of 60 to 110 ms, 9 to 13 dB below the vowel before it and steady within 2 to 4 dB, its first
// cepstrum 5 to 16, where the glide and the vowel after it have -2 to -23), and the synthesizer,
// stressing the word, draws its vowel out: the warp matched the murmur with that vowel and put the
// word after 50 to 160 ms late, at the glide's rise or past it. A vowel fading into a closure
// falls 15 to 20 dB, and the English readers' other low stretches that pass the rest last 30 ms.
constexpr float ReaderMurmurTilt = 4.0f;
constexpr float ReaderMurmurDrop = 6.0f;
constexpr float MurmurSpan = 6.0f;
constexpr int64_t MurmurMin = MillisecondsToPositions(50);
// The warp put the word after up to 200 ms past the murmur's end (the reader's glide after it lasts
// 100 to 140 ms); with a reach of 300 ms no other boundary of the benchmark moves.
constexpr int64_t MurmurReach = MillisecondsToPositions(250);
// The murmur follows the vowel at once: one of the two frames before it is louder.
constexpr int64_t MurmurAfter = 2;

// Where a sound that fades into the noise at block e of db (its level l, its loud speech loud)
// would have reached GapDrop below its loud speech, blocks: its fade carried on below the noise at
// the slope it falls at above it. e itself when the noise lies below that level, or when the sound
// does not fade (it falls less than FadeSpan over FadeReach blocks).
double FadeUnder(const std::vector<float>& db, int64_t e, const TLevels& l, float loud) {
    const float hidden = l.Threshold - (loud - GapDrop);
    const int64_t n = int64_t(db.size());
    if (hidden <= 0.0f || e < 2 || e > n) return double(e);
    auto level = [&](int64_t k) {
        return (db[size_t(std::max<int64_t>(k - 1, 0))] + db[size_t(k)] +
                db[size_t(std::min(k + 1, n - 1))]) /
               3;
    };
    int64_t t = e - 1;
    while (t > std::max<int64_t>(0, e - 1 - FadeReach) && level(t) < l.Threshold) --t;
    if (level(t) < l.Threshold) return double(e);
    int64_t u = t;
    while (u > std::max<int64_t>(0, t - FadeReach) && level(u) < level(t) + FadeSpan) --u;
    const float fall = level(u) - level(t);
    if (fall < FadeSpan || u == t) return double(e);
    return double(t + 1) + double(hidden) * double(t - u) / double(fall);
}

int64_t Distance(int64_t lo, int64_t hi, const TGap& g) {
    if (g.SpeechStart < lo) return lo - g.SpeechStart;
    if (g.SpeechEnd > hi) return g.SpeechEnd - hi;
    return 0;
}

// The loudest block of the ClosureLook before p (not before lo) and p's own, the level a closure
// and the vowel after it are measured against.
float LoudBefore(const TPauseAnalysis& quiet, int64_t p, int64_t lo) {
    const int64_t at = p / TEnergyTrack::Step;
    float loud = quiet.Track.Db[size_t(at)];
    for (int64_t b = std::max<int64_t>(0, std::max(lo, p - ClosureLook) / TEnergyTrack::Step); b < at; ++b)
        loud = std::max(loud, quiet.Track.Db[size_t(b)]);
    return loud;
}

// Where the level at p, below `level`, fell below it: the first block of the stretch below it that
// holds p. With `level` under LoudBefore's, the walk stops after that loudest block, so within the
// ClosureLook before p and not before lo.
int64_t FellBelow(const TPauseAnalysis& quiet, int64_t p, float level) {
    int64_t b = p / TEnergyTrack::Step;
    while (b > 0 && quiet.Track.Db[size_t(b - 1)] < level) --b;
    return b;
}

// The end of the stretch from block `from` on whose plain level `stays` holds for (above a fall
// below the level before p, or below the rise back to it): the first block it does not, no further
// than reach past p nor past hi; -1 where the stretch runs on past them.
template <class Stays>
int64_t StretchEnd(
    const TPauseAnalysis& quiet, int64_t from, int64_t p, int64_t hi, int64_t reach, const Stays& stays) {
    const int64_t step = TEnergyTrack::Step;
    const int64_t last = std::min({(p + reach) / step, hi / step, quiet.Track.Blocks() - 1});
    int64_t b = from;
    while (b <= last && stays(quiet.Track.Db[size_t(b)])) ++b;
    return b > last ? -1 : b;
}

}  // namespace

std::vector<TGap> SegmentGaps(const TPauseAnalysis& quiet, int64_t from, int64_t to) {
    const int64_t step = TEnergyTrack::Step;
    const int64_t b0 = std::clamp<int64_t>(from / step, 0, quiet.Track.Blocks());
    const int64_t b1 = std::clamp<int64_t>((to + step - 1) / step, b0, quiet.Track.Blocks());
    TEnergyTrack part;
    part.Db.assign(quiet.Track.Db.begin() + b0, quiet.Track.Db.begin() + b1);
    part.HighDb.assign(quiet.Track.HighDb.begin() + b0, quiet.Track.HighDb.begin() + b1);
    // The line's loud speech: the level of its loudest tenth.
    auto local = [](const TLevels& recording, const std::vector<float>& db) {
        TLevels l = recording;
        const float loud = Percentile(db, 0.9);
        l.Threshold = std::max(recording.Threshold, loud - GapDrop);
        l.Edge = l.Threshold;
        return l;
    };
    const TLevels levels = local(quiet.Levels, part.Db), high = local(quiet.HighLevels, part.HighDb);
    std::vector<TGap> gaps;
    // Noise flickers above the quiet threshold now and then: two gaps apart by a little that stays
    // below the middle between the quiet and the loud speech are one.
    const float middle = (levels.Threshold + Percentile(part.Db, 0.9)) / 2;
    const float highMiddle = (high.Threshold + Percentile(part.HighDb, 0.9)) / 2;
    auto faint = [&](int64_t fromBlock, int64_t toBlock) {
        for (int64_t b = std::max<int64_t>(fromBlock, 1); b < toBlock && b + 1 < int64_t(part.Db.size());
             ++b) {
            const float db = (part.Db[size_t(b - 1)] + part.Db[size_t(b)] + part.Db[size_t(b + 1)]) / 3;
            const float hi =
                (part.HighDb[size_t(b - 1)] + part.HighDb[size_t(b)] + part.HighDb[size_t(b + 1)]) / 3;
            if (db >= middle || hi >= highMiddle) return false;
        }
        return true;
    };
    for (const TPause& p : FindPauses(part, levels, high, MinGap)) {
        const int64_t end = std::clamp(b0 * step + p.SpeechEnd, from, to);
        const int64_t start = std::clamp(b0 * step + p.SpeechStart, end, to);
        if (!gaps.empty() && end - gaps.back().SpeechStart <= MergeSpan &&
            faint((gaps.back().SpeechStart / step) - b0, end / step - b0 + 1)) {
            gaps.back().SpeechStart = std::max(start, gaps.back().SpeechEnd);
            gaps.back().AtEdge = gaps.back().AtEdge || start == to;
            continue;
        }
        gaps.push_back({end, start, end == from || start == to, end});
    }
    // The end of a fade the noise covers, no further than MaxFade nor past the gap's middle.
    const float loud = Percentile(part.Db, 0.9), highLoud = Percentile(part.HighDb, 0.9);
    for (TGap& g : gaps) {
        if (g.SpeechEnd <= from) continue;
        const int64_t e = g.SpeechEnd / step - b0;
        const double fade =
            std::max(FadeUnder(part.Db, e, levels, loud), FadeUnder(part.HighDb, e, high, highLoud));
        const int64_t limit = std::min(g.SpeechEnd + MaxFade, (g.SpeechEnd + g.SpeechStart) / 2);
        g.FadeEnd = std::clamp(int64_t((double(b0) + fade) * double(step)), g.SpeechEnd,
                               std::max(g.SpeechEnd, limit));
    }
    return gaps;
}

std::vector<int> AssignPauses(const std::vector<TGap>& gaps,
                              const std::vector<TBoundary>& boundaries,
                              const std::vector<int64_t>& closures) {
    std::vector<int> chosen(boundaries.size(), -1);
    std::vector<int64_t> chosenDistance(boundaries.size(), 0);
    for (int i = 0; i < int(gaps.size()); ++i) {
        const TGap& g = gaps[size_t(i)];
        const int64_t length = g.SpeechStart - g.SpeechEnd;
        int best = -1;
        int64_t bestDistance = std::max(GapReach, length) + 1;
        for (int b = 0; b < int(boundaries.size()); ++b) {
            const TBoundary& x = boundaries[size_t(b)];
            if (g.SpeechEnd <= x.After || g.SpeechStart >= x.Before) continue;
            if (length < MinPause + x.Head && !g.AtEdge) continue;
            const int64_t d = Distance(x.Lo, x.Hi, g);
            if (d < bestDistance) {
                best = b;
                bestDistance = d;
            }
        }
        // A segment's quiet end is never a closure drawn out, even where one maps onto its edge.
        if (best < 0 || (length < ClosureMax && !g.AtEdge &&
                         std::any_of(closures.begin(), closures.end(),
                                     [&](int64_t p) { return p >= g.SpeechEnd && p <= g.SpeechStart; })))
            continue;
        const int c = chosen[size_t(best)];
        const int64_t cLength = c >= 0 ? gaps[size_t(c)].SpeechStart - gaps[size_t(c)].SpeechEnd : -1;
        if (c < 0 || bestDistance < chosenDistance[size_t(best)] ||
            (bestDistance == chosenDistance[size_t(best)] && length > cLength)) {
            chosen[size_t(best)] = i;
            chosenDistance[size_t(best)] = bestDistance;
        }
    }
    int last = -1;
    for (int& c : chosen) {
        if (c < 0) continue;
        if (c <= last) {
            c = -1;
        } else {
            last = c;
        }
    }
    return chosen;
}

int64_t SnapToEnergy(const TPauseAnalysis& quiet, int64_t m, int64_t lo, int64_t hi) {
    const int64_t step = TEnergyTrack::Step, n = quiet.Track.Blocks();
    auto e = [&](int64_t b) {
        return std::max(quiet.Track.Db[size_t(b)] - quiet.Levels.Floor,
                        quiet.Track.HighDb[size_t(b)] - quiet.HighLevels.Floor);
    };
    constexpr int64_t Side = 4;  // blocks each side that a dip must lie below
    const int64_t b0 = std::max({(m - SnapReach) / step, lo / step, Side});
    const int64_t b1 = std::min({(m + SnapReach) / step, hi / step, n - 1 - Side});
    int64_t best = m, bestDistance = std::numeric_limits<int64_t>::max();
    auto consider = [&](int64_t position) {
        if (position < lo || position > hi) return;
        const int64_t d = std::abs(position - m);
        if (d < bestDistance) {
            best = position;
            bestDistance = d;
        }
    };
    for (int64_t b = b0; b <= b1; ++b) {
        const float v = e(b);
        float before = v, after = v;
        for (int64_t k = 1; k <= Side; ++k) {
            before = std::max(before, e(b - k));
            after = std::max(after, e(b + k));
        }
        if (v <= e(b - 1) && v <= e(b + 1) && v + DipDb <= before && v + DipDb <= after)
            consider(b * step + step / 2);
        if (v - e(b - 1) >= OnsetDb) consider(b * step);
    }
    return best;
}

int64_t PastStopClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi) {
    const int64_t at = p / TEnergyTrack::Step;
    if (at <= 0 || at >= quiet.Track.Blocks()) return p;
    const float level = LoudBefore(quiet, p, lo) - ClosureRise;
    if (quiet.Track.Db[size_t(at)] >= level) return p;
    const int64_t b = StretchEnd(quiet, at, p, hi, ClosureReach, [&](float e) { return e < level; });
    return b < 0 ? p : b * TEnergyTrack::Step;
}

namespace {
// AheadOfStopClosure with the closure looked for up to `ahead` on.
int64_t PastClosureAhead(const TPauseAnalysis& quiet,
                         int64_t p,
                         int64_t lo,
                         int64_t hi,
                         const std::vector<int64_t>& closures,
                         bool middle,
                         int64_t ahead) {
    const int64_t at = p / TEnergyTrack::Step;
    if (at <= 0 || at >= quiet.Track.Blocks()) return p;
    const float level = LoudBefore(quiet, p, lo) - ClosureRise;
    if (quiet.Track.Db[size_t(at)] < level) return p;
    const int64_t b = StretchEnd(quiet, at, p, hi, ahead, [&](float e) { return e >= level; });
    if (b < 0) return p;
    const int64_t closure = b * TEnergyTrack::Step, past = PastStopClosure(quiet, closure, lo, hi);
    // No vowel rises past the closure in reach: nothing says the closure is the word after's.
    if (past == closure) return p;
    for (int64_t c : closures)
        if (c >= closure - ClosureSlack && c <= past + ClosureSlack) return p;
    return middle ? (closure + past) / 2 : past;
}
}  // namespace

int64_t AheadOfStopClosure(const TPauseAnalysis& quiet,
                           int64_t p,
                           int64_t lo,
                           int64_t hi,
                           const std::vector<int64_t>& closures,
                           bool middle) {
    return PastClosureAhead(quiet, p, lo, hi, closures, middle, ClosureAhead);
}

int64_t AheadOfFinalStop(
    const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi, const std::vector<int64_t>& closures) {
    const int64_t at = p / TEnergyTrack::Step;
    if (at <= 0 || at >= quiet.Track.Blocks()) return p;
    const float level = LoudBefore(quiet, p, lo) - ClosureRise;
    for (int64_t b = std::max<int64_t>(0, std::max(lo, p - ClosureLook) / TEnergyTrack::Step); b < at; ++b)
        if (quiet.Track.Db[size_t(b)] < level) return p;
    return PastClosureAhead(quiet, p, lo, hi, closures, false, FinalStopAhead);
}

int64_t MiddleOfBreak(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi) {
    const int64_t at = p / TEnergyTrack::Step;
    if (at <= 0 || at >= quiet.Track.Blocks()) return p;
    const float level = LoudBefore(quiet, p, lo) - ClosureRise;
    if (quiet.Track.Db[size_t(at)] >= level) return p;
    const int64_t past = PastStopClosure(quiet, p, lo, hi);
    if (past == p) return p;
    return (FellBelow(quiet, p, level) * TEnergyTrack::Step + past) / 2;
}

// A reader holds one closure for a stop that ends a word and the same stop that opens the next
// ("перед дождём", 150 to 180 ms, 8 to 12 dB below the vowel before), and the boundary lies near its
// middle; the closure is found as a voiced one is (at 10 dB it ran into other falls).
int64_t MiddleOfHeldClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi) {
    const int64_t at = p / TEnergyTrack::Step;
    if (at <= 0 || at >= quiet.Track.Blocks()) return p;
    const float level = LoudBefore(quiet, p, lo) - VoicedClosureDrop;
    if (quiet.Track.Db[size_t(at)] >= level) return p;
    const int64_t rise = StretchEnd(quiet, at, p, hi, ClosureReach, [&](float e) { return e < level; });
    return rise < 0 ? p : (FellBelow(quiet, p, level) + rise) * TEnergyTrack::Step / 2;
}

int64_t BackToVoicedClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo) {
    const int64_t at = p / TEnergyTrack::Step;
    if (at <= 0 || at >= quiet.Track.Blocks()) return p;
    const float level = LoudBefore(quiet, p, lo) - VoicedClosureDrop;
    if (quiet.Track.Db[size_t(at)] >= level) return p;
    const int64_t b = FellBelow(quiet, p, level);
    const float low = *std::min_element(quiet.Track.Db.begin() + b, quiet.Track.Db.begin() + at + 1);
    return low >= level + VoicedClosureDrop - VoicedClosureFloor ? b * TEnergyTrack::Step : p;
}

int64_t AheadOfSharedClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi) {
    const int64_t at = p / TEnergyTrack::Step;
    if (at <= 0 || at >= quiet.Track.Blocks()) return p;
    const float level = LoudBefore(quiet, p, lo) - ClosureRise;
    const int64_t rise = StretchEnd(quiet, at, p, hi, SharedRise, [&](float e) { return e < level; });
    if (rise < 0) return p;
    const int64_t b = StretchEnd(quiet, rise, p, hi, SharedReach, [&](float e) { return e >= level; });
    return b < 0 ? p : b * TEnergyTrack::Step;
}

int64_t AheadOfVoicedClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi) {
    const int64_t at = p / TEnergyTrack::Step;
    if (at <= 0 || at >= quiet.Track.Blocks()) return p;
    const float level = LoudBefore(quiet, p, lo) - ClosureRise;
    if (quiet.Track.Db[size_t(at)] < level) return p;
    const int64_t b = StretchEnd(quiet, at, p, hi, VoicedAheadReach, [&](float e) { return e >= level; });
    return b < 0 || b * TEnergyTrack::Step - p < VoicedAheadMin ? p : b * TEnergyTrack::Step;
}

int64_t PastShortVowel(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi) {
    const int64_t at = p / TEnergyTrack::Step;
    if (at <= 0 || at >= quiet.Track.Blocks()) return p;
    const float level = LoudBefore(quiet, p, lo) - ShortVowelDrop;
    // Already at the fall (not above it): nothing to move past, and the walk must not go back.
    if (quiet.Track.Db[size_t(at)] <= level) return p;
    const int64_t b = StretchEnd(quiet, at, p, hi, ShortVowelReach, [&](float e) { return e > level; });
    return b < 0 ? p : b * TEnergyTrack::Step;
}

int64_t PastMurmur(const TFeatures& f, int64_t p, int64_t lo) {
    const int64_t at = std::min(p / TFeatures::Hop, f.Count - 1);
    const int64_t first = std::max<int64_t>(0, lo / TFeatures::Hop);
    if (at <= first + MurmurAfter) return p;
    auto energy = [&](int64_t j) { return f.Energy[size_t(j)]; };
    const float loud = *std::max_element(f.Energy.begin() + first, f.Energy.begin() + at + 1);
    auto murmur = [&](int64_t j) {
        return f.Cepstrum[size_t(j * TFeatures::Cepstra)] >= ReaderMurmurTilt &&
               energy(j) <= loud - ReaderMurmurDrop && energy(j) >= loud - GapDrop;
    };
    // k: the first frame past the murmur; m: its first frame.
    const int64_t stop = std::max(first, at - MurmurReach / TFeatures::Hop);
    int64_t k = at;
    while (k > stop && !murmur(k - 1)) --k;
    if (k == at || k <= stop || !murmur(k - 1)) return p;
    int64_t m = k - 1;
    while (m > first && murmur(m - 1)) --m;
    if ((k - m) * TFeatures::Hop < MurmurMin || m < first + MurmurAfter ||
        std::max(energy(m - 1), energy(m - 2)) <= loud - ReaderMurmurDrop)
        return p;
    const auto [low, high] = std::minmax_element(f.Energy.begin() + m, f.Energy.begin() + k);
    if (*high - *low > MurmurSpan) return p;
    for (int64_t j = k; j <= at; ++j)
        if (energy(j) < *low - DipDb) return p;
    return k * TFeatures::Hop;
}

void KeepInSound(const std::vector<TGap>& gaps, int64_t from, int64_t to, std::vector<TMappedWord>& mapped) {
    if (gaps.empty()) return;
    const int64_t lo = gaps.front().SpeechEnd <= from ? gaps.front().SpeechStart : from;
    const int64_t hi = gaps.back().SpeechStart >= to ? gaps.back().SpeechEnd : to;
    if (hi - lo < 2) return;
    for (TMappedWord& w : mapped) {
        w.Begin = std::clamp(w.Begin, lo, hi - 1);
        w.Lead = std::clamp(w.Lead, lo, hi - 1);
        w.Onset = std::clamp(w.Onset, lo, hi - 1);
        w.End = std::clamp(w.End, w.Onset + 1, hi);
    }
}

void EdgePauses(const std::vector<TGap>& gaps,
                const std::vector<TMappedWord>& mapped,
                int64_t from,
                int64_t to,
                std::vector<int>& pause) {
    const size_t k = mapped.size();
    auto used = [&](int g) { return std::find(pause.begin(), pause.end(), g) != pause.end(); };
    if (pause[0] < 0) {
        int last = -1;
        while (last + 1 < int(gaps.size()) && gaps[size_t(last + 1)].SpeechStart <= mapped[0].Onset) ++last;
        if (last >= 0 && gaps[size_t(last)].SpeechEnd <= from &&
            gaps[size_t(last)].SpeechStart < mapped[0].End && !used(last))
            pause[0] = last;
    }
    if (pause[k] < 0) {
        int first = 0;
        while (first < int(gaps.size()) && gaps[size_t(first)].SpeechStart <= mapped[k - 1].End) ++first;
        if (first < int(gaps.size()) && gaps[size_t(first)].SpeechStart >= to &&
            gaps[size_t(first)].SpeechEnd > mapped[k - 1].Onset && !used(first))
            pause[k] = first;
    }
}
