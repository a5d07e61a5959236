#include "Features.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "FftPlan.h"
#include "Levels.h"
#include "SpeechActivity.h"
#include "WorkerThreads.h"

namespace {

constexpr int FftSize = 512;
constexpr int Bins = FftSize / 2 + 1;
constexpr int MelBands = 24;
constexpr double LowHz = 80.0;
constexpr double HighHz = 5000.0;
constexpr double Rate = PositionsPerSecond;

// The lower cepstra only: they hold the broad spectral shape that tells sounds apart, the higher
// ones mostly the voice, which differs between the narrator and the synthesizer.
constexpr int UsedCepstra = 8;
static_assert(NormalizedDim == 2 * UsedCepstra + 1);
// Weight of the unit-variance cepstra against the speech/silence dimension.
constexpr float CepstrumWeight = 1.5f;
// Weight of the cepstral slopes against the cepstra.
constexpr float DeltaWeight = 0.5f;
// Weight of the speech/silence dimension: 1 for speech, 0 for silence, times this.
constexpr float ActivityWeight = 3.0f;

// How far below a frame's strongest band its bands are told apart. An MP3 encoder at the rates
// narrations are made at keeps little of what lies this far under a frame's loudest band, and speech recorded
// at a lower sample rate (8 kHz telephone or old voices) has nothing at all above half of its rate. Without
// noise to fill such empty bands (digital silence), they sink to the logarithm's floor by the frame's
// loudness, not its sound, and make one line's cepstra unlike the synthesizer's for the same words.
constexpr float BandRangeDb = 40.0f;

// Raises every band of a frame's log mel spectrum to BandRangeDb below its strongest.
void FloorBands(float* mel) {
    const float floor =
        *std::max_element(mel, mel + MelBands) - BandRangeDb * float(std::numbers::ln10) / 10.0f;
    for (int m = 0; m < MelBands; ++m) mel[m] = std::max(mel[m], floor);
}

double HzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double MelToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

struct TMelBank {
    // Triangular filters as (first bin, weights).
    std::vector<int> first;
    std::vector<std::vector<float>> weights;
    std::vector<float> window;  // Hamming, Window values
    std::vector<float> dct;     // Cepstra x MelBands
    TMelBank() {
        const double lo = HzToMel(LowHz);
        const double hi = HzToMel(HighHz);
        std::vector<double> edges(MelBands + 2);
        for (int m = 0; m < MelBands + 2; ++m)
            edges[size_t(m)] = MelToHz(lo + (hi - lo) * m / (MelBands + 1));
        for (int m = 0; m < MelBands; ++m) {
            const double l = edges[size_t(m)], c = edges[size_t(m + 1)], r = edges[size_t(m + 2)];
            const int b0 = int(std::ceil(l * FftSize / Rate));
            const int b1 = int(std::floor(r * FftSize / Rate));
            std::vector<float> w;
            for (int b = b0; b <= b1; ++b) {
                const double hz = b * Rate / FftSize;
                const double v = hz <= c ? (hz - l) / (c - l) : (r - hz) / (r - c);
                w.push_back(float(std::max(0.0, v)));
            }
            first.push_back(b0);
            weights.push_back(std::move(w));
        }
        window.resize(TFeatures::Window);
        for (int n = 0; n < TFeatures::Window; ++n)
            window[size_t(n)] =
                float(0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / (TFeatures::Window - 1)));
        dct.resize(size_t(TFeatures::Cepstra * MelBands));
        for (int k = 1; k <= TFeatures::Cepstra; ++k) {
            for (int m = 0; m < MelBands; ++m)
                dct[size_t((k - 1) * MelBands + m)] =
                    float(std::cos(std::numbers::pi * k * (m + 0.5) / MelBands));
        }
    }
};

const TMelBank& MelBank() {
    static const TMelBank bank;
    return bank;
}

void ComputeRange(const int16_t* s,
                  int64_t count,
                  int64_t from,
                  int64_t to,
                  TFeatures& f,
                  const std::atomic<bool>* cancel) {
    const TMelBank& bank = MelBank();
    TFftPlan fft(FftSize);
    float* in = fft.In();
    float mel[MelBands];
    float frame[TFeatures::Window];
    for (int64_t i = from; i < to; ++i) {
        if (cancel && i % 2048 == 0 && cancel->load(std::memory_order_relaxed)) return;
        const int64_t begin = i * TFeatures::Hop + TFeatures::Hop / 2 - TFeatures::Window / 2;
        double energy = 0.0;
        for (int n = 0; n < TFeatures::Window; ++n) {
            const int64_t p = begin + n;
            frame[n] = p >= 0 && p < count ? float(s[p]) : 0.0f;
            energy += double(frame[n]) * frame[n];
        }
        f.Energy[size_t(i)] = float(10.0 * std::log10(energy / TFeatures::Window + 1e-2));
        // Pre-emphasis, window, zero padding.
        for (int n = TFeatures::Window - 1; n > 0; --n)
            in[n] = (frame[n] - 0.97f * frame[n - 1]) * bank.window[size_t(n)];
        in[0] = frame[0] * 0.03f * bank.window[0];
        std::fill(in + TFeatures::Window, in + FftSize, 0.0f);
        const fftwf_complex* spectrum = fft.Run();
        for (int m = 0; m < MelBands; ++m) {
            const std::vector<float>& w = bank.weights[size_t(m)];
            float acc = 0.0f;
            for (size_t b = 0; b < w.size(); ++b) {
                const fftwf_complex& c = spectrum[size_t(bank.first[size_t(m)]) + b];
                acc += w[b] * (c[0] * c[0] + c[1] * c[1]);
            }
            // The floor keeps digital silence finite.
            mel[m] = std::log(acc + 1.0f);
        }
        FloorBands(mel);
        float* out = f.Cepstrum.data() + i * TFeatures::Cepstra;
        for (int k = 0; k < TFeatures::Cepstra; ++k) {
            float acc = 0.0f;
            for (int m = 0; m < MelBands; ++m) acc += bank.dct[size_t(k * MelBands + m)] * mel[m];
            out[k] = acc;
        }
    }
}

}  // namespace

