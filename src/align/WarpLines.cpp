#include <algorithm>

#include "Features.h"
#include "Warp.h"

// The warp of a stretch's lines onto its recording: which lines it found, where, and the speech
// it left to no line; the frame-level warp itself is in Warp.cpp.

namespace {

// Skipping a recording frame that no line speaks costs this share of matching unrelated frames:
// less than matching unrelated speech, more than matching the right one.
constexpr double SkipCostShare = 0.75;
// Leaving out a line of the query costs this share of matching unrelated frames, per frame of it:
// less than passing over a frame (SkipCostShare), because a line shifted onto speech that is not
// its own costs only about a sixth of an unrelated match more per frame than on its own speech,
// so a dearer skip makes a line not read beside speech that no line holds pull the lines between
// them onto the wrong speech; half still keeps every line that its speech matches.
constexpr double LineSkipShare = 0.5;
// ... except a line poorly matched in fast speech under noise, whose neighbour then takes its
// speech too: then the chunk is warped again with this dearer skip.
constexpr double SwallowedLineSkipShare = 0.75;
// A left-out line was spoken when its found neighbours and the recording between them hold this
// share of its length at the chunk's usual tempo beyond their own (a line not read leaves a pause).
constexpr double SwallowedShare = 0.6;
// Frames passed over between two lines that make speech no line holds, rather than a pause's
// noise: 0.5 s.
constexpr int64_t MinUnscripted = 50;

// Frames passed over between a found line and the next found one, when they add up to speech of
// at least MinUnscripted: speech that no line holds.
template <typename TPosition>
void MarkUnscripted(const TQuery& query,
                    const std::vector<TWarpRow>& rows,
                    const TPosition& position,
                    std::vector<TWarpedLine>& warped) {
    for (size_t i = 0; i < warped.size(); ++i) {
        if (!warped[i].Found) continue;
        size_t next = i + 1;
        while (next < warped.size() && !warped[next].Found) ++next;
        const int64_t to = next < warped.size() ? query.Lines[next].From : query.Frames.Count;
        int64_t first = -1, last = -1, passed = 0;
        for (int64_t r = query.Lines[i].To; r < to; ++r) {
            const TWarpRow& row = rows[size_t(r)];
            if (row.Skipped || row.PassedFirst < 0) continue;
            if (first < 0) first = row.PassedFirst;
            last = row.PassedLast;
            passed += row.PassedLast - row.PassedFirst + 1;
        }
        // Passed frames after the last line are the outro: the stretch's end takes care of them.
        if (next == warped.size() || passed < MinUnscripted) continue;
        warped[i].UnscriptedFrom = position(first);
        warped[i].UnscriptedTo = position(last + 1);
    }
}

// A run of left-out lines at the stretch's end has no found line after it: the found line
// before it alone holds their speech when it takes their share beyond its usual length.
bool EndSwallowed(const TWarpedLine& a, double usual, double spoken) {
    const double room = double(a.Finish - a.Start) - usual * double(a.SpokenFrames);
    return room > SwallowedShare * usual * spoken;
}

}  // namespace

bool LeftOutLineSwallowed(const std::vector<TWarpedLine>& warped) {
    auto stretch = [](const TWarpedLine& w) {
        return double(w.Finish - w.Start) / double(std::max<int64_t>(1, w.SpokenFrames));
    };
    std::vector<double> stretches;
    for (const TWarpedLine& w : warped)
        if (w.Found) stretches.push_back(stretch(w));
    if (stretches.size() < 2 || stretches.size() == warped.size()) return false;
    std::nth_element(stretches.begin(), stretches.begin() + std::ptrdiff_t(stretches.size() / 2),
                     stretches.end());
    const double usual = stretches[stretches.size() / 2];
    // Each run of left-out lines between two found ones: what the two found lines take beyond
    // their usual length, and the recording between them, against the left-out lines' own length;
    // a run at the end (one line or more) against what the line before it takes (EndSwallowed).
    for (size_t i = 1; i < warped.size(); ++i) {
        if (warped[i].Found || !warped[i - 1].Found) continue;
        size_t next = i;
        double spoken = 0.0;
        while (next < warped.size() && !warped[next].Found) spoken += double(warped[next++].SpokenFrames);
        if (next == warped.size()) return EndSwallowed(warped[i - 1], usual, spoken);
        const TWarpedLine& a = warped[i - 1];
        const TWarpedLine& b = warped[next];
        const double room = double(b.Finish - a.Start) - usual * double(a.SpokenFrames + b.SpokenFrames);
        if (room > SwallowedShare * usual * spoken) return true;
    }
    return false;
}

