#include "FaintEdges.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Levels.h"

namespace {

// The noise level of a pause is the median of its windows of 80 ms (steady noise varies by about
// a decibel over one); a pause is measured when it holds three windows side by side, so that the
// faint parts of its speech edges cover less than half of it.
constexpr int64_t WindowBlocks = MillisecondsToPositions(80) / TEnergyTrack::Step;
constexpr int64_t MeasuredWindows = 3;
// Page's cumulative sum: each block adds its power over the noise's, less one and less a drift.
// After an end the drift is a fifth of the noise (speech 0.8 dB over it makes the sum climb): a
// voice fades out slowly. Before a start it is 0.6 (2 dB): a voice sets in quickly.
constexpr double EndDrift = 0.2;
constexpr double StartDrift = 0.6;
// Faint speech is followed at most 400 ms.
constexpr int64_t MaxBlocks = MillisecondsToPositions(400) / TEnergyTrack::Step;
// A tail shorter than this is not followed: an audio codec smears an ending over about one of its
// frames (an MPEG audio frame lasts 26-72 ms at the rates narrations are encoded at), and a short
// fade is the margin's and the hidden tail's (ExtendTails). A voice's murmur after a final stop
// consonant's release lasts 100 ms and more.
constexpr int64_t LeastTailBlocks = MillisecondsToPositions(80) / TEnergyTrack::Step;
// The climb that speech must reach: more than the noise alone reaches in this share of the runs
// started inside the pauses, and at least LeastHeight (digital silence never climbs). Before a
// start three times that: what lies there besides the noise, the codec's pre-echo of the onset
// and the last line's room, never shows in the runs inside the pauses.
constexpr double NoiseShare = 0.95;
constexpr double LeastHeight = 1.0;
constexpr double StartTimes = 3.0;
// The noise runs start every this many blocks in the middle half of a pause.
constexpr int64_t RunSpacing = 4;
// A codec's pre-echo spreads an onset back over at most one audio frame (26-72 ms), as its smear
// does an ending: an onset that rises for longer (a breathy "W", an "h") needs only the bar a tail
// needs.
constexpr int64_t LeastSlowOnsetBlocks = LeastTailBlocks;

double PowerAt(const TEnergyTrack& track, int64_t b) {
    return std::pow(10.0, double(track.Db[size_t(b)]) / 10.0);
}

// The blocks of the pause's quiet, b0 .. b1.
void PauseBlocks(const TEnergyTrack& track, const TPause& p, int64_t& b0, int64_t& b1) {
    const int64_t n = track.Blocks();
    b0 = std::clamp<int64_t>((p.SpeechEnd + TEnergyTrack::Step - 1) / TEnergyTrack::Step, 0, n);
    b1 = std::clamp<int64_t>(p.SpeechStart / TEnergyTrack::Step, b0, n);
}

// The median of the mean power of the pause's windows, dB; NaN when the pause is too short.
double PauseLevel(const TEnergyTrack& track, const TPause& p) {
    int64_t b0, b1;
    PauseBlocks(track, p, b0, b1);
    if (b1 - b0 < MeasuredWindows * WindowBlocks) return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> sums;
    double sum = 0.0;
    for (int64_t b = b0; b < b1; ++b) {
        sum += PowerAt(track, b);
        if (b >= b0 + WindowBlocks) sum -= PowerAt(track, b - WindowBlocks);
        if (b + 1 >= b0 + WindowBlocks) sums.push_back(sum);
    }
    std::nth_element(sums.begin(), sums.begin() + std::ptrdiff_t(sums.size() / 2), sums.end());
    return 10.0 * std::log10(std::max(1e-12, sums[sums.size() / 2] / double(WindowBlocks)));
}

// The power of blocks First .. First + Power.size() - 1 of a track (PowerAt), worked out once for
// the many climbs over them.
struct TPowers {
    int64_t First = 0;
    std::vector<double> Power;
};

// Blocks b0 .. b1 - 1 of the track, as far as it holds them.
TPowers Powers(const TEnergyTrack& track, int64_t b0, int64_t b1) {
    TPowers out;
    out.First = std::clamp<int64_t>(b0, 0, track.Blocks());
    for (int64_t b = out.First; b < std::min(b1, track.Blocks()); ++b) out.Power.push_back(PowerAt(track, b));
    return out;
}

// The climb from block `from` on, forward (dir 1, after an end) or back (dir -1, before a start),
// for at most steps blocks, over the noise's power `level`, less one and the drift each block: it
// rises while speech lies above the noise and falls in noise. Returns its peak; at: the blocks up
// to the peak; rise: the blocks of the rise to it from the sum's lowest point before it; fell:
// whether it then fell `height` below the peak (where it stops).
double Climb(const TPowers& powers,
             double level,
             int64_t from,
             int dir,
             int64_t steps,
             double height,
             double drift,
             int64_t& at,
             int64_t& rise,
             bool& fell) {
    const int64_t n = int64_t(powers.Power.size());
    double sum = 0.0, peak = 0.0, low = 0.0;
    int64_t lowAt = 0;
    at = rise = 0;
    fell = false;
    for (int64_t s = 0; s < steps; ++s) {
        const int64_t b = from + dir * s - powers.First;
        if (b < 0 || b >= n) break;
        sum += powers.Power[size_t(b)] / level - 1.0 - drift;
        if (sum > peak) {
            peak = sum;
            at = s + 1;
            rise = at - lowAt;
        } else if (sum < peak - height) {
            fell = true;
            break;
        }
        if (sum < low) {
            low = sum;
            lowAt = s + 1;
        }
    }
    return peak;
}

// How far the climb from the pause's edge, or from up to rule.Gap blocks into the pause, reaches,
// positions, when it tops the height with a rise of rule.LeastRise blocks and falls back within
// the limit (rule.FallInPause: within the longer of the limit and the pause, its peak within the
// limit; rule.UpToLimit: a peak past the limit reaches the limit), reaching at least rule.LeastBlocks; 0
// otherwise.
int64_t Reach(const TEnergyTrack& track,
              const TPause& p,
              const TFaintNoise& noise,
              int dir,
              double height,
              int64_t limit,
              const TReachRule& rule) {
    if (!noise.Valid || limit <= 0) return 0;
    const double level = std::pow(10.0, double(noise.Level) / 10.0);
    const int64_t from = dir > 0 ? p.SpeechEnd / TEnergyTrack::Step : p.SpeechStart / TEnergyTrack::Step - 1;
    const int64_t reachable = std::min(MaxBlocks, limit / TEnergyTrack::Step);
    const int64_t steps =
        rule.FallInPause ? std::min(MaxBlocks, std::max(limit, p.Length()) / TEnergyTrack::Step) : reachable;
    const TPowers powers =
        dir > 0 ? Powers(track, from, from + steps) : Powers(track, from + 1 - steps, from + 1);
    int64_t reach = 0;
    for (int64_t g = 0; g <= rule.Gap && g < reachable; ++g) {
        int64_t at, rise;
        bool fell;
        const double peak =
            Climb(powers, level, from + dir * g, dir, steps - g, height, rule.Drift, at, rise, fell);
        if (peak <= height || !fell || rise < rule.LeastRise) continue;
        if (g + at <= reachable)
            reach = std::max(reach, g + at);
        else if (rule.UpToLimit)
            reach = std::max(reach, reachable);
    }
    if (reach == 0 || reach < rule.LeastBlocks) return 0;
    return std::min(reach * TEnergyTrack::Step, limit);
}

// The highest climb with the drift from block `from` on, or from up to gap blocks on, each for at
// most MaxBlocks and within the room blocks from `from`.
double HighestClimb(
    const TPowers& powers, double level, int64_t from, int dir, int64_t room, double drift, int64_t gap) {
    const double never = std::numeric_limits<double>::infinity();
    double best = 0.0;
    for (int64_t g = 0; g <= gap && g < room; ++g) {
        int64_t at, rise;
        bool fell;
        best = std::max(best, Climb(powers, level, from + dir * g, dir, std::min(MaxBlocks, room - g), never,
                                    drift, at, rise, fell));
    }
    return best;
}

// The heights the noise alone reaches in the middle half of every measured pause, away from its
// speech: one per pause (its level) and the runs both ways, their 95th percentile (at least
// LeastHeight), times endTimes and startTimes.
std::vector<TFaintNoise> MeasureNoise(const TEnergyTrack& track,
                                      const std::vector<TPause>& pauses,
                                      double endDrift,
                                      double startDrift,
                                      int64_t endGap,
                                      int64_t startGap,
                                      double endTimes) {
    std::vector<TFaintNoise> out(pauses.size());
    std::vector<float> ends, starts;
    for (size_t i = 0; i < pauses.size(); ++i) {
        const double db = PauseLevel(track, pauses[i]);
        if (std::isnan(db)) continue;
        out[i].Valid = true;
        out[i].Level = float(db);
        const double level = std::pow(10.0, db / 10.0);
        int64_t b0, b1;
        PauseBlocks(track, pauses[i], b0, b1);
        const int64_t lo = b0 + (b1 - b0) / 4, hi = b1 - (b1 - b0) / 4;
        const TPowers powers = Powers(track, lo, hi);
        for (int64_t s = 0; lo + s < hi; s += RunSpacing) {
            ends.push_back(float(HighestClimb(powers, level, lo + s, 1, hi - lo - s, endDrift, endGap)));
            starts.push_back(
                float(HighestClimb(powers, level, hi - 1 - s, -1, hi - lo - s, startDrift, startGap)));
        }
    }
    if (ends.empty()) return std::vector<TFaintNoise>(pauses.size());
    const auto endHeight = float(endTimes * std::max(LeastHeight, double(Percentile(ends, NoiseShare))));
    const auto startHeight =
        float(StartTimes * std::max(LeastHeight, double(Percentile(starts, NoiseShare))));
    for (TFaintNoise& n : out) {
        n.EndHeight = endHeight;
        n.StartHeight = startHeight;
    }
    return out;
}

}  // namespace

