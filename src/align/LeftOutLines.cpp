#include "LeftOutLines.h"

#include <algorithm>
#include <limits>

#include "FailureResult.h"
#include "Features.h"
#include "UnscriptedParts.h"

using UnscriptedParts::ClearGain;
using UnscriptedParts::LineCostOn;
using UnscriptedParts::LineFitOn;
using UnscriptedParts::MatchedLines;
using UnscriptedParts::MaxLoneStretch;
using UnscriptedParts::Median;
using UnscriptedParts::MinOpeningPause;
using UnscriptedParts::OpeningNotItsOwn;
using UnscriptedParts::PauseBetween;
using UnscriptedParts::PoorMatch;
using UnscriptedParts::SpeechWithin;
using UnscriptedParts::TLoneFit;
using UnscriptedParts::TMatchedLines;
using UnscriptedParts::UsualStretch;

namespace {

// The lines of `keep` (indices into the query, ascending) as a query of their own: the query's
// leading silence, then each line with the silence after it, as SpokenQuery lays them out.
TQuery SubQuery(const TQuery& query, const std::vector<size_t>& keep) {
    TQuery sub;
    sub.Frames.Dim = query.Frames.Dim;
    auto append = [&](int64_t from, int64_t to) {
        sub.Frames.Values.insert(sub.Frames.Values.end(), query.Frames.Frame(from),
                                 query.Frames.Frame(from) + (to - from) * query.Frames.Dim);
        sub.Frames.Count += to - from;
    };
    append(0, query.Lines.front().From);
    for (size_t i : keep) {
        const TQueryLine& q = query.Lines[i];
        const int64_t to = i + 1 < query.Lines.size() ? query.Lines[i + 1].From : query.Frames.Count;
        const int64_t at = sub.Frames.Count;
        TQueryLine line{at, at + (q.To - q.From), {}};
        for (int64_t w : q.Words) line.Words.push_back(at + (w - q.From));
        sub.Lines.push_back(std::move(line));
        append(q.From, to);
    }
    return sub;
}

// The mean cost per synthesized frame of lines from .. to - 1 of a warp (anchors excluded);
// infinity when the warp left any of them out.
double RunCost(const std::vector<TWarpedLine>& w, size_t from, size_t to) {
    double cost = 0.0, frames = 0.0;
    for (size_t i = from; i < to; ++i) {
        if (!w[i].Found) return std::numeric_limits<double>::infinity();
        cost += double(w[i].Cost) * double(w[i].SpokenFrames);
        frames += double(w[i].SpokenFrames);
    }
    return frames > 0.0 ? cost / frames : std::numeric_limits<double>::infinity();
}

// Whether every stretch of speech that no line holds after lines from .. to - 1 of a warp begins in
// a pause, as a sentence the narrator added does; a line that stands for another's in a shifted
// run ends inside that line's speech. Its end is not asked: the line after it may have taken the
// sentence's last words as its opening (SplitUnscriptedOpenings gives them back).
bool UnscriptedInPauses(const std::vector<TWarpedLine>& w,
                        size_t from,
                        size_t to,
                        const std::vector<TPause>& pauses) {
    for (size_t i = from; i < to; ++i)
        if (w[i].UnscriptedTo > w[i].UnscriptedFrom &&
            !PauseBetween(pauses, w[i].UnscriptedFrom, w[i].UnscriptedFrom, MinOpeningPause))
            return false;
    return true;
}

// The run before + 1 .. after - 1 as a lone warp of before .. after without line leftOut (none when
// it lies outside the run) has it, between the anchors as the chunk's warp has them: the anchors
// keep their speech, the one before takes the speech that no line holds after it, and the left-out
// line lies right after the line before it.
void TakeLoneWarp(size_t before,
                  size_t after,
                  size_t leftOut,
                  const std::vector<TWarpedLine>& lone,
                  std::vector<TWarpedLine>& warped) {
    const int64_t lo = warped[before].Finish, hi = std::max(lo, warped[after].Start);
    auto within = [&](int64_t p) { return std::clamp(p, lo, hi); };
    size_t at = 0;
    for (size_t i = before; i <= after; ++i) {
        if (i == leftOut) continue;
        const TWarpedLine& w = lone[at++];
        if (i == before) {
            warped[i].UnscriptedFrom = within(w.UnscriptedFrom);
            warped[i].UnscriptedTo = within(std::max(w.UnscriptedFrom, w.UnscriptedTo));
        } else if (i != after) {
            warped[i] = w;
            warped[i].Start = within(w.Start);
            warped[i].Finish = within(std::max(w.Start, w.Finish));
            warped[i].UnscriptedFrom = within(w.UnscriptedFrom);
            warped[i].UnscriptedTo = within(std::max(w.UnscriptedFrom, w.UnscriptedTo));
            for (int64_t& word : warped[i].Words) word = std::clamp(word, warped[i].Start, warped[i].Finish);
        }
    }
    if (leftOut > before && leftOut < after) {
        const int64_t where = warped[leftOut - 1].Finish;
        warped[leftOut] = TWarpedLine{where, where, 0.0f, warped[leftOut].SpokenFrames, false};
    }
}

// Whether TakeLoneWarp keeps every line of the run that the lone warp w (of before .. after, one
// line of the run left out or none) finds: held between the anchors as the chunk's warp has them, a
// line that the lone warp put mostly outside them would keep a sliver of its speech or none, and a
// line read would be lost or cut.
bool KeepsRun(const std::vector<TWarpedLine>& w,
              const std::vector<TWarpedLine>& warped,
              size_t before,
              size_t after) {
    const int64_t lo = warped[before].Finish, hi = std::max(lo, warped[after].Start);
    for (size_t i = 1; i + 1 < w.size(); ++i) {
        const int64_t finish = std::max(w[i].Start, w[i].Finish);
        const int64_t kept = std::clamp(finish, lo, hi) - std::clamp(w[i].Start, lo, hi);
        if (kept <= 0 || 2 * kept < finish - w[i].Start) return false;
    }
    return true;
}

// The shortest pause a narrator leaves between two lines: a fast one's speech edges leave 155-205
// ms; the pauses inside a line (a comma's, a breath's) that a shifted run puts a boundary on are
// shorter.
constexpr int64_t MinLineGap = MillisecondsToPositions(150);

// A line the warp found in a squeezed stretch: it holds its speech at under this share of the
// chunk's usual stretch per synthesized frame, and at least SqueezedShortfall less than its length
// at that tempo. No narrator reads a line 40 % faster than the rest (the found lines of the real
// family's draws keep 0.67 or more; a long line 0.75, but for one read nowhere, put on a short
// line and a sentence no line holds: 0.63), and a short line's few frames stray further than the
// share alone says. A lone warp that leaves it out keeps every other line of the run within
// MaxLoneStretch (UnscriptedParts.h) of the usual tempo either way.
constexpr double SqueezedShare = 0.7;
constexpr int64_t SqueezedShortfall = MillisecondsToPositions(1000);

bool Squeezed(const TWarpedLine& w, double usual) {
    const double atTempo = usual * double(w.SpokenFrames), held = double(w.Finish - w.Start);
    return w.Found && held < SqueezedShare * atTempo && atTempo - held >= double(SqueezedShortfall);
}

// Whether every line of the run that the lone warp w finds (anchors aside) keeps the usual tempo.
bool KeepsTempo(const std::vector<TWarpedLine>& w, double usual) {
    for (size_t i = 1; i + 1 < w.size(); ++i) {
        const double stretch =
            double(w[i].Finish - w[i].Start) / double(std::max<int64_t>(1, w[i].SpokenFrames));
        if (!w[i].Found || stretch > MaxLoneStretch * usual || stretch * MaxLoneStretch < usual) return false;
    }
    return true;
}

}  // namespace

