#include "GappedOnsets.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "FaintEdges.h"
#include "Levels.h"

namespace {

// The gap the climb may start after: a stop's closure in running speech lasts 50-100 ms, and a
// lateral or a nasal swells into its vowel within about as long; a faint sound further from the
// onset than that is not taken for the line's.
constexpr int64_t GapBlocks = MillisecondsToPositions(60) / TEnergyTrack::Step;
// Each block adds its power over the noise's, less one and less this drift: 0.3 of the noise
// (1.1 dB over it makes the sum climb). Such a first sound stands only 1-3 dB over the noise, where
// the quick onsets' drift (2 dB) lets the sum fall; the bar below is measured with the same drift,
// so the noise passes it no more often.
constexpr double Drift = 0.3;
// As for the faint onsets (FaintEdges.cpp): at most 400 ms followed, the noise's runs every 4
// blocks in the middle half of each pause, the bar above 95 % of them and three times that (a
// codec's pre-echo and the last line's room lie before an onset, never in the runs).
constexpr int64_t MaxBlocks = MillisecondsToPositions(400) / TEnergyTrack::Step;
constexpr int64_t RunSpacing = 4;
constexpr double NoiseShare = 0.95;
constexpr double LeastHeight = 1.0;
constexpr double StartTimes = 3.0;

// Page's sum back from `from` (an index into power, the blocks' power over the noise's) for at most
// steps blocks; its peak, the blocks up to it (at) and whether it then fell `height` below the peak.
double ClimbBack(
    const std::vector<double>& power, int64_t from, int64_t steps, double height, int64_t& at, bool& fell) {
    double sum = 0.0, peak = 0.0;
    at = 0;
    fell = false;
    for (int64_t s = 0; s < steps && from - s >= 0 && from - s < int64_t(power.size()); ++s) {
        sum += power[size_t(from - s)] - 1.0 - Drift;
        if (sum > peak) {
            peak = sum;
            at = s + 1;
        } else if (sum < peak - height) {
            fell = true;
            break;
        }
    }
    return peak;
}

// The power of blocks b0 .. b1 of the track over the noise's level (dB).
std::vector<double> PowerOver(const TEnergyTrack& track, double levelDb, int64_t b0, int64_t b1) {
    std::vector<double> power;
    for (int64_t b = std::max<int64_t>(0, b0); b < std::min(track.Blocks(), b1); ++b)
        power.push_back(std::pow(10.0, (double(track.Db[size_t(b)]) - levelDb) / 10.0));
    return power;
}

}  // namespace

std::vector<TGapNoise> MeasureGapNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses) {
    std::vector<TGapNoise> out(pauses.size());
    std::vector<float> peaks;
    const double never = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < pauses.size(); ++i) {
        const double db = PauseNoiseLevel(track, pauses[i]);
        if (std::isnan(db)) continue;
        out[i].Valid = true;
        out[i].Level = float(db);
        // The middle half of the pause's quiet, away from its speech, as the faint edges take it.
        const int64_t b0 = (pauses[i].SpeechEnd + TEnergyTrack::Step - 1) / TEnergyTrack::Step;
        const int64_t b1 = std::max(b0, pauses[i].SpeechStart / TEnergyTrack::Step);
        const std::vector<double> power = PowerOver(track, db, b0 + (b1 - b0) / 4, b1 - (b1 - b0) / 4);
        const auto n = int64_t(power.size());
        for (int64_t s = 0; s < n; s += RunSpacing) {
            // The highest climb from the run's block or from up to GapBlocks before it.
            double best = 0.0;
            for (int64_t g = 0; g <= GapBlocks && s + g < n; ++g) {
                int64_t at;
                bool fell;
                best = std::max(
                    best, ClimbBack(power, n - 1 - s - g, std::min(MaxBlocks, n - s - g), never, at, fell));
            }
            peaks.push_back(float(best));
        }
    }
    if (peaks.empty()) return std::vector<TGapNoise>(pauses.size());
    const auto height = float(StartTimes * std::max(LeastHeight, double(Percentile(peaks, NoiseShare))));
    for (TGapNoise& g : out) g.Height = height;
    return out;
}

int64_t GappedOnset(const TEnergyTrack& track, const TPause& p, const TGapNoise& noise, int64_t limit) {
    if (!noise.Valid || limit <= 0) return 0;
    const int64_t steps = std::min(MaxBlocks, limit / TEnergyTrack::Step);
    const int64_t from = p.SpeechStart / TEnergyTrack::Step;
    // The blocks before the pause's edge, the nearest last.
    const std::vector<double> power = PowerOver(track, double(noise.Level), from - steps, from);
    const auto n = int64_t(power.size());
    int64_t reach = 0;
    for (int64_t g = 0; g <= GapBlocks && g < n; ++g) {
        int64_t at;
        bool fell;
        const double peak = ClimbBack(power, n - 1 - g, n - g, double(noise.Height), at, fell);
        if (peak > double(noise.Height) && fell) reach = std::max(reach, g + at);
    }
    return std::min(reach * TEnergyTrack::Step, limit);
}
