#include "RoomEdges.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BedEdges.h"
#include "RoomDecay.h"
#include "Tonality.h"

using BoundaryParts::FitLine;
using BoundaryParts::Margin;
using BoundaryParts::SearchWindow;
using BoundaryParts::SmoothedAt;
using BoundaryParts::TEnds;

namespace {

// An end that falls steadily for this many blocks (100 ms) or longer falls as a room's tail does.
constexpr int64_t RoomBlocks = 20;

// A room shows at a line's end as a long fall of the high band (where the noise is weakest) from
// the voice's last peak down to the noise, at a slope a room gives (RT60 0.25 to 2 s: 0.15 to
// 1.2 dB per 5 ms block), the level never rising again by DecayRise for `dip` blocks or more.
struct TDecay {
    int64_t Blocks = 0;      // from its top to Last
    int64_t VoiceStop = -1;  // where it has fallen VoiceFade below its top; -1: not that far
    int64_t Last = 0;        // the last block that stands Clear above the noise's edge
    double Fall = 0.0;       // dB per block from its top to Last
    double Drop = 0.0;       // dB from VoiceStop's level to Last's
};

TDecay EndDecay(const std::vector<float>& db, float edge, int64_t from, int64_t e, int64_t dip) {
    // Only the fall clear of the noise tells its slope.
    constexpr float Clear = 6.0f;
    constexpr float DecayRise = 3.0f;
    constexpr double MinFall = 0.15, MaxFall = 1.2;
    // While the voice sounds, the room's sound lies under it; where it stops, the level sinks to
    // the room's own reverberation, which lies 10-15 dB below the voice's last peak in the rooms
    // measured (its upper value: an end left in the voice costs more than one in the tail).
    constexpr float VoiceFade = 15.0f;
    TDecay d;
    int64_t last = std::min(int64_t(db.size()), e) - 1;
    while (last > from && SmoothedAt(db, last) < edge + Clear) --last;
    if (last <= from) return d;
    int64_t peak = last, below = 0;
    float top = SmoothedAt(db, last);
    for (int64_t b = last - 1; b >= from; --b) {
        const float v = SmoothedAt(db, b);
        if (v < top - DecayRise) {
            if (++below >= dip) break;
            continue;
        }
        below = 0;
        if (v > top) {
            top = v;
            peak = b;
        }
    }
    const float bottom = SmoothedAt(db, last);
    const double fall = double(top - bottom) / double(std::max<int64_t>(1, last - peak));
    if (fall < MinFall || fall > MaxFall) return d;
    d = {last - peak, -1, last, fall, double(top - VoiceFade - bottom)};
    for (int64_t b = peak; b <= last && d.VoiceStop < 0; ++b)
        if (SmoothedAt(db, b) < top - VoiceFade) d.VoiceStop = b;
    return d;
}

// The blocks where a room's noise is measured: inside the chosen pauses, from 50 to 200 ms after
// their speech ends (past the room's first, loudest tail).
std::vector<int64_t> PauseBlocks(const std::vector<TPause>& pauses,
                                 const std::vector<TBoundaryChoice>& choice) {
    const int64_t step = TEnergyTrack::Step;
    std::vector<int64_t> quiet;
    for (size_t b = 1; b < choice.size(); ++b) {
        if (choice[b].Pause < 0) continue;
        const TPause& p = pauses[size_t(choice[b].Pause)];
        const int64_t to = std::min<int64_t>(p.SpeechEnd / step + 40, p.SpeechStart / step);
        for (int64_t x = p.SpeechEnd / step + 10; x < to; ++x) quiet.push_back(x);
    }
    return quiet;
}

// The level of the noise in the high band: its median over PauseBlocks.
float PauseNoise(const std::vector<float>& high,
                 const std::vector<TPause>& pauses,
                 const std::vector<TBoundaryChoice>& choice) {
    std::vector<float> quiet;
    for (int64_t x : PauseBlocks(pauses, choice))
        if (x < int64_t(high.size())) quiet.push_back(high[size_t(x)]);
    return Percentile(quiet, 0.5);
}

// Where the voice of a line's end stops in a room, found from the level alone: the last block that
// stands within VoiceFade of the ending's loudest block (the room's own reverberation lies 10-15 dB
// below it), when from there the level with the noise taken out falls at half the room's slope at
// least, as a room's sound does from the moment the voice stops (a voice held softly, a nasal or a
// vowel, keeps its level). -1 when the ending shows no such place.
int64_t VoiceStopInRoom(
    const std::vector<float>& high, float edge, float noise, double room, int64_t from, int64_t e) {
    constexpr float Clear = 6.0f;
    constexpr float VoiceFade = 15.0f;
    // The ending's loudest block is looked for this far before its last clear block.
    constexpr int64_t EndingBlocks = 120;
    // How long the fall is measured after the stop: longer than a room's tail beats.
    constexpr int64_t FallBlocks = 30;
    constexpr double FallShare = 0.5;
    e = std::min(e, int64_t(high.size()) - 1);
    int64_t last = e;
    while (last > from && SmoothedAt(high, last) < edge + Clear) --last;
    if (last <= from) return -1;
    int64_t topAt = std::max(from, last - EndingBlocks);
    for (int64_t b = topAt; b <= last; ++b)
        if (SmoothedAt(high, b) > SmoothedAt(high, topAt)) topAt = b;
    const float top = SmoothedAt(high, topAt);
    int64_t stop = e;
    while (stop > topAt && SmoothedAt(high, stop) < top - VoiceFade) --stop;
    if (stop <= topAt) return -1;
    // The fall with the noise's power taken out, down to 20 dB below the noise.
    const double noisePower = std::pow(10.0, double(noise) / 10.0);
    const int64_t to = std::min<int64_t>(stop + FallBlocks, int64_t(high.size()));
    if (to - stop < 4) return -1;
    const double slope = FitLine(to - stop, [&](int64_t i) {
                             const double power =
                                 std::pow(10.0, double(SmoothedAt(high, stop + i)) / 10.0) - noisePower;
                             return 10.0 * std::log10(std::max(power, 0.01 * noisePower));
                         }).Slope;
    return slope <= -FallShare * room ? stop : -1;
}

// Where the voice of a falling end stops in a room of that slope (dB per block): where the level has
// fallen below the decay's top by the room's own reverberation. That lies 15 dB down (VoiceFade) in
// rooms of RT60 0.8 s (0.375 dB per block) and lower in shorter rooms: the sound a room holds under a
// voice of the same power grows with its reverberation time, so a room that dies away twice as fast
// holds it 3 dB lower, and the voice still fades through those 3 dB before it stops. Slower rooms
// keep 15 dB, the upper value measured there (an end cut inside the voice costs most).
int64_t StopBelowPeak(const std::vector<float>& high, const TDecay& d, double room) {
    constexpr double MeasuredSlope = 0.375;
    constexpr float VoiceFade = 15.0f;
    const float fade = VoiceFade + float(std::max(0.0, 10.0 * std::log10(room / MeasuredSlope)));
    const int64_t peak = d.Last - d.Blocks;
    const float top = SmoothedAt(high, peak);
    int64_t stop = peak;
    while (stop < d.Last && SmoothedAt(high, stop) >= top - fade) ++stop;
    return std::max(stop, d.VoiceStop);
}

// The last block of a falling end where the whole band still stands within HeldDb of its level at
// the high band's peak: the voice sounds on there, in its low band (a nasal, a voiced ending), while
// its high band has faded. A room's sound stands 10 dB and more below the voice the moment it stops,
// so a whole band that has fallen less than that is still the voice's.
int64_t VoiceHeldUntil(const std::vector<float>& whole, const TDecay& d) {
    constexpr float HeldDb = 4.0f;
    // The whole band's level at the peak: its loudest within the three blocks the levels are
    // smoothed over, on either side.
    constexpr int64_t Near = 4;
    const int64_t peak = d.Last - d.Blocks;
    float top = -std::numeric_limits<float>::infinity();
    for (int64_t b = std::max<int64_t>(0, peak - Near); b <= peak + Near; ++b)
        top = std::max(top, SmoothedAt(whole, b));
    int64_t held = peak;
    for (int64_t b = peak; b <= d.Last; ++b)
        if (SmoothedAt(whole, b) >= top - HeldDb) held = b;
    return held;
}

// The level of blocks b - half .. b + half with their powers averaged: a low voice's beats and
// an encoder's frames dip single blocks by 10 dB and more, which a mean of the decibels follows.
float PowerMeanAt(const std::vector<float>& db, int64_t b, int64_t half) {
    const auto n = int64_t(db.size());
    double sum = 0.0;
    for (int64_t x = b - half; x <= b + half; ++x)
        sum += std::pow(10.0, double(db[size_t(std::clamp<int64_t>(x, 0, n - 1))]) / 10.0);
    return float(10.0 * std::log10(sum / double(2 * half + 1)));
}

// How long a voice holds on in its low band after `from` (the stop found so far): while the whole
// band stands within LowHeldDb of its level at the high band's peak and does not fall, over
// HeldLag blocks, by half of what the room's slope takes off in that time. A room's sound lies
// 10 dB and more below the voice the moment it stops and falls at the room's slope from there; a
// voice held in its low band (a nasal, a murmured last syllable) keeps its level while its high
// band fades under the room's tail.
int64_t VoiceHeldInLowBand(const std::vector<float>& whole, const TDecay& d, double room, int64_t from) {
    // Between a voice held softly (a few dB down) and the room's sound (10 dB and more down).
    constexpr float LowHeldDb = 8.0f;
    // 45 ms: three of a low voice's beats (15 ms), less than a syllable.
    constexpr int64_t Half = 4;
    constexpr int64_t HeldLag = 10;
    constexpr double FallShare = 0.5;
    constexpr int64_t Near = 4;
    const int64_t peak = d.Last - d.Blocks;
    const auto n = int64_t(whole.size());
    if (n == 0) return from;
    float top = -std::numeric_limits<float>::infinity();
    for (int64_t b = std::max<int64_t>(0, peak - Near); b <= std::min(n - 1, peak + Near); ++b)
        top = std::max(top, PowerMeanAt(whole, b, Half));
    const auto fall = float(FallShare * room * double(HeldLag));
    int64_t held = from;
    while (held + 1 <= std::min(d.Last, n - 1)) {
        const float v = PowerMeanAt(whole, held + 1, Half);
        if (v < top - LowHeldDb || v < PowerMeanAt(whole, held + 1 - HeldLag, Half) - fall) break;
        ++held;
    }
    return held;
}

// The slope (dB per block) at which a room's tail falls below where the voice stops, to tell how
// long the fall left below that point takes: the median of the long falls' own slopes from their
// VoiceStop down to their last clear block. The fall from the voice's peak (`room`) holds the
// voice's own last fall into the room's sound, steeper than the room's (in the rooms measured the
// part below the stop falls at 70-80 % of it), so at that slope the fall left below the stop takes
// too little time and the ends were kept 100-200 ms in the tail. Where the falls below the stop run
// slower than LateShare of the peak's slope (45-60 % under brown noise at 20 dB), what lies there is
// not the room's decay alone but the noise under it: the peak's slope as before.
double SlopeBelowStop(const std::vector<TDecay>& decays, int64_t minBlocks, double room) {
    constexpr double LateShare = 0.65;
    // Taken 5 % steeper than the median, so that the end of a voice that fades on as slowly as the
    // room's sound is kept: an end cut inside the voice costs more than one left in the tail.
    constexpr double Steeper = 1.05;
    std::vector<float> late;
    for (const TDecay& d : decays)
        if (d.Blocks >= minBlocks && d.VoiceStop >= 0 && d.Last > d.VoiceStop)
            late.push_back(float(d.Drop / double(d.Last - d.VoiceStop)));
    const double below = Percentile(late, 0.5);
    return below >= LateShare * room ? Steeper * below : room;
}

// Whether the level from the stop found so far (or the decay's VoiceStop, when later) down to its
// last clear block sinks, but slowly: less than HeldFall a block and less than SlowShare of the
// tail's slope. The slope's stop puts the voice's stop as far ahead of the last clear block as the
// tail's slope takes to fall from the stop's level to there; below a level sinking this slowly that
// landed 100-200 ms into the room's sound, which in the rooms measured hovered a few dB over the
// noise's edge after the voice had stopped at the level's stop. A level that holds or rises there
// is a voice held on (in a small room, 8-16 dB over its noise); a voice held and then dying away at
// the room's slope falls over the same span at 40 % of that slope and more, one fading softly in a
// short room (1 dB a block) at 0.15 dB a block.
bool SlowBelowStop(const std::vector<float>& high, const TDecay& d, int64_t below, double tail) {
    constexpr double SlowShare = 0.25;
    // 2 dB in 100 ms.
    constexpr double HeldFall = 0.1;
    // Fewer blocks than this (30 ms) tell no slope.
    constexpr int64_t Least = 6;
    const int64_t from = std::max(below, d.VoiceStop);
    if (d.Last - from < Least) return false;
    const double slope =
        FitLine(d.Last - from, [&](int64_t i) { return double(SmoothedAt(high, from + 1 + i)); }).Slope;
    return -slope > 0.0 && -slope < std::min(HeldFall, SlowShare * tail);
}

// Whether the fall into pause p may tell a room's. A room's sound in a pause is a broadband noise
// (its share in spectral lines near 0); a pause whose sound lies in lines holds a hum (or a bed's
// notes), and there a dry voice's high band, above the hum's lines and the noise the codec leaves
// under them, falls smoothly from its last peak for 100 ms and more as a room's tail does: half of
// one recording's ends under a hum at 24 kbit/s did, and were cut 40-100 ms into their speech.
// Where a room lies under a hum, an end left in the room's tail costs less than one cut in the
// voice.
bool MayHoldRoomTail(const TPause& p) { return p.Tonal < LinesTonal; }

// Whether the short gaps inside the lines (between words, a stop's closure) fall to the noise as
// often as a dry voice's do. A dry voice's endings may fade as slowly and smoothly as a room's tail
// (14 of 30 did in one recording under pink noise, as many as in a room), but in a room the sound
// of the voice before a gap lies under it, 10-15 dB below the voice and falling at the room's
// slope, so a gap of up to GapBlocks seldom sinks to the noise itself: 0.3-1.8 times a second of
// speech in the rooms measured (down to 20 dB of the voice over the noise), 2.4-3.4 times in the
// dry recordings whose noise lies 20-25 dB below the voice. Where the voice stands far above the
// noise, a dry voice's gaps end above it too and this tells nothing: such a recording is judged by
// its endings alone.
bool GapsReachNoise(const std::vector<float>& high, float edge, const TEnds& ends) {
    // At the noise: less than 3 dB over its edge. Where the voice stands only 20-25 dB over the
    // noise, a room's sound in a short gap still lies a few dB over the edge (counted within 6 dB,
    // such rooms showed 3 gaps a second, as many as a dry voice).
    constexpr float AtNoise = 3.0f;
    // A gap the room's sound fills: shorter than a syllable.
    constexpr int64_t GapBlocks = 20;
    // A line's first and last 50 ms are left out: its onset and its ending's fall are not gaps.
    // A quiet run that touches what is left still counts as a gap (a line's edge at the noise,
    // some 0.1-0.3 a second of the rates below, which were measured so).
    constexpr int64_t Inset = 10;
    constexpr int64_t MinBlocks = 40;
    // Midway between the noisiest room's rate and the lowest dry one's.
    constexpr double DryGapsPerSecond = 2.1;
    constexpr double BlocksPerSecond = 1000.0 / 5.0;
    const int64_t step = TEnergyTrack::Step;
    std::vector<float> rates;
    for (size_t i = 0; i < ends.Starts.size(); ++i) {
        const int64_t a = std::max<int64_t>(0, ends.Starts[i] / step) + Inset;
        const int64_t b = std::min(ends.Finishes[i] / step - Inset, int64_t(high.size()));
        if (b - a < MinBlocks) continue;
        int gaps = 0;
        int64_t run = 0;
        for (int64_t x = a; x <= b; ++x) {
            if (x < b && SmoothedAt(high, x) < edge + AtNoise) {
                ++run;
                continue;
            }
            gaps += run > 0 && run <= GapBlocks;
            run = 0;
        }
        rates.push_back(float(double(gaps) * BlocksPerSecond / double(b - a)));
    }
    return !rates.empty() && Percentile(rates, 0.5) > DryGapsPerSecond;
}

}  // namespace

