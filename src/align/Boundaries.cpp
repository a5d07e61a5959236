#include "Boundaries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BedEdges.h"
#include "BoundaryParts.h"
#include "LineEdges.h"
#include "RoomEdges.h"

using BoundaryParts::Margin;
using BoundaryParts::MarginIn;
using BoundaryParts::SearchWindow;
using BoundaryParts::TEnds;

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
// A first sound set apart from the rest of its word by a stop's closure ("st", "sp", "sk") lasts
// up to this long; the warp may leave it out of the first line under noise. It lasts longer than
// a click with the smear that MP3 coding gives it, over a frame at most (576 samples: 26 ms at
// 22,050 Hz, 52 ms at 11,025 Hz; the click measured before a first line lasted 40 ms).
constexpr int64_t SetApartLongest = MillisecondsToPositions(250);
constexpr int64_t SetApartShortest = MillisecondsToPositions(80);
// The closure that sets it apart is shorter than this: a reader's closures last 60 to 170 ms, a
// pause between sentences longer.
constexpr int64_t SetApartGapLongest = MillisecondsToPositions(200);

// Each word a boundary would give to the wrong line costs this (as much as a pause 380 ms from
// where the warp put the boundary), and the word's position is trusted to within WordSlack.
constexpr double WordCutCost = 1.6;
constexpr int64_t WordSlack = MillisecondsToPositions(30);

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
    room = CutRoomTails(warped, pauses, OutsideBeds(choice, pauses), recording, ends);
    const std::vector<int64_t> beforeFade = ends.Starts;
    SkipFadingOnsets(warped, pauses, choice, recording.Track, ends);
    if (room) KeepRoomOnsets(beforeFade, pauses, choice, ends);
    const std::vector<int64_t> afterFade = ends.Starts;
    std::vector<int> taken;
    for (const TBoundaryChoice& c : choice) taken.push_back(c.Pause);
    FollowSpeechOverBed(warped, pauses, taken, recording.Track, Margin, ends.Starts, ends.Finishes);
    KeepStartsAtRises(beforeFade, afterFade, pauses, choice, ends);
    KeepSoftEdgesInRuns(pauses, taken, Margin, ends.Starts, ends.Finishes);
    KeepLowVoiceInGaps(pauses, taken, Margin, ends.Starts);
    KeepTailVoiceInGaps(pauses, taken, Margin, ends.Finishes);
    return Settle(ends, warped, choice, begin, end);
}

}  // namespace

std::vector<TPlacedLine> PlaceLines(const std::vector<TWarpedLine>& warped,
                                    const TPauseAnalysis& recording,
                                    int64_t begin,
                                    int64_t end) {
    if (warped.empty()) return {};
    const std::vector<TPause> pauses = ChunkPauses(recording.Pauses, begin, end);
    std::vector<TBoundaryChoice> choice = ChooseBoundaries(warped, pauses);
    // Only at the recording's start: the rule was measured on a file's first line, not on the
    // first line after a fixed segment.
    if (begin == 0) StartBeforeSetApartSound(warped, pauses, choice);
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
    // Only a start inside the line's own segment moves: one past its finish would leave the line
    // nothing, or run into the next line where its boundary found no pause either.
    for (size_t b = 1; b < warped.size(); ++b)
        if (choice[b].Pause < 0 && filled[b].Pause >= 0 && past[b].Start < placed[b].Finish)
            placed[b].Start = std::max(placed[b - 1].Finish, past[b].Start);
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

// How far the pause lies from where the warp puts boundary b of k (lo .. hi, WarpedSpan): from the
// speech after it at the first line's start, from the speech before it at the last line's finish.
int64_t WarpDistance(int b, int k, int64_t lo, int64_t hi, const TPause& p) {
    if (b == 0) return std::abs(p.SpeechStart - hi);
    if (b == k) return std::abs(p.SpeechEnd - lo);
    return IntervalDistance(lo, hi, p.SpeechEnd, p.SpeechStart);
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
        const int64_t d = WarpDistance(b, k, lo, hi, *it);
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

void StartBeforeSetApartSound(const std::vector<TWarpedLine>& warped,
                              const std::vector<TPause>& pauses,
                              std::vector<TBoundaryChoice>& choice) {
    // A start that went to a gap shorter than a closure's longest, after a sound too short to be
    // said on its own that follows a longer quiet: that sound is the line's first, cut off by a
    // closure, and the line starts at the quiet before it.
    const int c = choice[0].Pause;
    if (c <= 0 || warped.empty()) return;
    const TPause& gap = pauses[size_t(c)];
    const TPause& quiet = pauses[size_t(c - 1)];
    const int64_t sound = gap.SpeechEnd - quiet.SpeechStart;
    if (gap.Length() >= SetApartGapLongest || quiet.Length() <= gap.Length() || sound <= SetApartShortest ||
        sound >= SetApartLongest)
        return;
    int64_t lo, hi;
    WarpedSpan(warped, 0, lo, hi);
    choice[0] = {c - 1, double(WarpDistance(0, int(warped.size()), lo, hi, quiet)),
                 WordsCut(nullptr, &warped[0], quiet)};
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
