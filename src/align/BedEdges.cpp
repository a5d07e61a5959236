#include "BedEdges.h"

#include <algorithm>
#include <cstdlib>

#include "BoundaryParts.h"
#include "Levels.h"
#include "Tonality.h"

using BoundaryParts::SmoothedAt;

namespace {

constexpr int64_t Step = TEnergyTrack::Step;
// The search for a line's clear edge starts this far inside where the warp put the line's edge
// (the warp ends a line a little early: synthesized speech stops more abruptly than a voice).
constexpr int64_t SearchInside = MillisecondsToPositions(150) / Step;
// It ends at a stretch this long without speech clear of the bed. Going back from a start: longer
// than a dip between a line's first sounds, short enough not to reach a note sounding shortly
// before the voice. Going on from an end: longer than the closure before a final "ps" or "ts".
constexpr int64_t StartGap = MillisecondsToPositions(80) / Step;
constexpr int64_t FinishGap = MillisecondsToPositions(200) / Step;
// A clear edge this far outside where the warp put the line's edge is not the line's: the warp
// finds a line's start to within a few tens of ms, its end a little early.
constexpr int64_t StartReach = MillisecondsToPositions(100);
constexpr int64_t FinishReach = MillisecondsToPositions(50);
// The share of a pause's quiet blocks that the bed stays under.
constexpr double BedShare = 0.9;
// A line's speech goes on under the bed, down to this far below its loudest block as at a
// pause, but no longer than this: a voice's last 20-25 dB fade within some 70 ms; it rises out of
// the bed faster, within some 50 ms.
constexpr float TailDb = 45.0f;
constexpr int64_t MaxTail = MillisecondsToPositions(70);
constexpr int64_t MaxHead = MillisecondsToPositions(50);

struct TBed {
    float Db;
    float High;
};

bool ClearOfBed(const TEnergyTrack& track, const TBed& bed, int64_t b, float clearance) {
    return SmoothedAt(track.Db, b) > bed.Db + clearance || SmoothedAt(track.HighDb, b) > bed.High + clearance;
}

// The outermost block clear of the bed by clearance, walking from `from` by dir (+1 or -1) up to
// limit, before a stretch of gap blocks that is not; -1 when there is none.
int64_t ClearEdge(const TEnergyTrack& track,
                  const TBed& bed,
                  float clearance,
                  int64_t gap,
                  int64_t from,
                  int64_t dir,
                  int64_t limit) {
    int64_t outermost = -1;
    for (int64_t b = from, run = 0; b >= 0 && b < track.Blocks() && b * dir <= limit * dir; b += dir) {
        if (ClearOfBed(track, bed, b, clearance)) {
            outermost = b;
            run = 0;
        } else if (++run >= gap && outermost >= 0) {
            break;
        }
    }
    return outermost;
}

// How far a line's speech begins under the bed before it stands clear at block `clear`: its rise
// just after, carried back at the same slope from the clear level down to tailDb below the
// line's loudest block in its first 300 ms. The mirror of HiddenTail.
int64_t HiddenHead(const std::vector<float>& db, float edge, int64_t clear, float tailDb) {
    constexpr float Rise = 10.0f;
    constexpr int64_t SlopeBlocks = 30;
    constexpr int64_t PeakBlocks = 60;
    constexpr double MinSlope = 0.05;
    const auto n = int64_t(db.size());
    const int64_t e = std::min(n, clear + PeakBlocks);
    if (e <= clear) return 0;
    const float peak = *std::max_element(db.begin() + clear, db.begin() + e);
    const double hidden = double(edge) - (double(peak) - double(tailDb));
    if (hidden <= 0.0) return 0;
    int64_t a = clear;
    while (a < clear + SlopeBlocks && a + 1 < e && SmoothedAt(db, a) < edge + Rise) ++a;
    const double slope =
        std::max(MinSlope, double(SmoothedAt(db, a) - edge) / double(std::max<int64_t>(1, a - clear)));
    return int64_t(hidden / slope * double(Step));
}

// A line's end before a pause over a bed goes no later than where the bed sounds alone (TPause::
// BedFrom), with the window's half: the voice's last faint sound may lie that far into the first
// window the bed has alone. Unlike the level, this holds where a note rises just as the line
// ends, or the warp ends the line inside the bed.
void FinishWhereBedIsAlone(const TPause& p, int64_t start, int64_t margin, int64_t& finish) {
    if (p.BedFrom < 0) return;
    const int64_t speechEnd = p.BedFrom + BedAloneHalfWindow;
    if (speechEnd > start) finish = std::min(finish, speechEnd + margin);
}

// Nor does the speech's clear edge end a line before where the bed sounds alone (TPause::BedFrom)
// with the window's half: a voice's soft last sound ("bag", "please") lies under the bed's level
// but breaks its peaks up to there (on nine draws of the music set the speech ended at most 30 ms
// after it), so a level edge earlier than that cut the speech; `before` is the finish before the
// clear edge moved it.
void KeepSpeechBeforeBedIsAlone(const TPause& p, int64_t before, int64_t& finish) {
    if (p.BedFrom < 0) return;
    finish = std::max(finish, std::min(before, p.BedFrom + BedAloneHalfWindow));
}

// Where no clear edge the warp agrees with shows a line's start after a pause over a bed, the
// start goes no earlier than where the bed stops sounding alone after the pause (TPause::BedUntil),
// less the window's half, or than the warp's start where that is earlier. A note's attack just
// before the voice stands over the bed's level, so the pause's edge sits in it, while a window the
// bed has alone holds none of the speech; but a voice's soft first sound (a glide, a "w") may itself
// score as the bed alone, and there the warp, matched on the speech itself, has seen it.
void StartWhereBedStopsAlone(
    const TPause& p, const TWarpedLine& w, int64_t margin, int64_t finish, int64_t& start) {
    if (p.BedUntil < 0) return;
    const int64_t earliest = std::min(BedSpeechFrom(p), w.Start) - margin;
    if (earliest < finish) start = std::max(start, earliest);
}

// Nor does the speech's clear edge start a line later than where the bed stops sounding alone
// after the pause (TPause::BedUntil), with the window's half: a voice's soft first word ("The",
// "Look") lies under the clear level but breaks the bed's peaks, and the clear edge past it, on the
// next word, lies within StartReach of a warp that started late too (on fresh draws of the music
// set starts went 90-440 ms late so; capped, two lines came back and no start moved on draws 1-3).
int64_t ClearStartBeforeBedStopsAlone(const TPause& p, int64_t start, int64_t margin) {
    return p.BedUntil < 0 ? start : std::min(start, BedSpeechBy(p) - margin);
}

// A walk over the sound in the bed's gaps (`heard`, one share per 10 ms step from `origin`) from
// `from`, on (dir 1) or back (dir -1), while it is heard: the last step heard, or -1 for none: not
// heard at `from`, heard for longer than MaxLowVoice or up to the end of the steps marked (how far
// is not known), or ending on sound within 13 dB of the bed's (a chord struck, not a voice's weak
// edge). One walk for both ends of a soft sound, so that they give up alike.
int64_t HeardUntil(const std::vector<float>& heard, int64_t origin, int64_t from, int64_t dir) {
    // The windows at the far end of the walk whose sound tells a voice's weak edge from a chord.
    constexpr int64_t EdgeSteps = 3;
    const int64_t step = MillisecondsToPositions(10);
    const auto n = int64_t(heard.size());
    auto isHeard = [&](int64_t i) { return i >= 0 && i < n && heard[size_t(i)] >= HeardInGaps; };
    const int64_t first = (from - origin + step / 2) / step;
    if (from < origin || !isHeard(first)) return -1;
    int64_t i = first;
    for (; isHeard(i + dir); i += dir)
        if ((dir * (i - first) + 1) * step > MaxLowVoice) return -1;
    if (i == (dir < 0 ? 0 : n - 1)) return -1;
    for (int64_t q = i; q >= 0 && q < n && dir * (i - q) < EdgeSteps; q -= dir)
        if (heard[size_t(q)] >= WeakInGaps) return -1;
    return origin + i * step;
}

// Where a line's soft first sound begins in the bed's gaps (see KeepLowVoiceInGaps): walking
// back from `from` over TPause::LowVoice while the sound there is heard; -1 for none.
int64_t LowVoiceFrom(const TPause& p, int64_t from) {
    return HeardUntil(p.LowVoice, p.LowVoiceFrom, from, -1);
}

// Where a line's soft last sound ends in the bed's gaps (see KeepTailVoiceInGaps): walking on
// from `from` over TPause::TailVoice while the sound there is heard; -1 for none.
int64_t TailVoiceUntil(const TPause& p, int64_t from) {
    return HeardUntil(p.TailVoice, p.TailVoiceFrom, from, 1);
}

}  // namespace

