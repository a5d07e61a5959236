#include "Unscripted.h"

#include <algorithm>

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

// Speech that no line holds, after the line `before`, as a line to place: its length as spoken is
// its length in the recording (its share of the stretch is then what it takes), and its match
// counts as the line's before it, so that it moves no other line's confidence.
TWarpedLine UnscriptedLine(const TWarpedLine& before) {
    TWarpedLine u;
    u.Start = before.UnscriptedFrom;
    u.Finish = before.UnscriptedTo;
    u.Cost = before.Cost;
    u.SpokenFrames = std::max<int64_t>(1, (u.Finish - u.Start) / TFeatures::Hop);
    return u;
}

}  // namespace

std::vector<TPlacedLine> PlaceBesideUnscripted(const std::vector<TWarpedLine>& found,
                                               const TPauseAnalysis& recording,
                                               int64_t begin,
                                               int64_t end) {
    std::vector<TWarpedLine> all;
    std::vector<size_t> lineAt;  // index into all of each found line
    for (const TWarpedLine& w : found) {
        lineAt.push_back(all.size());
        all.push_back(w);
        if (w.UnscriptedTo > w.UnscriptedFrom) all.push_back(UnscriptedLine(w));
    }
    const std::vector<TPlacedLine> placed = PlaceLines(all, recording, begin, end);
    std::vector<TPlacedLine> out;
    if (placed.size() != all.size()) return out;
    for (size_t at : lineAt) out.push_back(placed[at]);
    return out;
}

namespace {

// What the lone line's warp pays per recording frame it passes over, as a share of an unrelated
// match: as much as the chunk's warp pays, so that the two costs compare.
constexpr double OpeningSkipShare = 0.75;
// Speech before a pause that may be unscripted: 250 ms, a short greeting's length ("Hello").
// The pause after it: MinOpeningPause (UnscriptedParts.h).
constexpr int64_t MinOpening = MillisecondsToPositions(250);
// A line is tried (unless unscripted speech adjoins it) when its match costs more than the
// stretch's median line by PoorMatch (UnscriptedParts.h), and it holds beyond what its synthesized
// length needs at least this share of the speech before the pause (a line that needs that speech
// holds none beyond its length; half leaves room for a narrator's slower line).
constexpr double OpeningExcess = 0.5;

// A line is also tried, however well it matched, when its speech after the pause is by itself at
// least as long as the line takes at the stretch's tempo (the speech before the pause lies wholly
// beyond its length): a short opening moves a long line's mean cost little either way. It does not
// need the opening when its cost, warped from the pause, rises by no more than a thirtieth of an
// unrelated match, spread over the opening's speech: its own first words moved off their speech
// cost 0.07-0.72 of an unrelated match more a frame (0.07 for a Russian line's first second under
// white noise, 0.19 and 0.50 for "In the morning, ..." read slowly), speech not its own next to
// nothing (0.016 for a greeting before "After that, ..."); the bar lies midway between, by ratio.
bool SpareOpening(double excess, double opening) { return excess >= opening; }
constexpr double OwnOpeningShare = 1.0 / 30.0;

}  // namespace

bool UnscriptedParts::OpeningNotItsOwn(double rise, double opening, double speech, double typical) {
    return opening > 0.0 && rise * speech / opening <= OwnOpeningShare * typical;
}

