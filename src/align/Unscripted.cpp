#include "Unscripted.h"

#include <algorithm>
#include <limits>

#include "Features.h"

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
constexpr int64_t MinOpening = MillisecondsToPositions(250);
// The pause after it: longer than the gaps between a line's words (a speaker's breath between two
// sentences takes 200 ms and more).
constexpr int64_t MinOpeningPause = MillisecondsToPositions(200);
// A line is tried (unless unscripted speech adjoins it) when its match costs more than the
// stretch's median line by this share (speech
// that is not its own raises its cost even when short), and it holds beyond what its synthesized
// length needs at least this share of the speech before the pause (a line that needs that speech
// holds none beyond its length; half leaves room for a narrator's slower line).
constexpr double PoorMatch = 1.05;
constexpr double OpeningExcess = 0.5;

// Positions of begin .. end outside the recording's pauses (between a pause's speech edges).
int64_t SpeechWithin(const std::vector<TPause>& pauses, int64_t begin, int64_t end) {
    int64_t speech = std::max<int64_t>(0, end - begin);
    auto it = std::lower_bound(pauses.begin(), pauses.end(), begin,
                               [](const TPause& p, int64_t at) { return p.SpeechStart <= at; });
    for (; it != pauses.end() && it->SpeechEnd < end; ++it)
        speech -= std::max<int64_t>(0, std::min(end, it->SpeechStart) - std::max(begin, it->SpeechEnd));
    return std::max<int64_t>(0, speech);
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// A line's query frames warped alone onto the recording's frames covering begin .. end: the mean
// cost per query frame, as WarpLines measures a line's; infinity when there is too little.
double LineCostOn(
    const TSequence& line, const TSequence& recording, int64_t begin, int64_t end, double typical) {
    const int64_t f0 = TFeatures::FrameAt(begin);
    const int64_t f1 = std::min(recording.Count, TFeatures::FramesCovering(end));
    if (f1 - f0 < 4 || line.Count < 4) return std::numeric_limits<double>::infinity();
    const TSequence reference = recording.Slice(f0, f1 - f0);
    TWarpOptions options;
    options.Typical = typical;
    options.SkipCost = OpeningSkipShare * typical;
    const std::vector<TWarpRow> rows = WarpSubsequence(line, reference, options);
    if (rows.empty()) return std::numeric_limits<double>::infinity();
    double cost = 0.0;
    for (const TWarpRow& r : rows) cost += double(r.Cost);
    return cost / double(rows.size());
}

}  // namespace

void SplitUnscriptedOpenings(const TQuery& query,
                             const TSequence& recording,
                             const TPauseAnalysis& pauses,
                             std::vector<TWarpedLine>& warped) {
    if (query.Lines.size() != warped.size()) return;
    std::vector<double> costs, tempos;
    std::vector<size_t> found;
    for (size_t i = 0; i < warped.size(); ++i) {
        const TWarpedLine& w = warped[i];
        if (!w.Found || w.SpokenFrames <= 0) continue;
        found.push_back(i);
        costs.push_back(double(w.Cost));
        tempos.push_back(double(SpeechWithin(pauses.Pauses, w.Start, w.Finish)) / double(w.SpokenFrames));
    }
    // Too few lines tell no usual cost or tempo.
    if (found.size() < 3) return;
    const double medianCost = Median(costs);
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
        if (had ? !adjoining : double(w.Cost) <= PoorMatch * medianCost) continue;
        const double excess =
            double(SpeechWithin(pauses.Pauses, w.Start, w.Finish)) - tempo * double(w.SpokenFrames);
        const TQueryLine& q = query.Lines[found[n]];
        const TSequence line = query.Frames.Slice(q.From, q.To - q.From);
        for (const TPause& p : pauses.Pauses) {
            if (p.SpeechEnd <= w.Start || p.Length() < MinOpeningPause) continue;
            if (p.SpeechStart - w.Start > (w.Finish - w.Start) / 2) break;
            if (p.SpeechEnd - w.Start < MinOpening) continue;
            if (excess < OpeningExcess * double(SpeechWithin(pauses.Pauses, w.Start, p.SpeechEnd))) continue;
            if (typical < 0.0) typical = std::max(1e-6, double(TypicalDistance(query.Frames, recording)));
            // From the pause's start, so that the line's leading silence has the pause to match.
            const double rest = LineCostOn(line, recording, p.SpeechEnd, w.Finish, typical);
            if (rest > double(w.Cost)) continue;
            if (!adjoining) before.UnscriptedFrom = w.Start;
            before.UnscriptedTo = p.SpeechEnd;
            w.Start = p.SpeechStart;
            w.Cost = float(rest);
            for (int64_t& at : w.Words) at = std::max(at, w.Start);
            break;
        }
    }
}
