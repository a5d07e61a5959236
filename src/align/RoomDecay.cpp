#include "RoomDecay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "BoundaryParts.h"
#include "FailureResult.h"
#include "Levels.h"
#include "Pauses.h"

namespace {

// Five octaves over the voice's formants and its fricatives; each decays at the room's own rate
// there (the highest fastest: 0.23-0.37 dB a block in the rooms measured, the others 0.17-0.21).
constexpr double BandEdges[] = {150.0, 300.0, 600.0, 1200.0, 2400.0, 4800.0};
constexpr size_t BandCount = std::size(BandEdges) - 1;

// A band pass of one octave (constant peak gain), direct form I.
struct TBandPass {
    double B0 = 0.0, B2 = 0.0, A1 = 0.0, A2 = 0.0;
    double X1 = 0.0, X2 = 0.0, Y1 = 0.0, Y2 = 0.0;

    TBandPass(double lo, double hi) {
        const double centre = std::sqrt(lo * hi);
        const double w = 2.0 * std::numbers::pi * centre / PositionsPerSecond;
        const double q = centre / (hi - lo);
        const double alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
        B0 = alpha / a0;
        B2 = -alpha / a0;
        A1 = -2.0 * std::cos(w) / a0;
        A2 = (1.0 - alpha) / a0;
    }

    double Run(double x) {
        const double y = B0 * x + B2 * X2 - A1 * Y1 - A2 * Y2;
        X2 = X1;
        X1 = x;
        Y2 = Y1;
        Y1 = y;
        return y;
    }
};

// Only a band clear of its noise tells a decay (as EndDecay reads the high band's).
constexpr float Clear = 6.0f;

float At(const std::vector<float>& db, int64_t b) { return BoundaryParts::SmoothedAt(db, b); }

}  // namespace

std::vector<std::vector<float>> MeasureRoomBands(const int16_t* samples,
                                                 int64_t count,
                                                 const std::atomic<bool>* cancel) {
    const int64_t step = TEnergyTrack::Step;
    const size_t blocks = size_t((count + step - 1) / step);
    std::vector<std::vector<float>> bands(BandCount, std::vector<float>(blocks));
    for (size_t k = 0; k < BandCount; ++k) {
        TBandPass f(BandEdges[k], BandEdges[k + 1]);
        for (size_t b = 0; b < blocks; ++b) {
            if (b % CancelEveryBlocks == 0 && Cancelled(cancel)) return {};
            const int64_t from = int64_t(b) * step, to = std::min(count, from + step);
            double e = 0.0;
            for (int64_t p = from; p < to; ++p) {
                const double y = f.Run(double(samples[p]));
                e += y * y;
            }
            bands[k][b] = float(10.0 * std::log10(e / double(to - from) + 1e-2));
        }
    }
    return bands;
}

std::vector<float> BandNoise(const std::vector<std::vector<float>>& bands,
                             const std::vector<int64_t>& quiet) {
    std::vector<float> noise;
    for (const std::vector<float>& band : bands) {
        std::vector<float> v;
        for (int64_t b : quiet)
            if (b >= 0 && b < int64_t(band.size())) v.push_back(band[size_t(b)]);
        noise.push_back(Percentile(v, 0.5));
    }
    return noise;
}

TBandDecay MeasureBandDecay(const std::vector<std::vector<float>>& bands,
                            const std::vector<float>& noise,
                            const std::vector<int64_t>& from,
                            const std::vector<int64_t>& to) {
    // Fewer blocks than this (30 ms) tell no slope.
    constexpr int64_t Least = 6;
    TBandDecay d{{}, noise};
    for (size_t k = 0; k < bands.size(); ++k) {
        std::vector<float> falls;
        for (size_t i = 0; i < from.size(); ++i) {
            int64_t last = std::min<int64_t>(to[i], int64_t(bands[k].size()) - 1);
            while (last > from[i] && At(bands[k], last) < noise[k] + Clear) --last;
            if (last - from[i] < Least) continue;
            const double slope = BoundaryParts::FitLine(last - from[i] + 1, [&](int64_t x) {
                                     return double(At(bands[k], from[i] + x));
                                 }).Slope;
            falls.push_back(float(-slope));
        }
        if (falls.empty())
            d.Fall.emplace_back();
        else
            d.Fall.emplace_back(std::max(0.0, double(Percentile(falls, 0.5))));
    }
    return d;
}