namespace {

// The line warped alone onto begin .. end of the recording, a row per frame of the line (the
// recording's frames from TFeatures::FrameAt(begin)); none where either is shorter than 4 frames.
std::vector<TWarpRow> LoneWarp(
    const TSequence& line, const TSequence& recording, int64_t begin, int64_t end, double typical) {
    const int64_t f0 = TFeatures::FrameAt(begin);
    const int64_t f1 = std::min(recording.Count, TFeatures::FramesCovering(end));
    if (f1 - f0 < 4 || line.Count < 4) return {};
    TWarpOptions options;
    options.Typical = typical;
    options.SkipCost = OpeningSkipShare * typical;
    return WarpSubsequence(line, recording.Slice(f0, f1 - f0), options);
}

// A pause of the line's own, as a comma or a full stop inside it gives the synthesized speech: at
// least 60 ms of silence after some of its speech. The synthesized lines' quiet runs inside speech
// are 1-4 frames (a stop's closure) or 9 frames and more (punctuation), none between, in the
// English and Russian sets measured (1,300 runs); the bar lies midway between, by ratio.
constexpr int64_t MinInnerPause = 6;
constexpr float QuietActivity = 0.5f;

// Whether the line, warped alone onto its stretch begin .. end, matches a pause of its own onto the
// recording's pause p: the narrator then paused where the line's text does, and the speech before
// p is the line's first words, however little its cost rises without them (a greeting before a
// line leaves the pause to a single stretched frame of the line's, a stop's closure at most).
bool OwnPauseOnThePause(const TSequence& line,
                        const TSequence& recording,
                        int64_t begin,
                        int64_t end,
                        const TPause& p,
                        double typical) {
    const int64_t f0 = TFeatures::FrameAt(begin);
    const std::vector<TWarpRow> rows = LoneWarp(line, recording, begin, end, typical);
    const int64_t pauseFrom = TFeatures::FrameAt(p.SpeechEnd) - f0,
                  pauseTo = TFeatures::FrameAt(p.SpeechStart) - f0;
    auto quiet = [&](int64_t i) { return FrameActivity(line, i) < QuietActivity; };
    for (int64_t i = 0; i < int64_t(rows.size()) && i < line.Count; ++i) {
        const TWarpRow& r = rows[size_t(i)];
        if (r.Last < pauseFrom || r.First >= pauseTo || !quiet(i)) continue;
        int64_t first = i, last = i;
        while (first > 0 && quiet(first - 1)) --first;
        while (last + 1 < line.Count && quiet(last + 1)) ++last;
        // Silence that opens the line is no pause inside it.
        if (first > 0 && last - first + 1 >= MinInnerPause) return true;
        i = last;
    }
    return false;
}

}  // namespace

int64_t UnscriptedParts::SpeechWithin(const std::vector<TPause>& pauses, int64_t begin, int64_t end) {
    int64_t speech = std::max<int64_t>(0, end - begin);
    auto it = std::lower_bound(pauses.begin(), pauses.end(), begin,
                               [](const TPause& p, int64_t at) { return p.SpeechStart <= at; });
    for (; it != pauses.end() && it->SpeechEnd < end; ++it)
        speech -= std::max<int64_t>(0, std::min(end, it->SpeechStart) - std::max(begin, it->SpeechEnd));
    return std::max<int64_t>(0, speech);
}

double UnscriptedParts::Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

bool UnscriptedParts::MatchedLines(const TQuery& query,
                                   const std::vector<TWarpedLine>& warped,
                                   TMatchedLines& matched) {
    if (query.Lines.size() != warped.size()) return false;
    std::vector<double> costs;
    for (size_t i = 0; i < warped.size(); ++i) {
        if (!warped[i].Found || warped[i].SpokenFrames <= 0) continue;
        matched.Found.push_back(i);
        costs.push_back(double(warped[i].Cost));
    }
    if (matched.Found.size() < 3) return false;
    matched.MedianCost = Median(std::move(costs));
    return true;
}

double UnscriptedParts::UsualStretch(const std::vector<TWarpedLine>& warped,
                                     const std::vector<size_t>& found) {
    std::vector<double> stretches;
    for (size_t i : found)
        stretches.push_back(double(warped[i].Finish - warped[i].Start) / double(warped[i].SpokenFrames));
    return Median(std::move(stretches));
}