float BedLevel(const std::vector<float>& db, int64_t fromBlock, int64_t toBlock) {
    fromBlock = std::clamp<int64_t>(fromBlock, 0, int64_t(db.size()));
    toBlock = std::clamp<int64_t>(toBlock, fromBlock, int64_t(db.size()));
    return Percentile(std::vector<float>(db.begin() + fromBlock, db.begin() + toBlock), BedShare);
}

void FollowSpeechOverBed(const std::vector<TWarpedLine>& warped,
                         const std::vector<TPause>& pauses,
                         const std::vector<int>& pause,
                         const TEnergyTrack& track,
                         int64_t margin,
                         std::vector<int64_t>& starts,
                         std::vector<int64_t>& finishes) {
    const size_t k = warped.size();
    for (size_t b = 0; b <= k && b < pause.size(); ++b) {
        if (pause[b] < 0) continue;
        const TPause& p = pauses[size_t(pause[b])];
        const int64_t q0 = p.Begin / Step, q1 = std::min(track.Blocks(), p.End / Step);
        if (q1 - q0 < MinBedBlocks || !OverBed(p)) continue;
        const TBed bed{BedLevel(track.Db, q0, q1), BedLevel(track.HighDb, q0, q1)};
        const int64_t finishBefore = b > 0 ? finishes[b - 1] : 0;
        if (b > 0) {
            const TWarpedLine& w = warped[b - 1];
            const int64_t from = std::max(starts[b - 1], w.Finish - SearchInside * Step) / Step;
            const int64_t last =
                ClearEdge(track, bed, FinishClearance, FinishGap, from, 1, p.SpeechEnd / Step);
            const int64_t edge = (last + 1) * Step;
            if (last >= 0 && edge < p.SpeechEnd && edge >= w.Finish - FinishReach) {
                const int64_t tail = std::min(
                    MaxTail, HiddenTail(track.Db, bed.Db + FinishClearance, starts[b - 1], edge, TailDb));
                finishes[b - 1] = std::min(finishes[b - 1], edge + tail + margin);
            }
        }
        if (b > 0) KeepSpeechBeforeBedIsAlone(p, finishBefore, finishes[b - 1]);
        if (b > 0) FinishWhereBedIsAlone(p, starts[b - 1], margin, finishes[b - 1]);
        if (b < k) {
            const TWarpedLine& w = warped[b];
            const int64_t from = std::min(track.Blocks() - 1, (w.Start + SearchInside * Step) / Step);
            const int64_t first =
                ClearEdge(track, bed, StartClearance, StartGap, from, -1, p.SpeechStart / Step);
            const int64_t edge = first * Step;
            const bool agreed = first >= 0 && std::abs(edge - w.Start) <= StartReach;
            if (agreed && edge > p.SpeechStart && edge - margin < finishes[b]) {
                const int64_t head =
                    std::min(MaxHead, HiddenHead(track.Db, bed.Db + StartClearance, first, TailDb));
                starts[b] =
                    std::max(starts[b], ClearStartBeforeBedStopsAlone(p, edge - head - margin, margin));
            } else if (!agreed) {
                StartWhereBedStopsAlone(p, w, margin, finishes[b], starts[b]);
            }
        }
    }
}