std::vector<TFaintNoise> MeasureFaintNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses) {
    return MeasureNoise(track, pauses, EndDrift, StartDrift, 0, 0, 1.0);
}

std::vector<TFaintNoise> MeasureFaintNoise(const TEnergyTrack& track,
                                           const std::vector<TPause>& pauses,
                                           double drift,
                                           int64_t endGap,
                                           int64_t startGap) {
    return MeasureNoise(track, pauses, drift, drift, endGap, startGap, StartTimes);
}

int64_t FaintReach(const TEnergyTrack& track,
                   const TPause& p,
                   const TFaintNoise& noise,
                   int dir,
                   int64_t limit,
                   const TReachRule& rule) {
    const double height = double(dir > 0 ? noise.EndHeight : noise.StartHeight);
    return Reach(track, p, noise, dir, height, limit, rule);
}

double PauseNoiseLevel(const TEnergyTrack& track, const TPause& p) { return PauseLevel(track, p); }

int64_t FaintTail(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit) {
    return Reach(track, p, noise, 1, double(noise.EndHeight), limit,
                 {.Drift = EndDrift, .LeastBlocks = LeastTailBlocks});
}

int64_t FaintOnset(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit) {
    return Reach(track, p, noise, -1, double(noise.StartHeight), limit, {.Drift = StartDrift});
}