TFeatures ComputeFeatures(const int16_t* samples,
                          int64_t count,
                          int threads,
                          const std::atomic<bool>* cancel) {
    TFeatures f;
    f.Count = count > 0 ? (count + TFeatures::Hop - 1) / TFeatures::Hop : 0;
    f.Cepstrum.assign(size_t(f.Count * TFeatures::Cepstra), 0.0f);
    f.Energy.assign(size_t(f.Count), 0.0f);
    // Equal ranges of frames, one per thread; each frame stands alone, so who takes which range
    // does not matter.
    const int ranges = int(std::clamp<int64_t>(threads, 1, std::max<int64_t>(1, f.Count / 1000)));
    std::atomic<int> next{0};
    RunOnThreads(size_t(ranges - 1), [&] {
        for (int r; (r = next.fetch_add(1)) < ranges;)
            ComputeRange(samples, count, f.Count * r / ranges, f.Count * (r + 1) / ranges, f, cancel);
    });
    // Regression slope over two frames each side, the ends held.
    f.Delta.assign(f.Cepstrum.size(), 0.0f);
    for (int64_t i = 0; i < f.Count; ++i) {
        float* d = f.Delta.data() + i * TFeatures::Cepstra;
        for (int k = 1; k <= 2; ++k) {
            const float* after = f.Frame(std::min(f.Count - 1, i + k));
            const float* before = f.Frame(std::max<int64_t>(0, i - k));
            for (int c = 0; c < TFeatures::Cepstra; ++c) d[c] += float(k) * (after[c] - before[c]) / 10.0f;
        }
    }
    return f;
}

namespace {

// The mean and variance of the parts' frames above n's thresholds, into n.
void FitSpeechFrames(const std::vector<const TFeatures*>& parts, TNormalization& n) {
    double sum[TNormalization::Values] = {}, sq[TNormalization::Values] = {};
    int64_t count = 0;
    for (const TFeatures* f : parts) {
        for (int64_t i = 0; i < f->Count; ++i) {
            if (f->Energy[size_t(i)] < n.ThresholdAt(i)) continue;
            for (int d = 0; d < TNormalization::Values; ++d) {
                const float v = d < TFeatures::Cepstra ? f->Frame(i)[d] : f->Slope(i)[d - TFeatures::Cepstra];
                sum[d] += v;
                sq[d] += double(v) * v;
            }
            ++count;
        }
    }
    for (int d = 0; d < TNormalization::Values; ++d) {
        const double mean = count > 0 ? sum[d] / double(count) : 0.0;
        const double var = count > 1 ? sq[d] / double(count) - mean * mean : 1.0;
        n.Mean[d] = float(mean);
        n.InvStd[d] = float(1.0 / std::sqrt(std::max(var, 1e-6)));
    }
}

}  // namespace

TNormalization Normalization(const std::vector<const TFeatures*>& parts) {
    std::vector<float> energies;
    for (const TFeatures* f : parts) energies.insert(energies.end(), f->Energy.begin(), f->Energy.end());
    TNormalization n;
    n.Threshold = EstimateLevels(energies).Threshold;
    FitSpeechFrames(parts, n);
    return n;
}

TNormalization TrackedNormalization(const TFeatures& f) {
    TNormalization n;
    const TLevels whole = EstimateLevels(f.Energy);
    n.Threshold = whole.Threshold;
    n.FrameThresholds = SpeechThresholds(f.Energy, whole).Threshold;
    FitSpeechFrames({&f}, n);
    return n;
}

void AppendNormalized(const TFeatures& f, const TNormalization& n, TSequence& out, float slopeShare) {
    out.Dim = NormalizedDim;
    for (int64_t i = 0; i < f.Count; ++i) {
        const float a = 1.0f / (1.0f + std::exp(-(f.Energy[size_t(i)] - n.ThresholdAt(i)) / 2.0f));
        const float* c = f.Frame(i);
        const float* s = f.Slope(i);
        for (int d = 0; d < UsedCepstra; ++d)
            out.Values.push_back(CepstrumWeight * a * (c[d] - n.Mean[d]) * n.InvStd[d]);
        for (int d = 0; d < UsedCepstra; ++d) {
            const int x = TFeatures::Cepstra + d;
            out.Values.push_back(slopeShare * DeltaWeight * a * (s[d] - n.Mean[x]) * n.InvStd[x]);
        }
        out.Values.push_back(ActivityWeight * a);
        ++out.Count;
    }
}

float FrameActivity(const TSequence& s, int64_t i) {
    return s.Dim == NormalizedDim ? s.Frame(i)[NormalizedDim - 1] / ActivityWeight : 1.0f;
}
