#include "Tonality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "FftPlan.h"
#include "TimelineUnits.h"

namespace {

// The Hann window of one frame, computed once.
const std::vector<float>& Window() {
    static const std::vector<float> window = [] {
        std::vector<float> w(TonalFrame);
        for (int n = 0; n < TonalFrame; ++n)
            w[size_t(n)] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / (TonalFrame - 1)));
        return w;
    }();
    return window;
}

// Bins either side of a bin whose median is its background: 170 Hz, wider than a peak of the
// window (4 bins) and than a few notes of a chord together.
constexpr int Around = 8;
// A bin 10 dB above its background is a tone's.
constexpr float PeakRatio = 10.0f;

// The power spectrum of one frame from `from` (positions), the window applied.
void FramePower(TFftPlan& fft, const int16_t* samples, int64_t from, std::vector<float>& power) {
    const std::vector<float>& window = Window();
    float* in = fft.In();
    for (int n = 0; n < TonalFrame; ++n) in[n] = window[size_t(n)] * float(samples[from + n]);
    const fftwf_complex* out = fft.Run();
    for (size_t k = 0; k < power.size(); ++k) power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
}

// Whether bin k of power stands PeakRatio over the median of the bins Around it. around: scratch.
bool IsPeak(const std::vector<float>& power, int k, std::vector<float>& around) {
    const int bins = int(power.size());
    around.assign(power.begin() + std::max(0, k - Around), power.begin() + std::min(bins, k + Around + 1));
    std::nth_element(around.begin(), around.begin() + std::ptrdiff_t(around.size() / 2), around.end());
    return power[size_t(k)] >= PeakRatio * around[around.size() / 2];
}

}  // namespace