TLoneFit UnscriptedParts::LineFitOn(
    const TSequence& line, const TSequence& recording, int64_t begin, int64_t end, double typical) {
    TLoneFit fit;
    const int64_t f0 = TFeatures::FrameAt(begin);
    const std::vector<TWarpRow> rows = LoneWarp(line, recording, begin, end, typical);
    if (rows.empty()) return fit;
    double cost = 0.0;
    for (const TWarpRow& r : rows) cost += double(r.Cost);
    fit.Cost = cost / double(rows.size());
    fit.Start = std::clamp(TFeatures::FirstPosition(f0 + rows.front().First), begin, end);
    fit.Finish = std::clamp(TFeatures::FirstPosition(f0 + rows.back().Last + 1), begin, end);
    return fit;
}

double UnscriptedParts::LineCostOn(
    const TSequence& line, const TSequence& recording, int64_t begin, int64_t end, double typical) {
    return LineFitOn(line, recording, begin, end, typical).Cost;
}

namespace {

// Speech the warp passed over right before a found line w and too little to be marked as no
// line's (the lines' own leading and trailing silence take some of the frames passed between
// them), the line begun inside the same run of speech: placed, the line would start at the pause
// before the run and hold the whole of it. The run runs from a pause after the line before up to
// the first pause after w's start; the warp passed over at least MinOpening of it. The run goes to
// no line when the line holds, from the run's start, more speech than its synthesized length needs
// at the stretch's tempo by OpeningExcess of the run (a line begun late inside its own first words
// holds none beyond its length: 0.24 of the run where a narrator paused inside a line, 0.54-0.71
// where a sentence no line holds came before one), and the line, warped alone onto its stretch,
// puts no pause of its own text onto the pause after the run (a line's first words before a comma).
// Where the warp marked what it passed over as no line's (marked: at least MinUnscripted frames,
// WarpLines.cpp) the run's start is no line's by the warp's own choice, and the line's own pause is not
// asked for: a sentence in the same voice and words can take a line's first words and put its
// comma on the pause (a line "Sometimes, ..." matched it 5 % better than its own speech).
bool SplitPassedOpening(const TQuery& query,
                        const TSequence& line,
                        const TSequence& recording,
                        const std::vector<TPause>& pauses,
                        double tempo,
                        double& typical,
                        bool marked,
                        TWarpedLine& before,
                        TWarpedLine& w) {
    int64_t from = -1;
    const TPause* after = nullptr;
    for (const TPause& p : pauses) {
        if (p.Length() < MinOpeningPause) continue;
        if (p.SpeechStart < w.Start) {
            if (p.SpeechStart > before.Finish) from = p.SpeechStart;
        } else {
            // A line that starts in a pause was begun inside no run.
            if (p.SpeechEnd <= w.Start) return false;
            after = &p;
            break;
        }
    }
    if (from < 0 || !after || SpeechWithin(pauses, from, w.Start) < MinOpening ||
        after->SpeechStart - w.Start > (w.Finish - w.Start) / 2)
        return false;
    const double run = double(SpeechWithin(pauses, from, after->SpeechEnd));
    const double excess = double(SpeechWithin(pauses, from, w.Finish)) - tempo * double(w.SpokenFrames);
    if (excess < OpeningExcess * run) return false;
    if (typical < 0.0) typical = std::max(1e-6, double(TypicalDistance(query.Frames, recording)));
    if (!marked && OwnPauseOnThePause(line, recording, w.Start, w.Finish, *after, typical)) return false;
    before.UnscriptedFrom = marked ? std::min(before.UnscriptedFrom, from) : from;
    before.UnscriptedTo = after->SpeechEnd;
    w.Start = after->SpeechStart;
    // From the pause's start, so that the line's leading silence has the pause to match.
    w.Cost = float(LineCostOn(line, recording, after->SpeechEnd, w.Finish, typical));
    for (int64_t& at : w.Words) at = std::max(at, w.Start);
    return true;
}

}  // namespace

