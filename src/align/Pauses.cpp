#include "Pauses.h"

#include <algorithm>
#include <cmath>

#include "BedEdges.h"
#include "FftPlan.h"
#include "RoomDecay.h"
#include "RoomEdges.h"
#include "Tonality.h"
#include "VoiceBand.h"

namespace {

// Three-block moving average, so that a single loud or quiet block decides nothing.
std::vector<float> Smoothed(const std::vector<float>& db) {
    std::vector<float> s(db.size());
    for (size_t i = 0; i < db.size(); ++i) {
        const size_t a = i > 0 ? i - 1 : i, b = i + 1 < db.size() ? i + 1 : i;
        s[i] = (db[a] + db[i] + db[b]) / 3.0f;
    }
    return s;
}

// How far the sound between a bed's notes must place a soft edge from where the peaks place it to
// be taken (below).
constexpr int64_t SoftEdgeApart = MillisecondsToPositions(50);

// Where the bed stops sounding alone after a quiet run by its peaks (byPeaks) and by the sound
// between them too (bySound; -1: none found): the latter only where it lies well before, a voice's
// soft first sound the peaks did not show (on the music draws 70-240 ms before); a step or two
// before is the speech's own first sound breaking the peaks a little later, which the half window
// allowed past where the bed stops sounding alone already holds (taken everywhere, starts on the
// tuning draws went 5-25 ms earlier and their median error 3 ms up, for no line gained).
// Where the peaks find no end to the bed alone (-1) but that sound does, the latter.
int64_t SoftStartBefore(int64_t byPeaks, int64_t bySound) {
    if (byPeaks < 0) return bySound;
    return bySound >= 0 && byPeaks - bySound >= SoftEdgeApart ? bySound : byPeaks;
}

// The same for where the bed starts sounding alone in a quiet run (RunAloneFrom): a voice's soft
// last sound ("g", "n") that the peaks did not show, taken only where it lies as well after as
// SoftStartBefore asks before: a step or two after is the speech's last sound breaking the peaks,
// which the half window allowed already holds.
int64_t SoftEndAfter(int64_t byPeaks, int64_t bySound) {
    return bySound >= 0 && bySound - byPeaks >= SoftEdgeApart ? bySound : byPeaks;
}

}  // namespace

TPauseAnalysis FindRecordingPauses(const int16_t* samples,
                                   int64_t count,
                                   int64_t minLength,
                                   bool withVoiceBand,
                                   const std::atomic<bool>* cancel) {
    TPauseAnalysis a;
    a.Track = MeasureEnergy(samples, count);
    a.Levels = EstimateLevels(a.Track.Db);
    a.HighLevels = EstimateLevels(a.Track.HighDb);
    a.Pauses = FindPauses(a.Track, a.Levels, a.HighLevels, minLength);
    // The pauses tell the noise; found again with edges above its flicker.
    FitEdgesToNoise(a.Track, a.Pauses, a.Levels, a.HighLevels);
    a.Pauses = FindPauses(a.Track, a.Levels, a.HighLevels, minLength);
    for (TPause& p : a.Pauses) p.Tonal = TonalShare(samples, p.Begin, std::min(count, p.End));
    MarkBedPauses(a.Pauses);
    for (TPause& p : a.Pauses) {
        if (OverBed(p)) {
            const double bed = MeanPower(samples, p.Begin, std::min(count, p.End));
            p.BedFrom = BedOnlyFrom(samples, count, p.Begin, bed);
            // Without a level between the notes (a run too short) the walks by that sound would be
            // the walks by the peaks again: -1, none found.
            const double residual = BedResidual(samples, count, p.Begin, p.End);
            const bool bySound = residual > 0.0;
            const int64_t runEnd = std::min(count, p.End);
            p.BedUntil = SoftStartBefore(BedOnlyUntil(samples, count, runEnd),
                                         bySound ? BedOnlyUntil(samples, count, runEnd, residual) : -1);
            // Inside the run the peaks' -1 has more than one meaning (nothing of the speech in the
            // run, or only a note's attack past its edge): the sound between the notes is measured
            // against the run's edge window instead, and where it finds nothing further in, the
            // peaks' answer stands.
            const int64_t firstWindow = p.Begin + BedAloneHalfWindow;
            const int64_t fromByPeaks = BedAloneInRun(samples, count, p.Begin, p.End, 1);
            const int64_t softEnd =
                SoftEndAfter(fromByPeaks < 0 ? firstWindow : fromByPeaks,
                             bySound ? BedAloneInRun(samples, count, p.Begin, p.End, 1, residual) : -1);
            p.RunAloneFrom = softEnd == firstWindow ? fromByPeaks : softEnd;
            const int64_t lastWindow = runEnd - BedAloneHalfWindow;
            const int64_t byPeaks = BedAloneInRun(samples, count, p.Begin, p.End, -1);
            const int64_t soft =
                SoftStartBefore(byPeaks < 0 ? lastWindow : byPeaks,
                                bySound ? BedAloneInRun(samples, count, p.Begin, p.End, -1, residual) : -1);
            p.RunAloneUntil = soft == lastWindow ? byPeaks : soft;
            MarkLowVoice(samples, count, p);
            MarkTailVoice(samples, count, p);
        }
    }
    if (!withVoiceBand) return a;
    if (MayBeRoom(a.Track, a.HighLevels, a.Pauses)) a.Bands = MeasureRoomBands(samples, count, cancel);
    std::vector<float> voice = MeasureVoiceBand(samples, count, cancel);
    const TVoiceBandUse use = JudgeVoiceBand(a.Track, voice, a.Pauses);
    if (use.Clearer) {
        a.VoiceTrack.Db = std::move(voice);
        a.VoiceFadeHidden = use.FadeHidden;
    }
    return a;
}