void MoveLeftOutLines(const TQuery& query,
                      const TSequence& recording,
                      const TPauseAnalysis& pauses,
                      const std::atomic<bool>* cancel,
                      std::vector<TWarpedLine>& warped) {
    // A run is warped again once for each of its lines but the left-out ones (twice where that
    // warp finds a left-out line swallowed), and once more with every line read where the warp
    // passed over speech in it: a long stretch of poorly matched lines (a noisy passage) would
    // cost that many warps of the whole stretch. A shifted run holds a few.
    constexpr size_t MaxRunSide = 6;
    TMatchedLines matched;
    if (!MatchedLines(query, warped, matched)) return;
    const double poor = PoorMatch * matched.MedianCost;
    auto isPoor = [&](size_t i) { return warped[i].Found && double(warped[i].Cost) > poor; };
    const size_t k = warped.size();
    const double usual = UsualStretch(warped, matched.Found);
    for (size_t out = 1; out + 1 < k; ++out) {
        if (warped[out].Found) continue;
        // Left-out lines next to each other are one block (the warp can leave out two lines read
        // and put the line not read after them on their speech).
        size_t outLast = out;
        while (outLast + 1 < k && !warped[outLast + 1].Found) ++outLast;
        // The run: the left-out block with the poorly matched lines on either side of it (at most
        // MaxRunSide), between two found lines (its anchors: usually lines that matched as usual,
        // a poorly matched one where the run stops short of another left-out line).
        size_t first = out, last = outLast;
        while (first > 0 && out - first < MaxRunSide && isPoor(first - 1)) --first;
        while (last + 1 < k && last - outLast < MaxRunSide && isPoor(last + 1)) ++last;
        // An anchor must be found: a run that reaches another left-out line ends a line short.
        while (last > outLast && (last + 1 == k || !warped[last + 1].Found)) --last;
        while (first < out && (first == 0 || !warped[first - 1].Found)) ++first;
        if (first == out && last == outLast) continue;
        if (first == 0 || last + 1 == k || !warped[first - 1].Found || !warped[last + 1].Found) continue;
        const size_t before = first - 1, after = last + 1;
        const int64_t begin = warped[before].Start, end = warped[after].Finish;
        // The run's lines other than the left-out ones, as the chunk's warp matched them, against
        // each other line of the run left out in turn, the rest and the anchors warped alone onto
        // the anchors' stretch.
        std::vector<TWarpedLine> asWarped;
        for (size_t i = before; i <= after; ++i)
            if (i < out || i > outLast) asWarped.push_back(warped[i]);
        const double chosen = RunCost(asWarped, 1, asWarped.size() - 1);
        // Where the warp passed over speech inside the run as well, the narrator may have read
        // every line (a short one spoken fast under noise matched no better than unrelated speech
        // and the lines before it moved on by a line onto its speech): the run is tried first with
        // no line left out, warped as a chunk whose left-out line was spoken. Leaving out another
        // line then has to match clearly better than that too: a lone warp without a line that was
        // read passes over its speech, which RunCost does not count, and the rest match as well.
        bool passedOver = false;
        for (size_t i = before; i < after; ++i)
            passedOver = passedOver || warped[i].UnscriptedTo > warped[i].UnscriptedFrom;
        const size_t noneOut = k;
        std::vector<size_t> candidates;
        if (passedOver) candidates.push_back(noneOut);
        for (size_t cand = first; cand <= last; ++cand)
            if (cand < out || cand > outLast) candidates.push_back(cand);
        double bar = ClearGain * chosen;
        double best = std::numeric_limits<double>::infinity();
        size_t bestOut = out;
        std::vector<TWarpedLine> bestWarp, noneWarp;
        // A line of the run squeezed far below the tempo was not read there, however its cost
        // compares: the lone warp without it is taken when no line matches clearly better. Its
        // cost meets no bar on purpose: the line read there, given back its own speech, may be a
        // short one that matches poorly even on it (the one such run of the real family's draws:
        // 1.10 of the chunk's warp's cost). The tempo bounds it instead: the line squeezed to under
        // SqueezedShare, every line the lone warp finds within MaxLoneStretch, and the bars every
        // lone warp passes (the anchors found, speech left to no line only from a pause, each line
        // kept between the anchors).
        size_t squeezedOut = out;
        std::vector<TWarpedLine> squeezedWarp;
        for (size_t cand : candidates) {
            std::vector<size_t> keep;
            for (size_t i = before; i <= after; ++i)
                if (i != cand) keep.push_back(i);
            const TQuery sub = SubQuery(query, keep);
            const std::vector<TWarpedLine> w = cand == noneOut
                                                   ? WarpSpokenLines(sub, recording, begin, end, 1, cancel)
                                                   : WarpLines(sub, recording, begin, end, 1, cancel);
            if (Cancelled(cancel)) return;
            // A lone warp that leaves an anchor out shifted lines itself (RunCost leaves the
            // anchors out of its sum).
            if (w.size() != keep.size() || !w.front().Found || !w.back().Found ||
                !UnscriptedInPauses(w, 0, w.size() - 1, pauses.Pauses) || !KeepsRun(w, warped, before, after))
                continue;
            const double c = RunCost(w, 1, w.size() - 1);
            if (cand != noneOut && squeezedWarp.empty() && Squeezed(warped[cand], usual) &&
                KeepsTempo(w, usual)) {
                squeezedOut = cand;
                squeezedWarp = w;
            }
            if (cand == noneOut) {
                if (!(c < bar)) continue;
                bar = ClearGain * c;
                noneWarp = w;
            } else if (c < best) {
                best = c;
                bestOut = cand;
                bestWarp = w;
            }
        }
        if (bestOut == out || !(best < bar)) {
            if (!noneWarp.empty()) {
                bestOut = noneOut;
                bestWarp = noneWarp;
            } else if (!squeezedWarp.empty()) {
                // Whatever its cost (see squeezedWarp above).
                bestOut = squeezedOut;
                bestWarp = squeezedWarp;
            } else {
                continue;
            }
        }
        TakeLoneWarp(before, after, bestOut, bestWarp, warped);
        out = last;
    }
}

