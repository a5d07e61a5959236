#include "Unscripted.h"

#include <algorithm>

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
