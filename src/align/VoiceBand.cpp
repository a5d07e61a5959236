#include "VoiceBand.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "FailureResult.h"
#include "Levels.h"

namespace {

// The band's edges: below 80 Hz lie rumble and the mains' hum, no voice; above 1 kHz a vowel's
// fading tail has little left.
constexpr double LowHz = 80.0;
constexpr double HighHz = 1000.0;
// The band must be clearer by 3 dB (half the noise's power for the same speech) to be used:
// noise that is no weaker in it (brown, a hum, music) leaves it a decibel or two either way.
constexpr float LeastGain = 3.0f;
// A voice fades out to 45 dB below its peak (as the tails under the noise are followed); its loud
// speech (the loudest tenth of the blocks) lies about 10 dB under its peak. So where the band's
// noise lies less than 35 dB under the loud speech, the fade ends under it.
constexpr float FadeSeen = 35.0f;
// Blocks this far (40 ms) from a pause's speech edges hold noise only; the noise is measured when
// there are this many such blocks (half a second).
constexpr int64_t Inset = 8;
constexpr size_t LeastNoiseBlocks = 100;

// A Butterworth second-order section (direct form I), high pass or low pass at hz.
struct TSection {
    double B0 = 1.0, B1 = 0.0, B2 = 0.0, A1 = 0.0, A2 = 0.0;
    double X1 = 0.0, X2 = 0.0, Y1 = 0.0, Y2 = 0.0;

    TSection(double hz, bool highPass) {
        const double w = 2.0 * std::numbers::pi * hz / PositionsPerSecond;
        const double alpha = std::sin(w) / std::numbers::sqrt2, c = std::cos(w), a0 = 1.0 + alpha;
        const double g = (highPass ? 1.0 + c : 1.0 - c) / 2.0;
        B0 = g / a0;
        B1 = (highPass ? -2.0 : 2.0) * g / a0;
        B2 = g / a0;
        A1 = -2.0 * c / a0;
        A2 = (1.0 - alpha) / a0;
    }

    double Run(double x) {
        const double y = B0 * x + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
        X2 = X1;
        X1 = x;
        Y2 = Y1;
        Y1 = y;
        return y;
    }
};

}  // namespace

std::vector<float> MeasureVoiceBand(const int16_t* samples, int64_t count, const std::atomic<bool>* cancel) {
    TSection high(LowHz, true), low(HighHz, false);
    const int64_t step = TEnergyTrack::Step;
    std::vector<float> db(size_t((count + step - 1) / step));
    for (size_t b = 0; b < db.size(); ++b) {
        if (b % CancelEveryBlocks == 0 && Cancelled(cancel)) return {};
        const int64_t from = int64_t(b) * step, to = std::min(count, from + step);
        double e = 0.0;
        for (int64_t p = from; p < to; ++p) {
            const double y = low.Run(high.Run(double(samples[p])));
            e += y * y;
        }
        // The same floor as the whole band's (MeasureEnergy).
        db[b] = float(10.0 * std::log10(e / double(to - from) + 1e-2));
    }
    return db;
}

TVoiceBandUse JudgeVoiceBand(const TEnergyTrack& track,
                             const std::vector<float>& voiceDb,
                             const std::vector<TPause>& pauses) {
    if (voiceDb.size() != track.Db.size()) return {};
    std::vector<float> noise, voiceNoise;
    for (const TPause& p : pauses) {
        const int64_t to = std::min(track.Blocks(), p.SpeechStart / TEnergyTrack::Step - Inset);
        for (int64_t b = p.SpeechEnd / TEnergyTrack::Step + Inset; b < to; ++b) {
            noise.push_back(track.Db[size_t(b)]);
            voiceNoise.push_back(voiceDb[size_t(b)]);
        }
    }
    if (noise.size() < LeastNoiseBlocks) return {};
    // The loud speech as EstimateLevels takes it (the loudest tenth), the noise its median.
    const float whole = Percentile(track.Db, 0.9) - Percentile(noise, 0.5);
    const float voice = Percentile(voiceDb, 0.9) - Percentile(voiceNoise, 0.5);
    return {voice >= whole + LeastGain, voice < FadeSeen};
}
