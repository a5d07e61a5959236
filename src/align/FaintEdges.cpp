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
// Page's cumulative sum: each block adds its power over the noise's, less one and less the drift,
// a fifth of the noise: speech 0.8 dB over the noise makes it climb, noise alone makes it fall.
constexpr double Drift = 0.2;
// A faint tail is followed at most 400 ms.
constexpr int64_t MaxBlocks = MillisecondsToPositions(400) / TEnergyTrack::Step;
// A tail shorter than this is not followed: an audio codec smears an ending over about one of its
// frames (1152 samples of MPEG audio last 144 ms at 8 kHz), and a short fade is the margin's and
// the hidden tail's (ExtendTails).
constexpr int64_t LeastBlocks = MillisecondsToPositions(150) / TEnergyTrack::Step;
// The climb that speech must reach: more than the noise alone reaches in this share of the runs
// started inside the pauses, and at least LeastHeight (digital silence never climbs).
constexpr double NoiseShare = 0.95;
constexpr double LeastHeight = 1.0;
// The noise runs start every this many blocks in the middle half of a pause.
constexpr int64_t RunSpacing = 4;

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

// The climb from block `from` on for at most steps blocks, over the noise's power `level`: it
// rises while speech lies above the noise and falls in noise. Returns its peak; at: the blocks up
// to the peak; fell: whether it then fell `height` below the peak (where it stops).
double Climb(const TEnergyTrack& track,
             double level,
             int64_t from,
             int64_t steps,
             double height,
             int64_t& at,
             bool& fell) {
    const int64_t n = track.Blocks();
    double sum = 0.0, peak = 0.0;
    at = 0;
    fell = false;
    for (int64_t b = from; b < std::min(n, from + steps); ++b) {
        sum += PowerAt(track, b) / level - 1.0 - Drift;
        if (sum > peak) {
            peak = sum;
            at = b - from + 1;
        } else if (sum < peak - height) {
            fell = true;
            break;
        }
    }
    return peak;
}

}  // namespace

std::vector<TFaintNoise> MeasureFaintNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses) {
    std::vector<TFaintNoise> out(pauses.size());
    // Runs inside the middle half of every measured pause, away from its speech.
    std::vector<float> peaks;
    for (size_t i = 0; i < pauses.size(); ++i) {
        const double db = PauseLevel(track, pauses[i]);
        if (std::isnan(db)) continue;
        out[i].Valid = true;
        out[i].Level = float(db);
        const double level = std::pow(10.0, db / 10.0);
        int64_t b0, b1;
        PauseBlocks(track, pauses[i], b0, b1);
        const int64_t lo = b0 + (b1 - b0) / 4, hi = b1 - (b1 - b0) / 4;
        for (int64_t b = lo; b < hi; b += RunSpacing) {
            int64_t at;
            bool fell;
            peaks.push_back(float(Climb(track, level, b, std::min(MaxBlocks, hi - b),
                                        std::numeric_limits<double>::infinity(), at, fell)));
        }
    }
    if (peaks.empty()) return std::vector<TFaintNoise>(pauses.size());
    const auto height = float(std::max(LeastHeight, double(Percentile(peaks, NoiseShare))));
    for (TFaintNoise& n : out) n.Height = height;
    return out;
}

int64_t FaintTail(const TEnergyTrack& track, const TPause& p, const TFaintNoise& noise, int64_t limit) {
    if (!noise.Valid || limit <= 0) return 0;
    const double level = std::pow(10.0, double(noise.Level) / 10.0);
    const int64_t steps = std::min(MaxBlocks, limit / TEnergyTrack::Step);
    int64_t at;
    bool fell;
    const double peak =
        Climb(track, level, p.SpeechEnd / TEnergyTrack::Step, steps, double(noise.Height), at, fell);
    if (peak <= double(noise.Height) || !fell || at < LeastBlocks) return 0;
    return std::min(at * TEnergyTrack::Step, limit);
}