double MeanPower(const int16_t* samples, int64_t from, int64_t to) {
    double sum = 0.0;
    for (int64_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return sum / double(std::max<int64_t>(1, to - from));
}

float TonalShare(const int16_t* samples, int64_t from, int64_t to) {
    return TonalParts(samples, from, to).Share;
}

TTonalParts TonalParts(const int16_t* samples, int64_t from, int64_t to) {
    const int64_t hop = TonalFrame / 2;
    if (to - from < TonalFrame) return {};
    const int64_t frames = std::min<int64_t>(MaxTonalFrames, (to - from - TonalFrame) / hop + 1);
    if (frames < 1) return {};
    // The frames from the stretch's middle.
    const int64_t first = from + (to - from - (frames - 1) * hop - TonalFrame) / 2;
    constexpr int bins = TonalFrame / 2;
    std::vector<float> power(bins, 0.0f), frame(bins);
    TFftPlan fft(TonalFrame);
    for (int64_t f = 0; f < frames; ++f) {
        FramePower(fft, samples, first + f * hop, frame);
        for (int k = 0; k < bins; ++k) power[size_t(k)] += frame[size_t(k)];
    }
    const int lo = int(60.0 * TonalFrame / PositionsPerSecond) + 1;
    const int hi = std::min(bins - 1, int(5000.0 * TonalFrame / PositionsPerSecond));
    double total = 0.0, tonal = 0.0;
    std::vector<float> around;
    for (int k = lo; k <= hi; ++k) {
        total += power[size_t(k)];
        if (IsPeak(power, k, around)) tonal += power[size_t(k)];
    }
    if (total <= 0.0) return {};
    return {float(tonal / total), (total - tonal) / double(frames)};
}

namespace {

// The sound between a bed's peaks that a walk holds its windows against (TTonalParts::Residual):
// the pause's own (BedResidual; 0: none) until the peaks break. Past a note struck, the bed's new
// notes may leave more of it (6-14 dB on the music draws): there the walk into the speech after a
// pause (remeasure) takes the lowest of the next windows where the peaks hold again as the new
// notes' own, and other walks stop holding windows to it.
struct TResidualWatch {
    double Level = 0.0;
    bool Remeasure = false;
    int Pending = 0;
    double Lowest = 0.0;
    // The level holds where the peaks break (the walk back past a run's edge tells a note struck by
    // its rise in power instead).
    bool Hold = false;

    // Whether the window around t (positions) is the bed's alone: by its peaks and by the sound
    // between them; `residualOnly` tells that the peaks held but the sound between them did not.
    bool Alone(const int16_t* samples, int64_t t, bool& residualOnly) {
        // Windows measured after a note's attack: the attack's own sound has left the first.
        constexpr int Remeasured = 3;
        const TTonalParts parts = TonalParts(samples, t - BedAloneHalfWindow, t + BedAloneHalfWindow);
        residualOnly = false;
        if (parts.Share < BedAloneShare) {
            if (Hold) return false;
            if (Level > 0.0 || Pending > 0) {
                Pending = Remeasure ? Remeasured : 0;
                Lowest = std::numeric_limits<double>::infinity();
            }
            Level = 0.0;
            return false;
        }
        if (Pending > 0) {
            Lowest = std::min(Lowest, parts.Residual);
            if (--Pending == 0) Level = Lowest;
            return true;
        }
        residualOnly = Level > 0.0 && parts.Residual > SoftVoiceRise * Level;
        return !residualOnly;
    }
};

// A note struck over the bed at least doubles the power that was sounding (see BedOnlyWalk).
constexpr double AttackRise = 2.0;
// Steps (10 ms) in a row whose windows the bed has alone before a walk into a quiet run takes the
// first of them for the bed's: between a voice's soft sounds one or two do (on the music draws
// the same starts move with three to six).
constexpr int AloneSteps = 3;

// Where the bed sounds alone from `from` on, walking by dir (-1 back, 1 on): see BedOnlyFrom.
int64_t BedOnlyWalk(
    const int16_t* samples, int64_t count, int64_t from, int64_t dir, double bedPower, double bedResidual) {
    const int64_t step = MillisecondsToPositions(10), reach = MillisecondsToPositions(1000);
    const int64_t half = BedAloneHalfWindow;
    // A note's attack is a short burst of noise: it takes the share of the windows that hold it,
    // for a window's length, and the bed sounds alone again before it, softer (the last note's
    // fading sound): a note struck over the bed at least doubles the power that was sounding
    // (AttackRise). Before a voice's last sound, which falls into the bed, the sound is louder or
    // hardly softer.
    const int64_t attack = 2 * half / step + 1;
    int64_t alone = from, notAlone = 0;
    bool seen = dir < 0;
    // The loud sound the walk starts in (a held final nasal that the level's edge cut into) is not
    // the bed's however much of it lies in peaks; music that is loud further on (a louder bar, a
    // note's decay) is judged by its peaks alone.
    bool inLoud = bedPower > 0.0;
    TResidualWatch watch{bedResidual, true};
    for (int64_t t = from; std::abs(t - from) <= reach && t - half >= 0 && t + half <= count;
         t += dir * step) {
        inLoud = inLoud && MeanPower(samples, t - half, t + half) > LouderThanBed * bedPower;
        bool residualOnly = false;
        if (!watch.Alone(samples, t, residualOnly) || inLoud) {
            // Sound between the peaks alone is a voice's soft first sound or the coder's pre-echo
            // before a note's attack: what follows tells.
            if (residualOnly && !inLoud) continue;
            if (++notAlone > attack) return alone;
            continue;
        }
        const int64_t before = dir < 0 ? t : alone, after = dir < 0 ? alone : t;
        if (notAlone > 0 && seen &&
            AttackRise * MeanPower(samples, before - half, before + half) >
                MeanPower(samples, after - half, after + half))
            return alone;
        notAlone = 0;
        alone = t;
        seen = true;
    }
    return -1;
}

}  // namespace

int64_t BedOnlyFrom(const int16_t* samples, int64_t count, int64_t from, double bedPower) {
    return BedOnlyWalk(samples, count, from, -1, bedPower, 0.0);
}

int64_t BedOnlyUntil(const int16_t* samples, int64_t count, int64_t from, double bedResidual) {
    return BedOnlyWalk(samples, count, from, 1, 0.0, bedResidual);
}

double BedResidual(const int16_t* samples, int64_t count, int64_t begin, int64_t end) {
    // Windows 20 ms apart: a run's quarter is read as well as from every 10 ms, at half the cost.
    const int64_t step = MillisecondsToPositions(20), half = BedAloneHalfWindow;
    std::vector<double> residual;
    for (int64_t t = begin + half; t + half <= std::min(end, count); t += step)
        residual.push_back(TonalParts(samples, t - half, t + half).Residual);
    if (residual.size() < 3) return 0.0;
    const auto quarter = residual.begin() + std::ptrdiff_t(residual.size() / 4);
    std::nth_element(residual.begin(), quarter, residual.end());
    return *quarter;
}

int64_t BedAloneInRun(
    const int16_t* samples, int64_t count, int64_t begin, int64_t end, int64_t dir, double bedResidual) {
    // A soft first or last sound under the bed lasts well under a second (as far as BedOnlyWalk
    // looks): the walk stops there, so that a bed that never scores alone (a chord over a little
    // hiss) does not cost a walk over every long run, twice.
    const int64_t step = MillisecondsToPositions(10), half = BedAloneHalfWindow;
    const int64_t reach = MillisecondsToPositions(1000);
    // A note's attack or a click takes the share of the windows that hold it, a window's length
    // (as in BedOnlyWalk); a sound that keeps the bed from sounding alone longer is not the bed's.
    const int64_t attack = 2 * half / step + 1;
    end = std::min(end, count);
    if (end - begin < 2 * half) return -1;
    bool residualOnly = false;
    const int64_t first = dir > 0 ? begin + half : end - half;
    if (TResidualWatch{bedResidual}.Alone(samples, first, residualOnly)) return -1;
    // Whether the windows from t on by dir (within lo .. hi) score alone for AloneSteps steps in a
    // row, t's included (t's own is known to): fewer are a steady moment inside a voice's soft
    // sound or a closure's short gap, not the bed's.
    auto aloneFor = [&](int64_t t, int64_t by, int64_t lo, int64_t hi) {
        for (int k = 1; k < AloneSteps; ++k) {
            const int64_t v = t + by * k * step;
            bool soundOnly = false;
            if (v - half >= lo && v + half <= hi && !TResidualWatch{bedResidual}.Alone(samples, v, soundOnly))
                return false;
        }
        return true;
    };
    // The sound before the bed alone at t, followed back past the run's edge: a note struck just
    // before the run's end (whose attack ended it) keeps the bed from sounding alone for no
    // longer than an attack does, a voice for longer: t, or -1 for a note's attack.
    // Only the windows past where the peaks break count: the sound between them before (a
    // voice's soft sound, or the coder's pre-echo of a note's attack) is told by what follows.
    // A voice's soft last sound ("g", "n") breaks the peaks now and then as well, so the level
    // holds across the breaks; a note struck is told by the power: the bed's sound after the
    // break at least AttackRise times that before it (over the soft sound the power falls).
    // The walk back stops only where the bed sounds alone for AloneSteps steps in a row: the brief
    // windows the walk into the run passed on the way to t count as the voice's, else a soft sound
    // broken by them would read as a note's attack.
    auto pastAttack = [&](int64_t t) -> int64_t {
        TResidualWatch watch{bedResidual};
        watch.Hold = true;
        int64_t notAlone = 0, held = t;
        bool broken = false;
        for (int64_t u = t - dir * step;
             notAlone <= attack && std::abs(u - t) <= reach && u - half >= 0 && u + half <= count;
             u -= dir * step) {
            if (watch.Alone(samples, u, residualOnly) && aloneFor(u, -dir, 0, count)) break;
            if (residualOnly && broken) {
                const int64_t before = dir > 0 ? u : held, after = dir > 0 ? held : u;
                if (AttackRise * MeanPower(samples, before - half, before + half) <=
                    MeanPower(samples, after - half, after + half))
                    break;
            }
            if (residualOnly) held = u;
            broken = !residualOnly;
            if (!residualOnly) ++notAlone;
        }
        return notAlone > attack ? t : -1;
    };
    // Where the bed seems to sound alone for fewer than AloneSteps steps, the windows further in
    // not, it is a steady moment inside a voice's soft sound (the "l" of "Well": one start went
    // 199 ms late there) or a closure's short gap: the walk goes on to where the bed sounds alone
    // for that long, and keeps the first such answer only where what it finds there is a note's
    // attack (or nothing).
    int64_t momentary = -2;
    for (int64_t t = first + dir * step; std::abs(t - first) <= reach && t - half >= begin && t + half <= end;
         t += dir * step) {
        if (!TResidualWatch{bedResidual}.Alone(samples, t, residualOnly)) continue;
        if (!aloneFor(t, dir, begin, end)) {
            if (momentary == -2) momentary = pastAttack(t);
            continue;
        }
        const int64_t found = pastAttack(t);
        return found < 0 && momentary != -2 ? momentary : found;
    }
    return momentary == -2 ? -1 : momentary;
}

namespace {

// The band a closed mouth still sounds in: a nasal's murmur and a voiced stop's closure carry the
// voice's lowest harmonics, under 400 Hz; from 40 Hz, under a low voice's pitch as it falls.
constexpr double GapBandLow = 40.0;
constexpr double GapBandHigh = 400.0;
// A bin more than this many times (6 dB) the bed's own power there holds sound the bed has not.
constexpr float OverBedBin = 4.0f;

}  // namespace

TBedSpectrum BedSpectrum(const int16_t* samples, int64_t count, int64_t from, int64_t to) {
    constexpr int bins = TonalFrame / 2;
    TBedSpectrum bed{std::vector<float>(bins, 0.0f), std::vector<char>(bins, 0)};
    std::vector<float> power(bins);
    TFftPlan fft(TonalFrame);
    for (int64_t f = std::max<int64_t>(0, from); f + TonalFrame <= std::min(to, count); f += TonalFrame / 2) {
        FramePower(fft, samples, f, power);
        for (int k = 0; k < bins; ++k)
            bed.Power[size_t(k)] = std::max(bed.Power[size_t(k)], power[size_t(k)]);
    }
    // The notes with the skirts of their peaks (the window's main lobe: two bins either side).
    std::vector<float> around;
    for (int k = 1; k < bins; ++k)
        if (IsPeak(bed.Power, k, around))
            for (int j = std::max(0, k - 2); j <= std::min(bins - 1, k + 2); ++j) bed.Note[size_t(j)] = 1;
    return bed;
}

double SoundInBedGaps(
    TFftPlan& fft, const int16_t* samples, int64_t count, int64_t t, const TBedSpectrum& bed) {
    constexpr int bins = TonalFrame / 2;
    const int64_t from = t - BedAloneHalfWindow, to = t + BedAloneHalfWindow;
    if (from < 0 || to > count || bed.Power.size() != size_t(bins)) return 0.0;
    std::vector<float> window(bins, 0.0f), power(bins);
    for (int64_t f = from; f + TonalFrame <= to; f += TonalFrame / 2) {
        FramePower(fft, samples, f, power);
        for (int k = 0; k < bins; ++k) window[size_t(k)] = std::max(window[size_t(k)], power[size_t(k)]);
    }
    const int lo = int(GapBandLow * TonalFrame / PositionsPerSecond);
    const int hi = int(GapBandHigh * TonalFrame / PositionsPerSecond);
    double heard = 0.0, own = 0.0;
    for (int k = lo; k <= hi; ++k) {
        own += bed.Power[size_t(k)];
        if (!bed.Note[size_t(k)])
            heard += std::max(0.0f, window[size_t(k)] - OverBedBin * bed.Power[size_t(k)]);
    }
    return own > 0.0 ? heard / own : 0.0;
}

int64_t FirstAttackInGaps(const int16_t* samples, int64_t count, int64_t from, int64_t to) {
    constexpr int bins = TonalFrame / 2;
    constexpr int64_t hop = TonalFrame / 2;
    // A peak's bin that rises this much (10 dB) over a frame's length is a note struck.
    constexpr float Rise = 10.0f;
    const int lo = int(GapBandLow * TonalFrame / PositionsPerSecond);
    const int hi = int(GapBandHigh * TonalFrame / PositionsPerSecond);
    TFftPlan fft(TonalFrame);
    // The last three frames: a frame is held against the one a frame's length (two hops) before.
    std::array<std::vector<float>, 3> frames;
    for (std::vector<float>& frame : frames) frame.resize(bins);
    std::vector<float> around;
    int64_t made = 0;
    for (int64_t f = std::max<int64_t>(0, from); f + TonalFrame <= std::min(to, count); f += hop, ++made) {
        std::vector<float>& now = frames[size_t(made % 3)];
        FramePower(fft, samples, f, now);
        if (made < 2) continue;
        const std::vector<float>& before = frames[size_t((made + 1) % 3)];
        const float loudest = *std::max_element(now.begin() + lo, now.begin() + hi + 1);
        // Digital silence strikes nothing: every test below holds for bins of 0.
        if (loudest <= 0.0f) continue;
        for (int k = lo; k <= hi; ++k) {
            if (now[size_t(k)] <= 0.0f || now[size_t(k)] < Rise * before[size_t(k)] ||
                now[size_t(k)] * 100.0f < loudest)
                continue;
            if (IsPeak(now, k, around)) return f;
        }
    }
    return -1;
}