void SplitUnscriptedOpenings(const TQuery& query,
                             const TSequence& recording,
                             const TPauseAnalysis& pauses,
                             std::vector<TWarpedLine>& warped) {
    TMatchedLines matched;
    if (!MatchedLines(query, warped, matched)) return;
    const std::vector<size_t>& found = matched.Found;
    const double medianCost = matched.MedianCost;
    std::vector<double> tempos;
    for (size_t i : found) {
        const TWarpedLine& w = warped[i];
        tempos.push_back(double(SpeechWithin(pauses.Pauses, w.Start, w.Finish)) / double(w.SpokenFrames));
    }
    const double tempo = Median(tempos);
    double typical = -1.0;
    for (size_t n = 1; n < found.size(); ++n) {
        TWarpedLine& w = warped[found[n]];
        TWarpedLine& before = warped[found[n - 1]];
        // Where the warp left speech to no line right up to the line's start, that speech may go on
        // into what it gave the line (the warp's edge lies anywhere in speech that neither matches):
        // the line is tried however well it matched, and the speech left to no line grows.
        const bool had = before.UnscriptedTo > before.UnscriptedFrom;
        const bool adjoining = had && before.UnscriptedTo >= w.Start;
        const bool tried = had ? adjoining : double(w.Cost) > PoorMatch * medianCost;
        const double speech = double(SpeechWithin(pauses.Pauses, w.Start, w.Finish));
        const double excess = speech - tempo * double(w.SpokenFrames);
        const TQueryLine& q = query.Lines[found[n]];
        const TSequence line = query.Frames.Slice(q.From, q.To - q.From);
        if (!had &&
            SplitPassedOpening(query, line, recording, pauses.Pauses, tempo, typical, false, before, w))
            continue;
        const int64_t start = w.Start;
        for (const TPause& p : pauses.Pauses) {
            if (p.SpeechEnd <= w.Start || p.Length() < MinOpeningPause) continue;
            if (p.SpeechStart - w.Start > (w.Finish - w.Start) / 2) break;
            if (p.SpeechEnd - w.Start < MinOpening) continue;
            const double opening = double(SpeechWithin(pauses.Pauses, w.Start, p.SpeechEnd));
            // Unscripted speech before the line that does not adjoin it keeps its own place.
            const bool spare = !had && SpareOpening(excess, opening);
            // Where unscripted speech adjoins the line, the speech before the pause goes on from it,
            // and a narrator who reads the line briskly leaves it little excess however little of
            // that speech is its own (0.26 of the opening where a greeting ran on into a line): the
            // cost after the pause alone decides.
            if (!(tried || spare) || (!adjoining && excess < OpeningExcess * opening)) continue;
            if (typical < 0.0) typical = std::max(1e-6, double(TypicalDistance(query.Frames, recording)));
            // From the pause's start, so that the line's leading silence has the pause to match.
            const double rest = LineCostOn(line, recording, p.SpeechEnd, w.Finish, typical);
            // A poorly matched line gives up what matches no better; a spare opening goes by
            // OwnOpeningShare however the line matched, poorly or well.
            if (!((tried && rest <= double(w.Cost)) ||
                  (spare && OpeningNotItsOwn(rest - double(w.Cost), opening, speech, typical) &&
                   !OwnPauseOnThePause(line, recording, w.Start, w.Finish, p, typical))))
                continue;
            if (!adjoining) before.UnscriptedFrom = w.Start;
            before.UnscriptedTo = p.SpeechEnd;
            w.Start = p.SpeechStart;
            w.Cost = float(rest);
            for (int64_t& at : w.Words) at = std::max(at, w.Start);
            break;
        }
        // Speech left to no line that runs on into the line, which the cost did not give up.
        if (adjoining && w.Start == start)
            SplitPassedOpening(query, line, recording, pauses.Pauses, tempo, typical, true, before, w);
    }
}

bool UnscriptedParts::PauseBetween(const std::vector<TPause>& pauses,
                                   int64_t from,
                                   int64_t to,
                                   int64_t minLength) {
    for (const TPause& p : pauses)
        if (p.Length() >= minLength && p.SpeechEnd <= to + MinOpeningPause &&
            p.SpeechStart >= from - MinOpeningPause)
            return true;
    return false;
}