bool MayBeRoom(const TEnergyTrack& track, const TLevels& high, const std::vector<TPause>& pauses) {
    // Half the share CutRoomTails asks of the lines' ends: most of a recording's pauses end lines,
    // the rest fall between words, where a room's sound falls as well.
    constexpr double ScreenShare = 0.2;
    const int64_t step = TEnergyTrack::Step;
    int counted = 0, steady = 0;
    int64_t from = 0;
    for (const TPause& p : pauses) {
        if (MayHoldRoomTail(p)) {
            ++counted;
            steady +=
                EndDecay(track.HighDb, high.Edge, from / step, p.SpeechEnd / step, 1).Blocks >= RoomBlocks;
        }
        from = p.SpeechStart;
    }
    return steady > 0 && double(steady) > ScreenShare * double(counted);
}

bool CutRoomTails(const std::vector<TWarpedLine>& warped,
                  const std::vector<TPause>& pauses,
                  const std::vector<TBoundaryChoice>& choice,
                  const TPauseAnalysis& recording,
                  TEnds& ends) {
    constexpr int64_t MinBlocks = 10;
    constexpr double RoomShare = 0.4;
    constexpr int RoomEnds = 5;
    constexpr int64_t RoomDip = 8;
    // The stop is read on levels smoothed over three blocks, within a block: up to four blocks late.
    constexpr int64_t StopSlack = 4 * TEnergyTrack::Step;
    const size_t k = ends.Starts.size();
    const int64_t step = TEnergyTrack::Step;
    const std::vector<float>& high = recording.Track.HighDb;
    const float edge = recording.HighLevels.Edge;
    std::vector<TDecay> decays(k + 1);
    int counted = 0, steady = 0;
    for (size_t b = 1; b <= k; ++b) {
        if (choice[b].Pause < 0 || !MayHoldRoomTail(pauses[size_t(choice[b].Pause)])) continue;
        const int64_t from = std::max<int64_t>(0, ends.Starts[b - 1] / step);
        const int64_t e = pauses[size_t(choice[b].Pause)].SpeechEnd / step;
        ++counted;
        steady += EndDecay(high, edge, from, e, 1).Blocks >= RoomBlocks;
        decays[b] = EndDecay(high, edge, from, e, RoomDip);
    }
    if (steady < RoomEnds || double(steady) <= RoomShare * double(counted)) return false;
    if (GapsReachNoise(high, edge, ends)) return false;
    std::vector<float> falls;
    for (const TDecay& d : decays)
        if (d.Blocks >= RoomBlocks) falls.push_back(float(d.Fall));
    const double room = Percentile(falls, 0.5);
    if (room <= 0.0) return false;
    const double tail = SlopeBelowStop(decays, RoomBlocks, room);
    // The voice's last sound fades on under the room's reverberation after the stop found from the
    // level alone: up to HiddenFade, as a dry voice's last murmur does under the noise (FaintEdges.h).
    constexpr int64_t HiddenFade = MillisecondsToPositions(90);
    const float noise = PauseNoise(high, pauses, choice);
    // Each band's decay, from the tails below the voices' stops down to the pauses.
    TBandDecay bandDecay;
    if (!recording.Bands.empty()) {
        std::vector<int64_t> from, to;
        for (size_t b = 1; b <= k; ++b) {
            const TDecay& d = decays[b];
            if (choice[b].Pause < 0 || d.Blocks < RoomBlocks || d.VoiceStop < 0) continue;
            from.push_back(StopBelowPeak(high, d, room));
            to.push_back(pauses[size_t(choice[b].Pause)].SpeechEnd / step);
        }
        bandDecay = MeasureBandDecay(recording.Bands, BandNoise(recording.Bands, PauseBlocks(pauses, choice)),
                                     from, to);
    }
    // Without a band's rate the bands tell neither a renewal nor an onset out of a change of sound.
    const bool rated =
        std::ranges::any_of(bandDecay.Fall, [](const std::optional<double>& f) { return f.has_value(); });
    for (size_t b = 1; b <= k; ++b) {
        const TDecay& d = decays[b];
        if (choice[b].Pause < 0) continue;
        if (d.Blocks < MinBlocks || d.VoiceStop < 0) {
            // No fall from the voice's last peak to the noise: its tail beats or rises again (the
            // room's modes) or sinks too soon under the noise. The stop from the level alone.
            const int64_t from = std::max<int64_t>(0, ends.Starts[b - 1] / step);
            const int64_t e = pauses[size_t(choice[b].Pause)].SpeechEnd / step;
            const int64_t stop = VoiceStopInRoom(high, edge, noise, room, from, e);
            if (stop >= 0)
                ends.Finishes[b - 1] = std::min(
                    ends.Finishes[b - 1], std::max(ends.Starts[b - 1], stop * step + HiddenFade + Margin));
            continue;
        }
        const int64_t below = std::max(StopBelowPeak(high, d, room), VoiceHeldUntil(recording.Track.Db, d));
        // The room's slope may time the fall left below the stop too long (a tail that falls
        // slower than the room's median); the voice has stopped by then at the bands' last renewal
        // of their energy, when they show one at or past the warp's finish of the line's
        // synthesized speech. Where they renew nothing after the level's stop, or last before
        // that finish, they missed the voice's last sound (one fading at the room's rate, a soft
        // syllable under the room's sound of the one before) and their quiet after it tells
        // nothing: the slope's stop stays.
        const int64_t bySlope = d.Last - int64_t(d.Drop / tail);
        // Where the level sinks only slowly below its stop, the bands' renewals there are the
        // room's flicker, not a syllable: looking for one put ends 20-60 ms later on fresh draws.
        int64_t slopeStop = SlowBelowStop(high, d, below, tail) ? below : bySlope;
        if (rated && slopeStop > below) {
            const int64_t renewed = LastRenewal(recording.Bands, bandDecay, below, slopeStop);
            if (renewed > below && renewed >= warped[b - 1].Finish / step) slopeStop = renewed;
        }
        int64_t stop = std::max({below, slopeStop, VoiceHeldInLowBand(recording.Track.Db, d, room, below)});
        // Where the bands' spectrum last changes its shape near the stop, the voice's last phone
        // gives way to the room's sound, which keeps its shape as it dies away: the line ends no
        // later than ChangeBlocks after it (the change is read over that span), however long the
        // slope times the tail. Looked for from Before blocks ahead of the level's stop (a change
        // further ahead lies between two of the voice's phones: one 45 ms ahead was a last
        // phone's onset) to Past blocks past the slope's.
        if (rated) {
            constexpr int64_t ChangeBlocks = 10, Before = 7, Past = 20;
            const int64_t changed =
                LastChangeOfSound(recording.Bands, bandDecay, below - Before, bySlope + Past);
            if (changed >= 0) stop = std::min(stop, std::max(below, changed + ChangeBlocks));
        }
        ends.Finishes[b - 1] =
            std::min(ends.Finishes[b - 1], std::max(ends.Starts[b - 1], stop * step + Margin + StopSlack));
    }
    return true;
}