void KeepSoftEdgesInRuns(const std::vector<TPause>& pauses,
                         const std::vector<int>& pause,
                         int64_t margin,
                         std::vector<int64_t>& starts,
                         std::vector<int64_t>& finishes) {
    const size_t k = starts.size();
    for (size_t b = 0; b <= k && b < pause.size(); ++b) {
        if (pause[b] < 0) continue;
        const TPause& p = pauses[size_t(pause[b])];
        if (!OverBed(p)) continue;
        if (b > 0 && p.RunAloneFrom >= 0)
            finishes[b - 1] = std::max(finishes[b - 1], p.RunAloneFrom - BedAloneHalfWindow + margin);
        if (b < k && p.RunAloneUntil >= 0)
            starts[b] = std::min(starts[b], p.RunAloneUntil + BedAloneHalfWindow - margin);
    }
}

void KeepLowVoiceInGaps(const std::vector<TPause>& pauses,
                        const std::vector<int>& pause,
                        int64_t margin,
                        std::vector<int64_t>& starts) {
    // From the second line on: the run before the first begins with the recording, where the bed's
    // first notes are struck. A chunk after a fixed segment skips its first line too: the rule was
    // never tuned on a chunk's first line after a fixed segment.
    for (size_t b = 1; b < starts.size() && b < pause.size(); ++b) {
        if (pause[b] < 0) continue;
        const TPause& p = pauses[size_t(pause[b])];
        if (!OverBed(p)) continue;
        const int64_t from = LowVoiceFrom(p, starts[b] + margin);
        if (from >= 0) starts[b] = std::min(starts[b], from);
    }
}

void KeepTailVoiceInGaps(const std::vector<TPause>& pauses,
                         const std::vector<int>& pause,
                         int64_t margin,
                         std::vector<int64_t>& finishes) {
    for (size_t b = 1; b <= finishes.size() && b < pause.size(); ++b) {
        if (pause[b] < 0) continue;
        const TPause& p = pauses[size_t(pause[b])];
        if (!OverBed(p)) continue;
        const int64_t until = TailVoiceUntil(p, finishes[b - 1] - margin);
        if (until >= 0) finishes[b - 1] = std::max(finishes[b - 1], until);
    }
}