namespace {

// Whether the found line `line` is a piece of its found neighbour's speech: the neighbour warped
// alone onto its own and the line's stretch takes the line's stretch (past its middle), matches
// clearly better than it did without it (ClearGain), and keeps a usual tempo (within MaxLoneStretch
// of usual, the chunk's median stretch per synthesized frame). The neighbour then keeps what it
// took.
bool TakenByNeighbour(const TQuery& query,
                      const TSequence& recording,
                      size_t neighbour,
                      const TWarpedLine& line,
                      bool after,
                      double typical,
                      double usual,
                      TWarpedLine& n) {
    const TQueryLine& q = query.Lines[neighbour];
    const TSequence frames = query.Frames.Slice(q.From, q.To - q.From);
    const int64_t middle = line.Start + (line.Finish - line.Start) / 2;
    const TLoneFit fit = after ? LineFitOn(frames, recording, n.Start, line.Finish, typical)
                               : LineFitOn(frames, recording, line.Start, n.Finish, typical);
    if (fit.Cost > ClearGain * double(n.Cost) || (after ? fit.Finish <= middle : fit.Start >= middle))
        return false;
    const int64_t start = after ? n.Start : std::min(n.Start, fit.Start);
    const int64_t finish = after ? std::max(n.Finish, fit.Finish) : n.Finish;
    if (double(finish - start) > MaxLoneStretch * usual * double(std::max<int64_t>(1, n.SpokenFrames)))
        return false;
    n.Cost = float(fit.Cost);
    n.Start = start;
    n.Finish = finish;
    return true;
}

}  // namespace

void LeaveOutLinesInsideNeighbours(const TQuery& query,
                                   const TSequence& recording,
                                   const TPauseAnalysis& pauses,
                                   std::vector<TWarpedLine>& warped) {
    TMatchedLines matched;
    if (!MatchedLines(query, warped, matched)) return;
    const std::vector<size_t>& found = matched.Found;
    const double medianCost = matched.MedianCost;
    const double usual = UsualStretch(warped, found);
    double typical = -1.0;
    for (size_t n = 0; n < found.size(); ++n) {
        TWarpedLine& w = warped[found[n]];
        if (!w.Found || double(w.Cost) <= PoorMatch * medianCost) continue;
        if (typical < 0.0) typical = std::max(1e-6, double(TypicalDistance(query.Frames, recording)));
        // The line before, then the line after, when no pause and no unscripted speech parts them.
        bool left = false;
        if (n > 0) {
            TWarpedLine& b = warped[found[n - 1]];
            if (b.Found && b.UnscriptedTo <= b.UnscriptedFrom &&
                !PauseBetween(pauses.Pauses, b.Finish, w.Start, MinOpeningPause) &&
                TakenByNeighbour(query, recording, found[n - 1], w, true, typical, usual, b)) {
                b.UnscriptedFrom = w.UnscriptedFrom;
                b.UnscriptedTo = w.UnscriptedTo;
                left = true;
            }
        }
        if (!left && n + 1 < found.size() && w.UnscriptedTo <= w.UnscriptedFrom) {
            TWarpedLine& a = warped[found[n + 1]];
            left = !PauseBetween(pauses.Pauses, w.Finish, a.Start, MinOpeningPause) &&
                   TakenByNeighbour(query, recording, found[n + 1], w, false, typical, usual, a);
            if (left && n > 0) {
                // Speech that no line holds before the line ends where the line after now starts.
                TWarpedLine& b = warped[found[n - 1]];
                if (b.UnscriptedTo > b.UnscriptedFrom) b.UnscriptedTo = std::min(b.UnscriptedTo, a.Start);
            }
        }
        if (!left) continue;
        w.Found = false;
        w.Finish = w.Start;
        w.UnscriptedFrom = w.UnscriptedTo = 0;
        w.Words.clear();
    }
}