int64_t FaintVoicedTail(const TEnergyTrack& voice, const TPause& p, const TFaintNoise& noise, int64_t limit) {
    // Not from LeastTailBlocks on as in the whole band: the voice band's noise lies 4-10 dB lower
    // (under pink and white noise), so a voiced tail shows there for its last 25-80 ms, which the
    // whole band hides; and a finish that a codec's smear carries on into the pause stays within
    // half of it (the limit), where one that stops at the edge cuts the line's voice. 25 ms is the
    // shortest MPEG audio frame (1152 samples at 44.1 kHz): no shorter climb is followed.
    constexpr int64_t LeastBlocks = MillisecondsToPositions(25) / TEnergyTrack::Step;
    return Reach(voice, p, noise, 1, double(noise.EndHeight), limit,
                 {.Drift = EndDrift, .LeastBlocks = LeastBlocks});
}

int64_t FaintSlowOnset(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit) {
    if (!noise.Valid || limit <= 0) return 0;
    const double level = std::pow(10.0, double(noise.Level) / 10.0);
    int64_t at, rise;
    bool fell;
    // Followed as far as FaintOnset follows it, so that a slow onset ends where a quick one would.
    const int64_t from = p.SpeechStart / TEnergyTrack::Step - 1;
    const int64_t steps = std::min(MaxBlocks, limit / TEnergyTrack::Step);
    const double peak = Climb(Powers(track, from + 1 - steps, from + 1), level, from, -1, steps,
                              double(noise.StartHeight), StartDrift, at, rise, fell);
    if (peak <= double(noise.StartHeight) / StartTimes || !fell || at < LeastSlowOnsetBlocks) return 0;
    return std::min(at * TEnergyTrack::Step, limit);
}

std::vector<TFaintNoise> MeasureSlowOnsetNoise(const TEnergyTrack& voice, const std::vector<TPause>& pauses) {
    return MeasureNoise(voice, pauses, EndDrift, EndDrift, 0, 0, StartTimes);
}

int64_t FaintVoicedSlowOnset(const TEnergyTrack& voice,
                             const TPause& p,
                             const TFaintNoise& noise,
                             int64_t limit) {
    // The quick onset's drift (2 dB) lets the sum of such a sound fall back at its dips and stop
    // short of its first blocks; the lower drift lets the noise climb higher too, which the bar,
    // measured at that drift, holds, and so does the rise's length: the noise's own climbs and a
    // codec's pre-echo rise for less than an audio frame (LeastSlowOnsetBlocks).
    return Reach(voice, p, noise, -1, double(noise.StartHeight), limit,
                 {.Drift = EndDrift, .LeastRise = LeastSlowOnsetBlocks, .LeastBlocks = LeastSlowOnsetBlocks});
}