void LeaveOutShiftedLines(const TQuery& query,
                          const TSequence& recording,
                          const TPauseAnalysis& pauses,
                          const std::atomic<bool>* cancel,
                          std::vector<TWarpedLine>& warped) {
    // As MoveLeftOutLines: each line of a run costs a warp of the run's stretch.
    constexpr size_t MaxRun = 6;
    TMatchedLines matched;
    if (!MatchedLines(query, warped, matched)) return;
    const double poor = PoorMatch * matched.MedianCost;
    auto isPoor = [&](size_t i) { return warped[i].Found && double(warped[i].Cost) > poor; };
    const size_t k = warped.size();
    for (size_t first = 1; first + 1 < k; ++first) {
        if (!isPoor(first) || !warped[first - 1].Found) continue;
        size_t last = first;
        while (last + 1 < k && last + 1 - first < MaxRun && isPoor(last + 1)) ++last;
        const size_t before = first - 1, after = last + 1;
        if (last == first || after >= k || !warped[after].Found) {
            first = last;
            continue;
        }
        // A line not read that stands on its neighbour's speech pushes that neighbour onto the next
        // one's or onto speech no line holds, and one of them then begins or ends inside speech;
        // lines read plainly, however poorly matched, meet in the pauses between them.
        bool inside = false;
        for (size_t i = before; i < after; ++i)
            inside =
                inside || !PauseBetween(pauses.Pauses, warped[i].Finish, warped[i + 1].Start, MinLineGap);
        if (!inside) {
            first = last;
            continue;
        }
        // Up to the lines around the anchors: a short anchor at the stretch's very edge, its
        // silence with no room, would be left out itself.
        const int64_t begin =
            before > 0 && warped[before - 1].Found ? warped[before - 1].Finish : warped[before].Start;
        const int64_t end =
            after + 1 < k && warped[after + 1].Found ? warped[after + 1].Start : warped[after].Finish;
        double bestGain = ClearGain;
        size_t bestOut = k;
        std::vector<TWarpedLine> bestWarp;
        for (size_t cand = first; cand <= last; ++cand) {
            std::vector<size_t> keep;
            std::vector<TWarpedLine> asWarped;
            for (size_t i = before; i <= after; ++i)
                if (i != cand) {
                    keep.push_back(i);
                    asWarped.push_back(warped[i]);
                }
            const std::vector<TWarpedLine> w =
                WarpLines(SubQuery(query, keep), recording, begin, end, 1, cancel);
            if (Cancelled(cancel)) return;
            if (w.size() != keep.size() || !w.front().Found || !w.back().Found ||
                !UnscriptedInPauses(w, 0, w.size() - 1, pauses.Pauses) || !KeepsRun(w, warped, before, after))
                continue;
            // Warped out to the lines around the anchors, the lone warp may put an anchor elsewhere
            // than the chunk's warp does (1.9 s on one skipped set, where the chunk's warp had the
            // anchor on the shifted speech); the run is held between the chunk's anchors all the
            // same, so only a line left with no length there (KeepsRun) turns the candidate down.
            // The same lines, with and without the candidate: the lines read gain only when they
            // move onto their own speech (leaving out the worst matched line would lower the
            // mean of a run that includes it whether it was read or not).
            const double gain = RunCost(w, 1, w.size() - 1) / RunCost(asWarped, 1, asWarped.size() - 1);
            if (gain < bestGain) {
                bestGain = gain;
                bestOut = cand;
                bestWarp = w;
            }
        }
        first = last;
        if (bestOut < k) TakeLoneWarp(before, after, bestOut, bestWarp, warped);
    }
}