namespace {

std::vector<TWarpedLine> WarpLinesAtSkipCost(const TQuery& query,
                                             const TSequence& recording,
                                             int64_t begin,
                                             int64_t end,
                                             int threads,
                                             double lineSkipShare,
                                             double& typical,
                                             const std::atomic<bool>* cancel) {
    const int64_t f0 = TFeatures::FrameAt(begin);
    const int64_t f1 = std::min(recording.Count, TFeatures::FramesCovering(end));
    if (f1 - f0 < 4) return {};
    const TSequence reference = recording.Slice(f0, f1 - f0);
    TWarpOptions options;
    options.Threads = threads;
    // Measured once: the warp itself and a second warp of the same stretch need it too.
    if (typical <= 0.0) typical = TypicalDistance(query.Frames, reference);
    options.Typical = std::max(1e-6, typical);
    options.SkipCost = SkipCostShare * typical;
    options.Lines = query.Lines;
    options.LineSkipCost = lineSkipShare * options.SkipCost / SkipCostShare;
    const std::vector<TWarpRow> rows = WarpSubsequence(query.Frames, reference, options, cancel);
    if (rows.empty()) return {};

    auto position = [&](int64_t frame) {
        return std::clamp(TFeatures::FirstPosition(f0 + frame), begin, end);
    };
    std::vector<TWarpedLine> warped(query.Lines.size());
    for (size_t i = 0; i < warped.size(); ++i) {
        const int64_t a = query.Lines[i].From,
                      b = std::min<int64_t>(query.Lines[i].To, query.Frames.Count) - 1;
        warped[i].Start = position(rows[size_t(a)].First);
        warped[i].Finish = position(rows[size_t(b)].Last + 1);
        double cost = 0.0;
        for (int64_t r = a; r <= b; ++r) cost += rows[size_t(r)].Cost;
        warped[i].Cost = float(cost / double(b - a + 1));
        warped[i].SpokenFrames = query.Lines[i].To - query.Lines[i].From;
        warped[i].Found = !rows[size_t(a)].Skipped;
        if (!warped[i].Found) {
            warped[i].Finish = warped[i].Start;
            continue;
        }
        for (int64_t w : query.Lines[i].Words) {
            const int64_t at = std::clamp(position(rows[size_t(w)].First), warped[i].Start, warped[i].Finish);
            if (warped[i].Words.empty() || at >= warped[i].Words.back()) warped[i].Words.push_back(at);
        }
    }
    MarkUnscripted(query, rows, position, warped);
    return warped;
}

}  // namespace

std::vector<TWarpedLine> WarpLines(const TQuery& query,
                                   const TSequence& recording,
                                   int64_t begin,
                                   int64_t end,
                                   int threads,
                                   const std::atomic<bool>* cancel) {
    double typical = 0.0;
    std::vector<TWarpedLine> warped =
        WarpLinesAtSkipCost(query, recording, begin, end, threads, LineSkipShare, typical, cancel);
    if (LeftOutLineSwallowed(warped))
        warped = WarpLinesAtSkipCost(query, recording, begin, end, threads, SwallowedLineSkipShare, typical,
                                     cancel);
    return warped;
}

std::vector<TWarpedLine> WarpSpokenLines(const TQuery& query,
                                         const TSequence& recording,
                                         int64_t begin,
                                         int64_t end,
                                         int threads,
                                         const std::atomic<bool>* cancel) {
    double typical = 0.0;
    return WarpLinesAtSkipCost(query, recording, begin, end, threads, SwallowedLineSkipShare, typical,
                               cancel);
}