namespace {

// 50 ms: a sound held on keeps its level over it while the room's decay takes 1.7-3.7 dB off in
// every band of the rooms measured; over fewer blocks that difference drowns in the bands' flicker.
constexpr int64_t RenewalLag = 10;

// How far the bands clear of their noise, of those with a rate, stand at block t above what their
// decay from RenewalLag blocks before leaves there, on average; none where no band is clear.
std::optional<double> RenewalAt(const std::vector<std::vector<float>>& bands,
                                const TBandDecay& decay,
                                int64_t t) {
    if (t < RenewalLag) return std::nullopt;
    double sum = 0.0;
    int n = 0;
    for (size_t k = 0; k < bands.size(); ++k) {
        if (!decay.Fall[k] || t >= int64_t(bands[k].size()) || At(bands[k], t) < decay.Noise[k] + Clear)
            continue;
        sum += double(At(bands[k], t) - At(bands[k], t - RenewalLag)) + *decay.Fall[k] * double(RenewalLag);
        ++n;
    }
    if (n == 0) return std::nullopt;
    return sum / double(n);
}

}  // namespace

int64_t LastRenewal(const std::vector<std::vector<float>>& bands,
                    const TBandDecay& decay,
                    int64_t lo,
                    int64_t hi) {
    // The bands clear of the noise stand this much above their decay from RenewalLag blocks
    // before, on average: at 3 dB a soft last syllable passed for the room's sound (a line of the
    // first draw lost its clean end), at 0.5 dB more of the tails' own flicker passed for the voice.
    constexpr double Renewed = 1.5;
    int64_t last = lo;
    for (int64_t t = std::max(lo, RenewalLag - 1) + 1; t <= hi; ++t) {
        const std::optional<double> r = RenewalAt(bands, decay, t);
        if (r && *r > Renewed) last = t;
    }
    return last;
}

int64_t LastChangeOfSound(const std::vector<std::vector<float>>& bands,
                          const TBandDecay& decay,
                          int64_t lo,
                          int64_t hi) {
    // 40 ms: a phone's own spectrum holds over it, the step to the next one shows.
    constexpr int64_t Lag = 8;
    // The root mean square change of the bands' levels about their mean over Lag blocks: a room's
    // sound keeps its shape as it dies away, the step from one phone to the next or from a voice's
    // last phone to the room's sound moves it more.
    constexpr double Change = 4.0;
    // A change the bands rise out of within OnsetBlocks, this far over their decay, is a new
    // sound's onset (a last syllable's, held 200 ms on under the room's sound), not the voice
    // giving way to the room.
    constexpr double Onset = 6.0;
    constexpr int64_t OnsetBlocks = 10;
    if (bands.empty()) return -1;
    const auto n = int64_t(bands[0].size());
    const auto count = double(bands.size());
    int64_t last = -1;
    for (int64_t t = std::max(lo, Lag); t <= std::min(hi, n - 1); ++t) {
        double now = 0.0, before = 0.0;
        for (const std::vector<float>& band : bands) {
            now += double(At(band, t));
            before += double(At(band, t - Lag));
        }
        double square = 0.0;
        for (const std::vector<float>& band : bands) {
            const double d =
                (double(At(band, t)) - now / count) - (double(At(band, t - Lag)) - before / count);
            square += d * d;
        }
        if (std::sqrt(square / count) > Change) last = t;
    }
    if (last < 0) return -1;
    for (int64_t t = last; t <= std::min(last + OnsetBlocks, n - 1); ++t) {
        const std::optional<double> r = RenewalAt(bands, decay, t);
        if (r && *r > Onset) return -1;
    }
    return last;
}
