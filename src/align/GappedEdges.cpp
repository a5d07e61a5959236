#include "GappedEdges.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "FaintEdges.h"
#include "Levels.h"

namespace {

// The gap the climb may start after: a stop's closure in running speech lasts 50-100 ms, and a
// lateral or a nasal swells into its vowel within about as long; a faint sound further from the
// loud speech than that is not taken for the line's.
constexpr int64_t GapBlocks = MillisecondsToPositions(60) / TEnergyTrack::Step;
// Each block adds its power over the noise's, less one and less this drift: 0.3 of the noise
// (1.1 dB over it makes the sum climb). Such a sound stands only 1-3 dB over the noise, where the
// quick onsets' drift (2 dB) lets the sum fall; the bars below are measured with the same drift,
// so the noise passes them no more often.
constexpr double Drift = 0.3;
// As for the faint edges (FaintEdges.cpp): at most 400 ms followed, the noise's runs every 4
// blocks in the middle half of each pause, the bar above 95 % of them and three times that (before
// an onset lie a codec's pre-echo and the last line's room, after an end the codec's smear and the
// line's own room, never in the runs; a climb across a gap has no pause's edge to hold it).
constexpr int64_t MaxBlocks = MillisecondsToPositions(400) / TEnergyTrack::Step;
constexpr int64_t RunSpacing = 4;
constexpr double NoiseShare = 0.95;
constexpr double LeastHeight = 1.0;
constexpr double Times = 3.0;
// A tail must reach past the shortest MPEG audio frame (1152 samples at 44.1 kHz), over which a
// codec smears an ending, as a voiced tail must (FaintVoicedTail).
constexpr int64_t LeastTailBlocks = MillisecondsToPositions(25) / TEnergyTrack::Step;
// The sound itself, the climb from its lowest point to its peak, must last 15 ms: a mouth click,
// a lip smack or a codec's glitch lasts a block or two, the soft sounds followed here 50-100 ms.
constexpr int64_t LeastSoundBlocks = MillisecondsToPositions(15) / TEnergyTrack::Step;

// Page's sum back from `from` (an index into power, the blocks' power over the noise's) for at most
// steps blocks; its peak, the blocks up to it (at), the blocks of the rise to it from the sum's
// lowest point before it (rise) and whether it then fell `height` below the peak.
double ClimbBack(const std::vector<double>& power,
                 int64_t from,
                 int64_t steps,
                 double height,
                 int64_t& at,
                 int64_t& rise,
                 bool& fell) {
    double sum = 0.0, peak = 0.0, low = 0.0;
    int64_t lowAt = 0;
    at = rise = 0;
    fell = false;
    for (int64_t s = 0; s < steps && from - s >= 0 && from - s < int64_t(power.size()); ++s) {
        sum += power[size_t(from - s)] - 1.0 - Drift;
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

// The power of blocks b0 .. b1 of the track over the noise's level (dB); backwards: the last
// block first.
std::vector<double> PowerOver(
    const TEnergyTrack& track, double levelDb, int64_t b0, int64_t b1, bool backwards) {
    std::vector<double> power;
    for (int64_t b = std::max<int64_t>(0, b0); b < std::min(track.Blocks(), b1); ++b)
        power.push_back(std::pow(10.0, (double(track.Db[size_t(b)]) - levelDb) / 10.0));
    if (backwards) std::reverse(power.begin(), power.end());
    return power;
}

// The highest climbs of the runs back from every RunSpacing-th block of power (from its last
// block on), each from its block or from up to GapBlocks before it.
void GapPeaks(const std::vector<double>& power, std::vector<float>& peaks) {
    const double never = std::numeric_limits<double>::infinity();
    const auto n = int64_t(power.size());
    for (int64_t s = 0; s < n; s += RunSpacing) {
        double best = 0.0;
        for (int64_t g = 0; g <= GapBlocks && s + g < n; ++g) {
            int64_t at, rise;
            bool fell;
            best = std::max(
                best, ClimbBack(power, n - 1 - s - g, std::min(MaxBlocks, n - s - g), never, at, rise, fell));
        }
        peaks.push_back(float(best));
    }
}

// How far back from the last block of power a climb from it or from up to GapBlocks before it
// tops the height with a sound of LeastSoundBlocks and falls back, blocks; 0 when none does.
int64_t ReachAcrossGap(const std::vector<double>& power, double height) {
    const auto n = int64_t(power.size());
    int64_t reach = 0;
    for (int64_t g = 0; g <= GapBlocks && g < n; ++g) {
        int64_t at, rise;
        bool fell;
        const double peak = ClimbBack(power, n - 1 - g, n - g, height, at, rise, fell);
        if (peak > height && fell && rise >= LeastSoundBlocks) reach = std::max(reach, g + at);
    }
    return reach;
}

float Bar(const std::vector<float>& peaks) {
    return float(Times * std::max(LeastHeight, double(Percentile(peaks, NoiseShare))));
}

}  // namespace

std::vector<TGapNoise> MeasureGapNoise(const TEnergyTrack& track, const std::vector<TPause>& pauses) {
    std::vector<TGapNoise> out(pauses.size());
    std::vector<float> starts, ends;
    for (size_t i = 0; i < pauses.size(); ++i) {
        const double db = PauseNoiseLevel(track, pauses[i]);
        if (std::isnan(db)) continue;
        out[i].Valid = true;
        out[i].Level = float(db);
        // The middle half of the pause's quiet, away from its speech, as the faint edges take it.
        const int64_t b0 = (pauses[i].SpeechEnd + TEnergyTrack::Step - 1) / TEnergyTrack::Step;
        const int64_t b1 = std::max(b0, pauses[i].SpeechStart / TEnergyTrack::Step);
        const int64_t lo = b0 + (b1 - b0) / 4, hi = b1 - (b1 - b0) / 4;
        GapPeaks(PowerOver(track, db, lo, hi, false), starts);
        GapPeaks(PowerOver(track, db, lo, hi, true), ends);
    }
    if (starts.empty()) return std::vector<TGapNoise>(pauses.size());
    const float startHeight = Bar(starts), endHeight = Bar(ends);
    for (TGapNoise& g : out) {
        g.StartHeight = startHeight;
        g.EndHeight = endHeight;
    }
    return out;
}

int64_t GappedOnset(const TEnergyTrack& track, const TPause& p, const TGapNoise& noise, int64_t limit) {
    if (!noise.Valid || limit <= 0) return 0;
    const int64_t steps = std::min(MaxBlocks, limit / TEnergyTrack::Step);
    const int64_t from = p.SpeechStart / TEnergyTrack::Step;
    // The blocks before the pause's edge, the nearest last.
    const std::vector<double> power = PowerOver(track, double(noise.Level), from - steps, from, false);
    return std::min(ReachAcrossGap(power, double(noise.StartHeight)) * TEnergyTrack::Step, limit);
}

int64_t GappedTail(const TEnergyTrack& track, const TPause& p, const TGapNoise& noise, int64_t limit) {
    if (!noise.Valid || limit <= 0) return 0;
    const int64_t steps = std::min(MaxBlocks, limit / TEnergyTrack::Step);
    const int64_t from = p.SpeechEnd / TEnergyTrack::Step;
    // The blocks after the pause's edge, the nearest last.
    const std::vector<double> power = PowerOver(track, double(noise.Level), from, from + steps, true);
    const int64_t reach = ReachAcrossGap(power, double(noise.EndHeight));
    return reach >= LeastTailBlocks ? std::min(reach * TEnergyTrack::Step, limit) : 0;
}