std::vector<TBoundaryChoice> OutsideBeds(std::vector<TBoundaryChoice> choice,
                                         const std::vector<TPause>& pauses) {
    for (TBoundaryChoice& c : choice)
        if (c.Pause >= 0 && OverBed(pauses[size_t(c.Pause)])) c.Pause = -1;
    return choice;
}

void KeepRoomOnsets(const std::vector<int64_t>& before,
                    const std::vector<TPause>& pauses,
                    const std::vector<TBoundaryChoice>& choice,
                    TEnds& ends) {
    for (size_t i = 0; i < ends.Starts.size(); ++i)
        if (choice[i].Pause < 0 || !OverBed(pauses[size_t(choice[i].Pause)])) ends.Starts[i] = before[i];
}

std::vector<TPause> PausesPastRoomTails(std::vector<TPause> pauses, const TPauseAnalysis& recording) {
    constexpr float Clear = 6.0f;
    const int64_t step = TEnergyTrack::Step;
    const std::vector<float>& high = recording.Track.HighDb;
    const float edge = recording.HighLevels.Edge;
    int64_t lineStart = 0;  // where the speech before p starts: the pause before p ends there
    for (TPause& p : pauses) {
        const int64_t lo = std::max(lineStart, p.SpeechEnd - SearchWindow) / step;
        int64_t x = std::min<int64_t>(p.SpeechEnd / step, int64_t(high.size()) - 1);
        while (x > lo && SmoothedAt(high, x - 1) < edge + Clear) --x;
        lineStart = p.SpeechStart;
        if (x > lo) p.SpeechEnd = std::min(p.SpeechEnd, x * step);
    }
    return pauses;
}

bool FillGapsPastRoomTails(std::vector<TBoundaryChoice>& choice, const std::vector<TBoundaryChoice>& past) {
    bool filled = false;
    for (size_t b = 1; b + 1 < choice.size(); ++b) {
        const int p = past[b].Pause;
        if (choice[b].Pause >= 0 || p < 0) continue;
        if ((choice[b - 1].Pause >= 0 && choice[b - 1].Pause >= p) ||
            (choice[b + 1].Pause >= 0 && choice[b + 1].Pause <= p))
            continue;
        choice[b] = past[b];
        filled = true;
    }
    return filled;
}