void MarkBedPauses(std::vector<TPause>& pauses) {
    // Pauses shorter than two of the frames the share is read in tell too little.
    constexpr int64_t Measured = 2 * TonalFrame;
    int measured = 0, beds = 0;
    for (const TPause& p : pauses) {
        if (p.End - p.Begin < Measured) continue;
        ++measured;
        beds += p.Tonal >= BedTonal ? 1 : 0;
    }
    // Three at least: in a recording of two or three lines a music intro and outro alone would make
    // the majority, and every hum's pause would then count as the bed's.
    if (beds < 3 || 2 * beds <= measured) return;
    for (TPause& p : pauses) p.Bed = p.Tonal >= LinesTonal;
}

void MarkLowVoice(const int16_t* samples, int64_t count, TPause& p) {
    const int64_t runEnd = std::min(count, p.End);
    if (runEnd - p.Begin < 3 * TonalFrame) return;
    const int64_t middle = (p.Begin + runEnd) / 2, step = MillisecondsToPositions(10);
    const TBedSpectrum bed = BedSpectrum(samples, count, p.Begin, middle);
    TFftPlan fft(TonalFrame);
    p.LowVoiceFrom = std::max(p.Begin, runEnd - MillisecondsToPositions(400));
    for (int64_t t = p.LowVoiceFrom; t <= runEnd + MillisecondsToPositions(600); t += step)
        p.LowVoice.push_back(float(SoundInBedGaps(fft, samples, count, t, bed)));
}