namespace {

// The pause between two lines read briskly: 100 ms and more (a fast narrator's speech edges leave
// 155-205 ms between lines). Over pauses of 100 ms and more in the first half of a line next to a
// line not read, the line's own first words cost 0.13-0.49 of an unrelated match more when moved
// off them (OpeningNotItsOwn allows 0.033; a spoken line's opening: 0.00-0.18 less); a 10 ms
// pause inside a word let a line's own opening go at 0.03 less.
constexpr int64_t MinLinePause = MillisecondsToPositions(100);
// The speech a left-out line may be given holds its length at the chunk's tempo within this
// factor either way (a single line's tempo strays from the chunk's by a quarter, rarely more; the
// spoken lines found held 0.8-1.6 of it).
constexpr double LeftOutLengthRange = 2.0;

}  // namespace

void FindLeftOutOpenings(const TQuery& query,
                         const TSequence& recording,
                         const TPauseAnalysis& pauses,
                         std::vector<TWarpedLine>& warped) {
    TMatchedLines matched;
    if (!MatchedLines(query, warped, matched)) return;
    std::vector<double> tempos;
    for (size_t i : matched.Found) {
        const TWarpedLine& w = warped[i];
        tempos.push_back(double(SpeechWithin(pauses.Pauses, w.Start, w.Finish)) / double(w.SpokenFrames));
    }
    const double tempo = Median(tempos);
    auto frames = [&](size_t i) {
        const TQueryLine& q = query.Lines[i];
        return query.Frames.Slice(q.From, q.To - q.From);
    };
    double typical = -1.0;
    for (size_t out = 1; out + 1 < warped.size(); ++out) {
        TWarpedLine& a = warped[out - 1];
        TWarpedLine& l = warped[out];
        TWarpedLine& b = warped[out + 1];
        if (l.Found || !a.Found || !b.Found || a.UnscriptedTo > a.UnscriptedFrom || l.SpokenFrames <= 0)
            continue;
        const double need = tempo * double(l.SpokenFrames);
        const double speech = double(SpeechWithin(pauses.Pauses, b.Start, b.Finish));
        for (const TPause& p : pauses.Pauses) {
            if (p.SpeechEnd <= b.Start || p.Length() < MinLinePause) continue;
            if (p.SpeechStart - b.Start > (b.Finish - b.Start) / 2) break;
            const double opening = double(SpeechWithin(pauses.Pauses, b.Start, p.SpeechEnd));
            if (opening * LeftOutLengthRange < need) continue;
            if (opening > LeftOutLengthRange * need) break;
            if (typical < 0.0) typical = std::max(1e-6, double(TypicalDistance(query.Frames, recording)));
            // The line after does not need the speech before the pause (as an opening no line holds),
            // and the left-out line matches it better than unrelated speech does. Whether the line
            // after lays a pause of its own onto the pause is not asked, as it is of an opening: warped
            // alone across the left-out line's speech, its first words stretch over that speech and
            // its comma's pause lands on the pause ("Here you are." / "Sometimes, the green ..."
            // was refused so).
            const double rest = LineCostOn(frames(out + 1), recording, p.SpeechEnd, b.Finish, typical);
            if (!OpeningNotItsOwn(rest - double(b.Cost), opening, speech, typical)) continue;
            const TLoneFit fit = LineFitOn(frames(out), recording, a.Finish, p.SpeechEnd, typical);
            if (!(fit.Cost < typical) || fit.Finish <= fit.Start) continue;
            l.Found = true;
            l.Start = fit.Start;
            l.Finish = fit.Finish;
            l.Cost = float(fit.Cost);
            l.Words.clear();
            b.Start = p.SpeechStart;
            b.Cost = float(rest);
            for (int64_t& at : b.Words) at = std::max(at, b.Start);
            break;
        }
    }
}