void MarkTailVoice(const int16_t* samples, int64_t count, TPause& p) {
    const int64_t step = MillisecondsToPositions(10);
    // The bed is read from 200 ms past the run's beginning (past a voice's soft last sound), on past
    // the run's end (a note of the melody may end the run while the bed's chord holds), up to the
    // next note struck under 400 Hz or 600 ms past the run's end. A run may be as short as 60 ms:
    // then what is read may hold the next line's voice, unless that voice strikes such a note.
    const int64_t learnFrom = p.Begin + MillisecondsToPositions(200);
    const int64_t reach = std::min(count, p.End + MillisecondsToPositions(600));
    const int64_t struck = FirstAttackInGaps(samples, count, p.Begin, reach);
    const int64_t next = struck >= learnFrom ? struck : FirstAttackInGaps(samples, count, learnFrom, reach);
    const int64_t learnTo = next < 0 ? reach : next;
    if (learnTo - learnFrom < TonalFrame * 3 / 2) return;
    const TBedSpectrum bed = BedSpectrum(samples, count, learnFrom, learnTo);
    // The windows end before the first note struck after the run's beginning: the chord before it
    // is not the one learnt after it. Nor do they go on past where the walk from a line's end may
    // (KeepTailVoiceInGaps: MaxLowVoice on from an end up to 300 ms into the run; on the bench's
    // beds the ends lie at most 150 ms into it), not over the whole of a long run of music.
    const int64_t walked =
        p.Begin + MillisecondsToPositions(300) + MaxLowVoice + 2 * step + BedAloneHalfWindow;
    const int64_t until = std::min(walked, struck < 0 ? learnTo : std::min(struck, learnTo));
    TFftPlan fft(TonalFrame);
    p.TailVoiceFrom = std::max<int64_t>(0, p.Begin - MillisecondsToPositions(100));
    for (int64_t t = p.TailVoiceFrom; t + BedAloneHalfWindow <= until; t += step)
        p.TailVoice.push_back(float(SoundInBedGaps(fft, samples, count, t, bed)));
}

TEnergyTrack MeasureEnergy(const int16_t* samples, int64_t count) {
    TEnergyTrack t;
    const int64_t blocks = (count + TEnergyTrack::Step - 1) / TEnergyTrack::Step;
    t.Db.resize(size_t(blocks));
    t.HighDb.resize(size_t(blocks));
    for (int64_t b = 0; b < blocks; ++b) {
        const int64_t from = b * TEnergyTrack::Step, to = std::min(count, from + TEnergyTrack::Step);
        double e = 0.0, h = 0.0;
        for (int64_t p = from; p < to; ++p) {
            e += double(samples[p]) * samples[p];
            const double d = double(samples[p]) - (p > 0 ? samples[p - 1] : 0);
            h += d * d;
        }
        t.Db[size_t(b)] = float(10.0 * std::log10(e / double(to - from) + 1e-2));
        t.HighDb[size_t(b)] = float(10.0 * std::log10(h / double(to - from) + 1e-2));
    }
    return t;
}

std::vector<TPause> FindPauses(const TEnergyTrack& track,
                               const TLevels& levels,
                               const TLevels& high,
                               int64_t minLength) {
    const std::vector<float> s = Smoothed(track.Db);
    const std::vector<float> sh = Smoothed(track.HighDb);
    auto quiet = [&](int64_t b) { return s[size_t(b)] < levels.Threshold && sh[size_t(b)] < high.Threshold; };
    auto loud = [&](int64_t b) {
        return track.Db[size_t(b)] > levels.Edge || track.HighDb[size_t(b)] > high.Edge;
    };
    const int64_t n = track.Blocks();
    const int64_t step = TEnergyTrack::Step;
    std::vector<TPause> pauses;
    for (int64_t b = 0; b < n;) {
        if (!quiet(b)) {
            ++b;
            continue;
        }
        int64_t e = b;
        while (e < n && quiet(e)) ++e;
        if ((e - b) * step >= minLength) {
            TPause p;
            p.Begin = b * step;
            p.End = e * step;
            // Follow the fading speech into the pause while it stays above the floor, across dips
            // of up to 15 ms; likewise back from the pause's end to the rising speech.
            const int64_t mid = (b + e) / 2;
            int64_t lastLoud = b - 1;
            for (int64_t k = b; k < mid; ++k) {
                if (loud(k)) {
                    lastLoud = k;
                } else if (k - lastLoud > 3) {
                    break;
                }
            }
            int64_t firstLoud = e;
            for (int64_t k = e - 1; k >= mid; --k) {
                if (loud(k)) {
                    firstLoud = k;
                } else if (firstLoud - k > 3) {
                    break;
                }
            }
            p.SpeechEnd = b == 0 ? 0 : (lastLoud + 1) * step;
            p.SpeechStart = e == n ? n * step : firstLoud * step;
            if (p.SpeechStart < p.SpeechEnd) p.SpeechStart = p.SpeechEnd = (p.SpeechStart + p.SpeechEnd) / 2;
            pauses.push_back(p);
        }
        b = e;
    }
    return pauses;
}

void FitEdgesToNoise(const TEnergyTrack& track,
                     const std::vector<TPause>& pauses,
                     TLevels& levels,
                     TLevels& high) {
    // Blocks 40 ms or more from a pause's speech edges are noise only.
    constexpr int64_t Inset = 8;
    constexpr size_t MinBlocks = 100;
    std::vector<float> db, highDb;
    for (const TPause& p : pauses) {
        const int64_t to = std::min(track.Blocks(), p.SpeechStart / TEnergyTrack::Step - Inset);
        for (int64_t b = p.SpeechEnd / TEnergyTrack::Step + Inset; b < to; ++b) {
            db.push_back(track.Db[size_t(b)]);
            highDb.push_back(track.HighDb[size_t(b)]);
        }
    }
    if (db.size() < MinBlocks) return;
    auto fit = [](TLevels& l, const std::vector<float>& noise) {
        l.Edge = std::max(l.Edge, Percentile(noise, 0.8) + 0.5f);
        l.Threshold = std::max(l.Threshold, l.Edge);
    };
    fit(levels, db);
    fit(high, highDb);
}

int64_t HiddenTail(
    const TEnergyTrack& track, float edge, int64_t firstSpeech, int64_t lastSpeech, float tailDb) {
    return HiddenTail(track.Db, edge, firstSpeech, lastSpeech, tailDb);
}

int64_t HiddenTail(
    const std::vector<float>& db, float edge, int64_t firstSpeech, int64_t lastSpeech, float tailDb) {
    // The slope is read from where the speech stood this far above the edge, within 150 ms.
    constexpr float Rise = 10.0f;
    constexpr int64_t SlopeBlocks = 30;
    // Slower than this (dB per block) counts as this: a level that hardly falls tells no slope.
    constexpr double MinSlope = 0.05;
    // A fading voice falls faster as it stops: the straight line's length is cut by a fifth.
    constexpr double Shortening = 0.8;
    const auto n = int64_t(db.size());
    const int64_t b0 = std::max<int64_t>(0, firstSpeech / TEnergyTrack::Step);
    const int64_t b1 = std::min(n, lastSpeech / TEnergyTrack::Step);
    if (b1 <= b0) return 0;
    const float peak = *std::max_element(db.begin() + b0, db.begin() + b1);
    const double hidden = double(edge) - (double(peak) - double(tailDb));
    if (hidden <= 0.0) return 0;
    auto smoothed = [&](int64_t b) {
        const int64_t a = std::max<int64_t>(0, b - 1), c = std::min(n - 1, b + 1);
        return (db[size_t(a)] + db[size_t(b)] + db[size_t(c)]) / 3.0f;
    };
    const int64_t e = b1 - 1;
    int64_t a = e;
    while (a > e - SlopeBlocks && a > b0 && smoothed(a) < edge + Rise) --a;
    const double slope = std::max(MinSlope, double(smoothed(a) - edge) / double(std::max<int64_t>(1, e - a)));
    return int64_t(Shortening * hidden / slope * double(TEnergyTrack::Step));
}

int64_t QuietestPosition(const TEnergyTrack& track, int64_t from, int64_t to) {
    const int64_t step = TEnergyTrack::Step;
    const int64_t b0 = std::clamp<int64_t>(from / step, 0, std::max<int64_t>(0, track.Blocks() - 1));
    const int64_t b1 = std::clamp<int64_t>(to / step, b0, std::max<int64_t>(0, track.Blocks() - 1));
    if (track.Blocks() == 0) return from;
    const std::vector<float>& db = track.Db;
    int64_t best = b0;
    float bestDb = 1e30f;
    for (int64_t b = b0; b <= b1; ++b) {
        const float v = db[size_t(b)] + (b > 0 ? db[size_t(b - 1)] : db[size_t(b)]) +
                        (b + 1 < track.Blocks() ? db[size_t(b + 1)] : db[size_t(b)]);
        if (v < bestDb) {
            bestDb = v;
            best = b;
        }
    }
    return best * step + step / 2;
}
