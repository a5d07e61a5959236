// Each stage of the aligner on its own, with plain data whose answer is worked out by hand: the
// features and their normalisation, the synthesis's lines and cache (without the synthesizer), the
// warp's lines on the timeline, and the boundaries' placement and confidence.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "AlignTestSupport.h"
#include "BedEdges.h"
#include "Boundaries.h"
#include "Features.h"
#include "GappedEdges.h"
#include "Pauses.h"
#include "RoomDecay.h"
#include "RoomEdges.h"
#include "Synthesis.h"
#include "Tonality.h"
#include "VoiceBand.h"
#include "Warp.h"

namespace {

TEST(AlignStagesTest, FeaturesMeasureEnergyAndNormaliseOnTheSpeech) {
    // A 1 kHz tone of amplitude 8000 for 2000 positions, then digital silence: mean square 3.2e7
    // (75.05 dB) in the tone; silence has -20 dB (the 0.01 floor) and cepstra of exactly 0.
    std::vector<int16_t> s(4000, 0);
    for (size_t i = 0; i < 2000; ++i)
        s[i] = int16_t(std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 11025.0)));
    const TFeatures f = ComputeFeatures(s.data(), int64_t(s.size()));
    ASSERT_EQ(f.Count, 37);  // ceil(4000 / 110)
    EXPECT_NEAR(f.Energy[5], 75.05f, 0.1f);
    EXPECT_FLOAT_EQ(f.Energy[30], -20.0f);
    for (int k = 0; k < TFeatures::Cepstra; ++k) EXPECT_EQ(f.Frame(30)[k], 0.0f);

    // Five frames of silence, five of speech whose first cepstrum is 1 .. 5: the threshold lies
    // between, and the speech frames alone give mean 3 and variance 2.
    TFeatures g;
    g.Count = 10;
    g.Cepstrum.assign(10 * TFeatures::Cepstra, 0.0f);
    g.Delta = g.Cepstrum;
    g.Energy = {-20, -20, -20, -20, -20, 60, 60, 60, 60, 60};
    for (int i = 0; i < 5; ++i) g.Cepstrum[size_t((5 + i) * TFeatures::Cepstra)] = float(i + 1);
    const TNormalization n = Normalization({&g});
    EXPECT_FLOAT_EQ(n.Threshold, 0.0f);  // floor -20 + a quarter of the 80 dB range
    EXPECT_FLOAT_EQ(n.Mean[0], 3.0f);
    EXPECT_NEAR(n.InvStd[0], 1.0 / std::sqrt(2.0), 1e-6);
    TSequence out;
    AppendNormalized(g, n, out);
    ASSERT_EQ(out.Count, 10);
    ASSERT_EQ(out.Dim, NormalizedDim);
    // The last speech frame: 1.5 x (5 - 3) / sqrt(2); its activity fully on (x 3).
    EXPECT_NEAR(out.Frame(9)[0], 1.5 * 2.0 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(out.Frame(9)[NormalizedDim - 1], 3.0, 1e-4);
    // Silence is faded out: 1 / (1 + e^10) of it is left.
    EXPECT_NEAR(out.Frame(0)[NormalizedDim - 1], 3.0 / (1.0 + std::exp(10.0)), 1e-7);
}

TEST(AlignStagesTest, FeaturesOfASoundInDigitalSilenceDoNotDependOnItsLoudness) {
    // A 1 kHz tone in digital silence leaves most bands empty. A hundred times louder it is the
    // same sound: every band 40 dB higher, so the same cepstra (c1 .. c12 ignore a shift of all
    // bands); the empty bands must not stay at the logarithm's floor whatever the tone's level.
    auto tone = [](double amplitude) {
        std::vector<int16_t> s(3000);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = int16_t(
                std::lround(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 11025.0)));
        return ComputeFeatures(s.data(), int64_t(s.size()));
    };
    const TFeatures quiet = tone(300.0), loud = tone(30000.0);
    for (int k = 0; k < TFeatures::Cepstra; ++k)
        EXPECT_NEAR(quiet.Frame(12)[k], loud.Frame(12)[k], 0.05) << k;
}

TEST(AlignStagesTest, SynthesisMakesLinesQueriesAndKeepsWhatFits) {
    const TSpokenLine line = SpokenLineOf(std::vector<int16_t>(250, 1000));
    EXPECT_EQ(line.SpeechFrames, 3);         // ceil(250 / 110)
    EXPECT_EQ(line.Features.Count, 3 + 25);  // and the gap
    const TSpokenLine silent = SpokenLineOf({});
    EXPECT_EQ(silent.SpeechFrames, 0);

    const TQuery q = SpokenQuery({&line, &silent}, Normalization({&line.Features}));
    EXPECT_EQ(q.Frames.Count, 25 + 28 + 25);
    ASSERT_EQ(q.Lines.size(), 2u);
    EXPECT_EQ(q.Lines[0].From, 25);
    EXPECT_EQ(q.Lines[0].To, 28);
    EXPECT_EQ(q.Lines[1].From, 53);  // a line without speech still holds one frame
    EXPECT_EQ(q.Lines[1].To, 54);

    // Room for 50 frames: a line of 28 stays beside one of 10, not beside another of 28.
    TSpeechCache cache(50);
    const auto a = std::make_shared<const TSpokenLine>(line);
    cache.Keep({{TSpeechCache::Key("en", "a"), a}});
    EXPECT_EQ(cache.Find(TSpeechCache::Key("en", "a")), a);
    EXPECT_EQ(cache.Find(TSpeechCache::Key("ru", "a")), nullptr);
    cache.Keep({{"b", a}});
    EXPECT_EQ(cache.Find(TSpeechCache::Key("en", "a")), nullptr);
    TSpokenLine small;
    small.Features.Count = 10;
    cache.Keep({{"c", std::make_shared<const TSpokenLine>(small)}});
    EXPECT_EQ(cache.Find("b"), a);

    // A line whose speech failed is empty this time and not kept, so that the next time it is
    // spoken again.
    const std::vector<TSpokenLinePtr> failed =
        SpeakLines({"Hello there."}, "no-such-voice", &cache, nullptr, nullptr);
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_TRUE(failed[0]);
    EXPECT_EQ(failed[0]->SpeechFrames, 0);
    EXPECT_EQ(cache.Find(TSpeechCache::Key("no-such-voice", "Hello there.")), nullptr);
    EXPECT_EQ(cache.Find("b"), a);
}

TEST(AlignStagesTest, WarpPutsEachLineOnTheTimeline) {
    // A recording of 400 wandering frames; the query is its frames 100 .. 199 with 20 frames of
    // 150 .. 169 marked as the line's speech.
    std::mt19937 rng(5);
    const TSequence rec = RandomWalk(400, rng);
    TQuery q;
    q.Frames = {4, 100, {rec.Values.begin() + 100 * 4, rec.Values.begin() + 200 * 4}};
    q.Lines = {{50, 70}};
    // The stretch starts inside frame 30: frames are counted from the recording's start.
    const std::vector<TWarpedLine> w = WarpLines(q, rec, 3333, 400 * 110, 1, nullptr);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].Start, 150 * 110);
    EXPECT_EQ(w[0].Finish, 170 * 110);
    EXPECT_NEAR(w[0].Cost, 0.0f, 1e-6f);
    EXPECT_EQ(w[0].SpokenFrames, 20);
    EXPECT_TRUE(WarpLines(q, rec, 0, 3 * 110, 1, nullptr).empty());
}

// A stretch 0 .. 10000 of speech at 80 dB, with the pauses given; the tails hide nothing.
TPauseAnalysis Quiet(std::vector<TPause> pauses) {
    TPauseAnalysis a;
    a.Track.Db.assign(182, 80.0f);
    a.Track.HighDb = a.Track.Db;
    a.Levels.Edge = 10.0f;
    a.Pauses = std::move(pauses);
    return a;
}

TEST(AlignStagesTest, BoundariesGoIntoThePausesWithTheirMargins) {
    TPauseAnalysis rec = Quiet({{0, 1000, 0, 900}, {5100, 5900, 5100, 5900}, {9100, 10000, 9100, 10000}});
    std::vector<TWarpedLine> warped = {{1000, 5000, 1.0f, 40}, {6000, 9000, 1.0f, 30}};
    std::vector<TPlacedLine> p = PlaceLines(warped, rec, 0, 10000);
    ASSERT_EQ(p.size(), 2u);
    // 30 ms (331) of margin, or 0.4 of a shorter pause (800: 320).
    EXPECT_EQ(p[0].Start, 900 - 331);
    EXPECT_EQ(p[0].Finish, 5100 + 320);
    EXPECT_EQ(p[1].Start, 5900 - 320);
    EXPECT_EQ(p[1].Finish, 9100 + 331);
    // Equal costs match fully; the outer pauses lie 100 positions off: exp(-(100 / 3308)^2).
    const double outer = std::exp(-std::pow(100.0 / 3308.0, 2.0));
    EXPECT_NEAR(p[0].Confidence, 0.4 + 0.3 * outer + 0.3, 1e-6);
    EXPECT_NEAR(p[1].Confidence, 0.4 + 0.3 + 0.3 * outer, 1e-6);
    // A line four times longer than its synthesized share is in doubt: halved.
    warped[0].SpokenFrames = 10;
    warped[1].SpokenFrames = 60;
    p = PlaceLines(warped, rec, 0, 10000);
    EXPECT_NEAR(p[0].Confidence, 0.5 * (0.4 + 0.3 * outer + 0.3), 1e-6);

    // No pause between the lines: both meet at the centre of the quietest 5 ms block near the
    // middle, with its neighbours (block 100, positions 5500 .. 5554: 40 + 0 + 40 dB).
    rec = Quiet({{0, 1000, 0, 900}, {9100, 10000, 9100, 10000}});
    rec.Track.Db[99] = rec.Track.Db[101] = 40.0f;
    rec.Track.Db[100] = 0.0f;
    p = PlaceLines({{1000, 5000, 1.0f, 40}, {5200, 9000, 1.0f, 30}}, rec, 0, 10000);
    EXPECT_EQ(p[0].Finish, 5527);
    EXPECT_EQ(p[1].Start, 5527);
}

TEST(AlignStagesTest, ALineStartsWhereItsSpeechRisesOutOfAFadingNote) {
    // A pause (blocks 93 .. 106) ends in a note at 70 dB that fades 0.3 dB a block until the
    // speech rises out of it at block 140 (position 7700), where the warp starts the line.
    TPauseAnalysis rec = Quiet({{0, 1000, 0, 900}, {5100, 5900, 5100, 5900}, {9100, 10000, 9100, 10000}});
    for (size_t b = 93; b < 107; ++b) rec.Track.Db[b] = 30.0f;
    for (size_t b = 107; b < 140; ++b) rec.Track.Db[b] = 70.0f - 0.3f * float(b - 107);
    rec.Track.HighDb = rec.Track.Db;
    const std::vector<TWarpedLine> warped = {{1000, 5000, 1.0f, 40}, {7700, 9000, 1.0f, 30}};
    std::vector<TPlacedLine> p = PlaceLines(warped, rec, 0, 10000);
    ASSERT_EQ(p.size(), 2u);
    // The levels are smoothed over three blocks: the rise shows in block 139 (7645), less the margin.
    EXPECT_EQ(p[1].Start, 7645 - 331);
    EXPECT_EQ(p[0].Finish, 5100 + 320);
    // A sound that drops in a step is a word before a held sound, not a fading note: the start
    // stays at the pause.
    for (size_t b = 117; b < 140; ++b) rec.Track.Db[b] = 62.0f;
    rec.Track.HighDb = rec.Track.Db;
    p = PlaceLines(warped, rec, 0, 10000);
    EXPECT_EQ(p[1].Start, 5900 - 320);
    // Nor is a short sound followed by noise that wanders 1 dB either side of 30 dB and drifts
    // 0.5 dB down over the 25 blocks fitted: its line falls less than three times the scatter
    // around it (1/3 dB once smoothed).
    for (size_t b = 107; b < 111; ++b) rec.Track.Db[b] = 60.0f;
    for (size_t b = 111; b < 140; ++b)
        rec.Track.Db[b] = 30.0f + (b % 2 ? 1.0f : -1.0f) - 0.02f * float(b - 111);
    rec.Track.HighDb = rec.Track.Db;
    p = PlaceLines(warped, rec, 0, 10000);
    EXPECT_EQ(p[1].Start, 5900 - 320);
}

TEST(AlignStagesTest, ALineStartsAtAFirstWordThatFadesSmoothlyWhileItsHighBandLiesAtTheNoise) {
    // A pause at 30 dB (blocks 93 .. 220, 0.7 s) before a first word ("Well, ...") at 70 dB that
    // fades 0.3 dB a block until the rest rises at block 253, where the warp starts the line. Its
    // high band falls smoothly by 4.6 dB too, but from 35 dB, 5 dB over the pause's noise there: not
    // a note's fade clear of the noise, so the start stays at the pause.
    TPauseAnalysis rec = Quiet({{0, 1000, 0, 900}, {5100, 12100, 5100, 12100}, {16100, 17600, 16100, 17600}});
    rec.Track.Db.assign(320, 80.0f);
    rec.Track.HighDb = rec.Track.Db;
    for (size_t b = 93; b < 220; ++b) rec.Track.Db[b] = rec.Track.HighDb[b] = 30.0f;
    for (size_t b = 220; b < 253; ++b) {
        rec.Track.Db[b] = 70.0f - 0.3f * float(b - 220);
        rec.Track.HighDb[b] = 35.0f - 0.14f * float(b - 220);
    }
    for (size_t b = 293; b < 320; ++b) rec.Track.Db[b] = rec.Track.HighDb[b] = 30.0f;
    const std::vector<TWarpedLine> warped = {{1000, 5000, 1.0f, 40}, {253 * 55, 16000, 1.0f, 30}};
    std::vector<TPlacedLine> p = PlaceLines(warped, rec, 0, 17600);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].Start, 12100 - 331);
    // The same fade 10 dB higher in the high band is a note's: the start goes to the rise.
    for (size_t b = 220; b < 253; ++b) rec.Track.HighDb[b] += 10.0f;
    p = PlaceLines(warped, rec, 0, 17600);
    EXPECT_NEAR(double(p[1].Start), 253 * 55 - 331, 110.0);
    // A syllable held after its attack (high band 50 dB for 30 ms, then 45 dB falling 0.05 dB a
    // block: 1.3 dB over the blocks fitted) is no fading note either.
    for (size_t b = 220; b < 253; ++b) rec.Track.HighDb[b] = b < 226 ? 50.0f : 45.0f - 0.05f * float(b - 226);
    p = PlaceLines(warped, rec, 0, 17600);
    EXPECT_EQ(p[1].Start, 12100 - 331);
}

// Speech at 80 dB up to block 200; a pause over a bed at 50 dB (high band 35 dB) up to block 400;
// the next line's speech at 75 dB (high band 65 dB) up to block 600, which the warp starts at
// block 440. What sounds from block 400 on is each test's.
TPauseAnalysis SpeechAfterABed() {
    TPauseAnalysis rec;
    rec.Track.Db.assign(600, 75.0f);
    rec.Track.HighDb.assign(600, 65.0f);
    for (size_t b = 0; b < 200; ++b) rec.Track.Db[b] = rec.Track.HighDb[b] = 80.0f;
    for (size_t b = 200; b < 400; ++b) {
        rec.Track.Db[b] = 50.0f;
        rec.Track.HighDb[b] = 35.0f;
    }
    rec.Levels.Edge = 52.0f;
    rec.HighLevels.Edge = 38.0f;
    rec.Pauses = {{0, 0, 0, 0}, {200 * 55, 400 * 55, 200 * 55, 400 * 55, 1.0f}};
    return rec;
}
const std::vector<TWarpedLine> WarpAfterABed = {{0, 200 * 55, 1.0f, 40}, {440 * 55, 600 * 55, 1.0f, 30}};

TEST(AlignStagesTest, OverAMusicBedALineStartsWhereItsSpeechRisesOutOfANoteFadingInTheHighBand) {
    // At block 400 a plucked note sets in: the pad holds the whole band at 53 dB while the note's
    // high band fades from 50 dB, 0.4 dB a block. The voice sets in softly at block 440 (high band
    // 42 dB, 5 dB over the note, under the bed's 8 dB clearance), and stands clear of the bed from
    // block 460.
    TPauseAnalysis rec = SpeechAfterABed();
    for (size_t b = 400; b < 460; ++b) {
        rec.Track.Db[b] = b < 440 ? 53.0f : 55.0f;
        rec.Track.HighDb[b] = b < 440 ? 50.0f - 0.4f * float(b - 400) : 42.0f;
    }
    const std::vector<TWarpedLine>& warped = WarpAfterABed;
    // The rise shows in the smoothed high band at block 441 (24255), less the margin; the bed's
    // clear edge (block 459) lies after the soft first sound.
    EXPECT_EQ(PlaceLines(warped, rec, 0, 600 * 55)[1].Start, 24255 - 331);
    // Where the bed sounds alone until more than half a window after the rise, the rise is the
    // bed's next note: the start goes no later than half a window (384) and the margin before that
    // point (the bed's clear edge, block 459, less its hidden rise, lies later).
    rec.Pauses[1].BedUntil = 450 * 55;
    EXPECT_EQ(PlaceLines(warped, rec, 0, 600 * 55)[1].Start, 450 * 55 - 384 - 331);
    // Where the bed stops sounding alone before the rise (the voice's first sound breaks its
    // peaks under the note), the start goes no later than half a window (384) after it.
    rec.Pauses[1].BedUntil = 430 * 55;
    EXPECT_EQ(PlaceLines(warped, rec, 0, 600 * 55)[1].Start, 430 * 55 + 384 - 331);
    // Over noise a fade must show in the whole band too: the start stays at the pause.
    rec.Pauses[1].Tonal = 0.0f;
    EXPECT_EQ(PlaceLines(warped, rec, 0, 600 * 55)[1].Start, 400 * 55 - 331);
}

TEST(AlignStagesTest, OverAMusicBedALineStartsNoEarlierThanWhereTheBedStopsSoundingAlone) {
    // At block 400 a note is struck 10 dB over the bed; the voice follows the note at block 440
    // with no gap, so the bed's clear edge runs back to the note (block 401), too far before the
    // warp's start to be the line's.
    TPauseAnalysis rec = SpeechAfterABed();
    for (size_t b = 400; b < 440; ++b) {
        rec.Track.Db[b] = 60.0f;
        rec.Track.HighDb[b] = 45.0f;
    }
    const std::vector<TWarpedLine>& warped = WarpAfterABed;
    // Where the bed was not found alone after the pause, the start stays at its edge.
    EXPECT_EQ(PlaceLines(warped, rec, 0, 600 * 55)[1].Start, 400 * 55 - 331);
    // The bed sounds alone until block 445: the start goes half a window (384) before it, less
    // the margin.
    rec.Pauses[1].BedUntil = 445 * 55;
    EXPECT_EQ(PlaceLines(warped, rec, 0, 600 * 55)[1].Start, 445 * 55 - 384 - 331);
    // Where the bed seems alone until block 470 (a voice's soft first sound scores so), the warp's
    // earlier start holds.
    rec.Pauses[1].BedUntil = 470 * 55;
    EXPECT_EQ(PlaceLines(warped, rec, 0, 600 * 55)[1].Start, 440 * 55 - 331);

    // A recording whose long pauses lie mostly over a bed has it under all of them: a pause whose
    // share in peaks a note's attack lowered to 0.8 is the bed's, and a short one at 0.6, not one
    // of noise (0.2).
    auto pauses = [](std::vector<std::pair<int64_t, float>> lengthAndTonal) {
        std::vector<TPause> out;
        int64_t at = 0;
        for (const auto& [length, tonal] : lengthAndTonal) {
            out.push_back({at, at + length, at, at + length, tonal});
            at += length + 5000;
        }
        return out;
    };
    std::vector<TPause> bed =
        pauses({{2000, 1.0f}, {2000, 0.99f}, {3000, 0.95f}, {2000, 0.8f}, {2000, 0.2f}, {500, 0.6f}});
    MarkBedPauses(bed);
    std::vector<bool> marked;
    for (const TPause& p : bed) marked.push_back(p.Bed);
    EXPECT_EQ(marked, std::vector<bool>({true, true, true, true, false, true}));
    // Not where they lie in a hum's lines (0.7) with one pause in peaks, nor where only pauses
    // shorter than two frames (1024) are the bed's, nor where a two-line recording's music intro
    // and outro alone make the majority.
    for (auto other : {pauses({{2000, 0.7f}, {2000, 0.72f}, {2000, 0.68f}, {2000, 1.0f}}),
                       pauses({{800, 1.0f}, {800, 1.0f}, {800, 1.0f}, {2000, 0.7f}, {2000, 0.7f}}),
                       pauses({{2000, 1.0f}, {2000, 0.7f}, {2000, 1.0f}})}) {
        MarkBedPauses(other);
        for (const TPause& p : other) EXPECT_FALSE(p.Bed);
    }
}

// Speech at 80 dB over blocks 0 .. 600.
std::vector<float> SpeechDb() { return std::vector<float>(600, 80.0f); }

// The same with steady noise at 30 dB over the pause.
std::vector<float> NoiseInThePause() {
    std::vector<float> db = SpeechDb();
    std::fill(db.begin() + 200, db.begin() + 440, 30.0f);
    return db;
}

// The levels `db` in both bands, edges at `edge` dB in both and one pause over blocks 200 .. 440
// between two lines, which PlaceAroundAPause places.
TPauseAnalysis AroundAPause(const std::vector<float>& db, float edge = 40.0f) {
    TPauseAnalysis a;
    a.Track.Db = db;
    a.Track.HighDb = db;
    a.Levels.Edge = a.HighLevels.Edge = edge;
    a.Pauses = {{0, 0, 0, 0}, {200 * 55, 440 * 55, 200 * 55, 440 * 55}};
    return a;
}

std::vector<TPlacedLine> PlaceAroundAPause(const TPauseAnalysis& a) {
    const std::vector<TWarpedLine> warped = {{0, 200 * 55, 1.0f, 40}, {440 * 55, 600 * 55, 1.0f, 30}};
    return PlaceLines(warped, a, 0, 600 * 55);
}

TEST(AlignStagesTest, ALineEndsWhereItsSpeechFadesOutUnderTheNoise) {
    // Speech at 80 dB, a pause of 1.2 s (blocks 200 .. 440) of noise at 30 dB that wanders by
    // 20 % from block to block, speech again. The first line's last tailBlocks go on 3 dB over the
    // noise: hardly a block stands out of it, their sum does; the next line's first onsetBlocks
    // set in 6 dB over it.
    auto track = [](int64_t tailBlocks, int64_t onsetBlocks) {
        std::mt19937 random(7);
        std::normal_distribution<double> wander(0.0, 0.2);
        std::vector<float> db = SpeechDb();
        for (int64_t b = 200; b < 440; ++b) {
            const double speech = b < 200 + tailBlocks ? 2.0 : b >= 440 - onsetBlocks ? 4.0 : 1.0;
            const double power = std::max(0.05, 1.0 + wander(random)) * speech;
            db[size_t(b)] = float(30.0 + 10.0 * std::log10(power));
        }
        return AroundAPause(db);
    };
    std::vector<TPlacedLine> p = PlaceAroundAPause(track(50, 12));
    ASSERT_EQ(p.size(), 2u);
    // The finish where the 250 ms tail gives way to the noise, within 30 ms (331 positions),
    // without a margin; the start 30 ms before the 60 ms onset, within two blocks.
    EXPECT_NEAR(double(p[0].Finish), (200 + 50) * 55, 331.0);
    EXPECT_NEAR(double(p[1].Start), (440 - 12) * 55 - 331, 110.0);
    // A 100 ms murmur is followed too; 60 ms is no more than a codec smears an ending over, and the
    // noise alone has no tail: the ends keep their 30 ms margins.
    EXPECT_NEAR(double(PlaceAroundAPause(track(20, 0))[0].Finish), (200 + 20) * 55, 331.0);
    for (int64_t tail : {12, 0}) {
        p = PlaceAroundAPause(track(tail, 0));
        EXPECT_EQ(p[0].Finish, 200 * 55 + 331);
        EXPECT_EQ(p[1].Start, 440 * 55 - 331);
    }
}

TEST(AlignStagesTest, UnderAHumALineEndsWhereItsHighBandEnds) {
    // Speech at 80 dB up to block 200, whose whole band fades by 0.6 dB a block from block 170
    // down to a pause (blocks 200 .. 440) at 60 dB, where the whole band's edge lies at 62 dB; its
    // high band stops at block 200, down to 30 dB (edge 35 dB: 45 dB below the speech, nothing
    // hidden). The whole band's straight line from 72 dB (block 183) hides 27 dB more: 0.8 x 27 /
    // 0.64 blocks, 168 ms.
    TPauseAnalysis rec = AroundAPause(SpeechDb(), 35.0f);
    for (size_t b = 170; b < 200; ++b) rec.Track.Db[b] = 80.0f - 0.6f * float(b - 170);
    for (size_t b = 200; b < 440; ++b) {
        rec.Track.Db[b] = 60.0f;
        rec.Track.HighDb[b] = 30.0f;
    }
    rec.Levels.Edge = 62.0f;
    // Under a broadband noise the voice's low harmonics may go on 100 ms (1103 positions) after
    // the high band's tail.
    EXPECT_EQ(PlaceAroundAPause(rec)[0].Finish, 200 * 55 + 1103);
    // Under a hum (the pause's sound in spectral lines) the high band tells most of the end: half
    // of that reach, 50 ms (551 positions), for a final nasal's last periods.
    rec.Pauses[1].Tonal = 0.7f;
    EXPECT_EQ(PlaceAroundAPause(rec)[0].Finish, 200 * 55 + 551);
}

TEST(AlignStagesTest, ASlowFaintOnsetIsFollowedAndACodecsPreEchoIsNot) {
    // Speech at 80 dB, a pause of 1.2 s (blocks 200 .. 440) of steady noise at 30 dB, speech
    // again; the second line's first onsetBlocks set in at `gain` times the noise's power. The
    // noise alone never climbs, so the bar is the least one (1), before a quick onset 3.
    auto track = [](int64_t onsetBlocks, double gain) {
        std::vector<float> db = SpeechDb();
        for (int64_t b = 200; b < 440; ++b)
            db[size_t(b)] = float(30.0 + 10.0 * std::log10(b >= 440 - onsetBlocks ? gain : 1.0));
        return AroundAPause(db);
    };
    // A breathy onset of 150 ms, 2.2 dB over the noise: its climb (1.66 - 1 - 0.6 = 0.06 a block,
    // 1.8 in 30 blocks) tops the bar but not three times it; it rises for longer than an audio
    // frame, so the start goes 30 ms before it, within two blocks.
    EXPECT_NEAR(double(PlaceAroundAPause(track(30, 1.66))[1].Start), (440 - 30) * 55 - 331, 110.0);
    // 40 ms 2.8 dB over it (a climb of 0.3 a block, 2.4 in all), as a codec's pre-echo spreads
    // before an attack: the start keeps its 30 ms margin before the pause's edge.
    EXPECT_EQ(PlaceAroundAPause(track(8, 1.9))[1].Start, 440 * 55 - 331);
}

TEST(AlignStagesTest, ASlowVoicedOnsetThatDipsToTheNoiseIsFollowedInTheVoiceBand) {
    // Speech at 80 dB, a pause of 1.2 s (blocks 200 .. 440) of steady noise at 30 dB, speech again.
    // In the voice band alone the second line's first `blocks` rise 2 dB over the noise (1.6 times
    // its power) but for every fourth block, which dips to 0.4 times it: at a tail's drift the sum
    // climbs 3 x 0.4 - 0.8 = 0.4 every four blocks, at the quick onset's drift (0.6) and the gapped
    // one's (0.3) it never climbs more than 0.9. The noise alone never climbs: the bar is 3.
    auto rec = [](int64_t blocks) {
        TPauseAnalysis a = AroundAPause(NoiseInThePause());
        a.VoiceTrack.Db = a.Track.Db;
        for (int64_t k = 0; k < blocks; ++k)
            a.VoiceTrack.Db[size_t(439 - k)] = float(30.0 + 10.0 * std::log10(k % 4 == 0 ? 0.4 : 1.6));
        return a;
    };
    // 200 ms climb 4: the start goes 30 ms before it, within two blocks.
    EXPECT_NEAR(double(PlaceAroundAPause(rec(40))[1].Start), (440 - 40) * 55 - 331, 110.0);
    // 60 ms climb no more than 1.2, under the bar; the start keeps its margin before the pause's edge.
    EXPECT_EQ(PlaceAroundAPause(rec(12))[1].Start, 440 * 55 - 331);
}

TEST(AlignStagesTest, FaintEdgesThatStandOutOnlyInTheHighBandAreFollowed) {
    // Speech at 80 dB, a pause of 1.2 s (blocks 200 .. 440) of steady noise at 30 dB in both bands,
    // speech again. In the high band alone the first line's last 150 ms (a fricative fading) and
    // the second line's first 60 ms (a breath) lie 3 dB over the noise; the whole band shows
    // neither (under pink noise its low end drowns them).
    TPauseAnalysis a = AroundAPause(NoiseInThePause());
    std::fill(a.Track.HighDb.begin() + 200, a.Track.HighDb.begin() + 230, 33.0f);
    std::fill(a.Track.HighDb.begin() + 428, a.Track.HighDb.begin() + 440, 33.0f);
    const std::vector<TPlacedLine> p = PlaceAroundAPause(a);
    ASSERT_EQ(p.size(), 2u);
    // The finish where the high band's tail ends, within 30 ms; the start 30 ms before the breath,
    // within two blocks (without the high band: 30 ms margins at the pause's edges).
    EXPECT_NEAR(double(p[0].Finish), (200 + 30) * 55, 331.0);
    EXPECT_NEAR(double(p[1].Start), (440 - 12) * 55 - 331, 110.0);
}

TEST(AlignStagesTest, FaintSoundsApartFromALinesLoudSpeechAreTheLines) {
    // Speech at 80 dB, a pause of 1.2 s (blocks 200 .. 440) of steady noise at 30 dB, speech again.
    // In the voice band alone the first line's last 80 ms (a final stop's release) and the second
    // line's first 80 ms (a soft "l") stand 3 dB over the noise (a climb of 2 - 1 - 0.3 = 0.7 a
    // block), each `gap` blocks of the noise alone from the line's loud speech. The noise alone
    // never climbs: the bar is three times the least one, 3.
    auto rec = [](int64_t gap, float click = 0.0f, float over = 3.0f, double wander = 0.0) {
        std::vector<float> db = NoiseInThePause();
        // A wandering noise: its level held 40 ms at a time, drawn `wander` dB either way, in the
        // middle of the pause (away from the faint sounds, where its bar is measured).
        std::mt19937 random(7);
        std::normal_distribution<double> drawn(0.0, 1.0);
        for (size_t b = 264; b < 376; b += 8)
            std::fill_n(db.begin() + ptrdiff_t(b), 8, float(30.0 + wander * drawn(random)));
        TPauseAnalysis a = AroundAPause(db);
        a.VoiceTrack.Db = a.Track.Db;
        std::fill(a.VoiceTrack.Db.begin() + 200 + gap, a.VoiceTrack.Db.begin() + 216 + gap, 30.0f + over);
        std::fill(a.VoiceTrack.Db.begin() + 424 - gap, a.VoiceTrack.Db.begin() + 440 - gap, 30.0f + over);
        // A click of one block `click` dB loud, 50 ms from each line's loud speech.
        if (click > 0.0f) a.VoiceTrack.Db[210] = a.VoiceTrack.Db[429] = click;
        return a;
    };
    // After a gap of 60 ms (a stop's closure) the finish goes where the faint sound ends (no margin:
    // it fades on under the noise) and the start 30 ms before it, within two blocks; a climb from
    // the pause's edge falls back in the gap and never reaches it.
    std::vector<TPlacedLine> p = PlaceAroundAPause(rec(12));
    EXPECT_NEAR(double(p[0].Finish), (200 + 28) * 55, 110.0);
    EXPECT_NEAR(double(p[1].Start), (440 - 28) * 55 - 331, 110.0);
    // 200 ms from the loud speech they are not the line's (the climb from 60 ms into the pause falls
    // 3 below its start, 0.3 a block, within 50 ms): the ends keep their margins at the pause's edges.
    // So with a mouth click 50 ms out, however loud: a block is no sound of the line's.
    for (float click : {0.0f, 60.0f}) {
        p = PlaceAroundAPause(rec(40, click));
        EXPECT_EQ(p[0].Finish, 200 * 55 + 331) << click;
        EXPECT_EQ(p[1].Start, 440 * 55 - 331) << click;
    }
    // Where the pause's noise wanders 1.5 dB, it climbs higher alone, and so does the bar: a sound
    // 2 dB over it (a climb of 16 x (1.58 - 1.3) = 4.5), followed over the steady noise, is not;
    // one 4 dB over it (19.4) still is.
    EXPECT_NEAR(double(PlaceAroundAPause(rec(12, 0.0f, 2.0f))[0].Finish), (200 + 28) * 55, 110.0);
    p = PlaceAroundAPause(rec(12, 0.0f, 2.0f, 1.5));
    EXPECT_EQ(p[0].Finish, 200 * 55 + 331);
    EXPECT_EQ(p[1].Start, 440 * 55 - 331);
    p = PlaceAroundAPause(rec(12, 0.0f, 4.0f, 1.5));
    EXPECT_NEAR(double(p[0].Finish), (200 + 28) * 55, 110.0);
    EXPECT_NEAR(double(p[1].Start), (440 - 28) * 55 - 331, 110.0);
}

TEST(AlignStagesTest, AFaintSoundApartFromTheLineMayFallBackAnywhereInThePause) {
    // Speech at 80 dB, a pause of noise at 30 dB from block 40 to `speechStart`, speech again; 12
    // blocks (60 ms, within the gap's freedom either way) from the line before's loud speech (`tail`) or the
    // line after's (`onset`) a sound of 16 blocks stands 3 dB over the noise: a climb of 2 - 1 - 0.3 = 0.7 a
    // block, 11.1 in all, over a bar of 3. After it the sum falls 0.3 a block in the noise: 3 below its peak
    // 11 blocks on, 39 blocks from the pause's edge, past the limit of 30 blocks (1650 positions) that the
    // edge may move.
    auto track = [](int64_t speechStart, bool tail, bool onset) {
        TEnergyTrack t;
        t.Db.assign(200, 80.0f);
        std::fill(t.Db.begin() + 40, t.Db.begin() + speechStart, 30.0f);
        if (tail) std::fill(t.Db.begin() + 52, t.Db.begin() + 68, 33.0f);
        if (onset) std::fill(t.Db.begin() + speechStart - 28, t.Db.begin() + speechStart - 12, 33.0f);
        return t;
    };
    const TFaintNoise noise{.Valid = true, .Level = 30.0f, .EndHeight = 3.0f, .StartHeight = 3.0f};
    // In a pause of 100 blocks the fall lies in the pause: both edges go to the sound's far side,
    // 28 blocks into the pause (within the limit).
    const TPause wide{40 * 55, 140 * 55, 40 * 55, 140 * 55};
    EXPECT_EQ(GappedTail(track(140, true, true), wide, noise, 1650), 28 * 55);
    EXPECT_EQ(GappedOnset(track(140, true, true), wide, noise, 1650), 28 * 55);
    // In one of 36 blocks the other line's speech follows 8 blocks of the noise after the sound:
    // the climb never falls back, and the sound is not the line's.
    const TPause narrow{40 * 55, 76 * 55, 40 * 55, 76 * 55};
    EXPECT_EQ(GappedTail(track(76, true, false), narrow, noise, 1650), 0);
    EXPECT_EQ(GappedOnset(track(76, false, true), narrow, noise, 1650), 0);
    // A sound of 36 blocks 12 blocks from either line's loud speech (a word said on its own, "Well,
    // ...", a nasal after a dip) peaks 48 blocks into the pause, past the limit, and falls back 10
    // blocks on in the noise: it is the line's, and its edge moves the whole limit (to the pause's
    // middle with its margin).
    TEnergyTrack word = track(140, false, false);
    std::fill(word.Db.begin() + 92, word.Db.begin() + 128, 33.0f);
    EXPECT_EQ(GappedOnset(word, wide, noise, 1650), 1650);
    word = track(140, false, false);
    std::fill(word.Db.begin() + 52, word.Db.begin() + 88, 33.0f);
    EXPECT_EQ(GappedTail(word, wide, noise, 1650), 1650);
}

TEST(AlignStagesTest, AFaintSoundUpToAClosuresLengthBeforeALineIsTheLinesButNotAfterOne) {
    // Speech at 80 dB, a pause of noise at 30 dB over blocks 40 .. 140, speech again. 90 ms (18
    // blocks) from each line's loud speech a sound of 16 blocks stands 3 dB over the noise (a climb
    // of 2 - 1 - 0.3 = 0.7 a block, 11.1 in all, over a bar of 3); between them the noise dips to
    // 27 dB (each block takes 1.3 - 0.5 = 0.8 off the sum), so a climb that must cross more than 3
    // such blocks falls back before the sound.
    TEnergyTrack t;
    t.Db.assign(200, 80.0f);
    std::fill(t.Db.begin() + 40, t.Db.begin() + 140, 30.0f);
    std::fill(t.Db.begin() + 40, t.Db.begin() + 58, 27.0f);
    std::fill(t.Db.begin() + 58, t.Db.begin() + 74, 33.0f);
    std::fill(t.Db.begin() + 106, t.Db.begin() + 122, 33.0f);
    std::fill(t.Db.begin() + 122, t.Db.begin() + 140, 27.0f);
    const TFaintNoise noise{.Valid = true, .Level = 30.0f, .EndHeight = 3.0f, .StartHeight = 3.0f};
    const TPause p{40 * 55, 140 * 55, 40 * 55, 140 * 55};
    // Before the start the climb may begin up to 100 ms (20 blocks) into the pause, past the 18 dip
    // blocks (it needs 15 or more; at 12 it falls back): the start goes to the sound's far side, 34
    // blocks from the pause's edge.
    EXPECT_EQ(GappedOnset(t, p, noise, 3300), 34 * 55);
    // After the end only up to 60 ms (12 blocks): the climb falls back in the dip.
    EXPECT_EQ(GappedTail(t, p, noise, 3300), 0);
}

TEST(AlignStagesTest, TheGappedBarsAreMeasuredForwardWithTheEndsGapAndBackWithTheStartsGap) {
    // A pause of noise at 0 dB (power 1) over blocks 0 .. 480 with one block at 10 dB (power 10)
    // at 238: its level is 0 dB (the block lies in 16 of its 465 windows). Runs start every 4
    // blocks in its middle half, 120 .. 360: forward at 120, 124, .. 356, back at 359, 355, .. 123;
    // 60 each way, so the bar is 3 times the 4th highest (the 95th percentile). Each noise block
    // adds 1 - 1 - 0.3 = -0.3 to a climb, the loud one 10 - 1.3 = 8.7; a climb may start up to the
    // gap past its run's start, so it reaches 8.7 less 0.3 a block it still crosses.
    TEnergyTrack t;
    t.Db.assign(480, 0.0f);
    t.Db[238] = 10.0f;
    const std::vector<TFaintNoise> noise = MeasureGapNoise(t, {TPause{0, 480 * 55, 0, 480 * 55}});
    ASSERT_EQ(noise.size(), 1u);
    EXPECT_TRUE(noise[0].Valid);
    EXPECT_NEAR(noise[0].Level, 0.0, 1e-4);
    // Forward the nearest runs start 2, 6, 10, 14 blocks before the loud block; the end's gap is 12 blocks
    // (60 ms), so the 4th still crosses 2: 3 * (8.7 - 0.6).
    EXPECT_NEAR(noise[0].EndHeight, 24.3, 1e-3);
    // Back the nearest start 1, 5, 9, 13 blocks after it; the start's gap is 20 blocks (100 ms), so all
    // four skip every noise block: 3 * 8.7.
    EXPECT_NEAR(noise[0].StartHeight, 26.1, 1e-3);
}

TEST(AlignStagesTest, TheLastLineEndsAtTheLongQuietAfterItsFadingSound) {
    auto at = [](double seconds) { return int64_t(seconds * 11025.0); };
    // The warp ends the last line at 3.0 s; its sound fades on in the room until 3.55 s, then
    // 1.45 s of quiet run to the end. 550 ms away, the quiet costs (550 / 300)^2 = 3.36, more than
    // taking no pause (3), less its length's bonus 0.5 ln(1450 / 100) = 1.34: 2.02.
    const std::vector<TPause> pauses = {{at(0), at(0.5), at(0), at(0.5)},
                                        {at(3.55), at(5.0), at(3.55), at(5.0)}};
    const std::vector<TBoundaryChoice> choice =
        ChooseBoundaries({TWarpedLine{at(0.5), at(3.0), 1.0f, 250}}, pauses);
    ASSERT_EQ(choice.size(), 2u);
    EXPECT_EQ(choice[0].Pause, 0);
    EXPECT_EQ(choice[1].Pause, 1);
}

TEST(AlignStagesTest, TheFirstLineStartsBeforeAFirstSoundSetApartByAClosure) {
    auto at = [](double seconds) { return int64_t(seconds * 11025.0); };
    // Quiet until 0.17 s, an "s" until 0.36 s, the 55 ms closure of a "t", and the line's vowel,
    // where the warp starts the line (0.44 s). The closure lies 25 ms from there, the quiet before
    // the "s" 270 ms: nearness alone would start the line at the closure.
    const TPause end{at(2.5), at(3.0), at(2.5), at(3.0)};
    auto startAt = [&](std::vector<TPause> pauses, double warpedStart = 0.44) {
        const std::vector<TWarpedLine> line = {TWarpedLine{at(warpedStart), at(2.5), 1.0f, 200}};
        std::vector<TBoundaryChoice> choice = ChooseBoundaries(line, pauses);
        EXPECT_EQ(choice.size(), 2u);
        StartBeforeSetApartSound(line, pauses, choice);
        return choice[0];
    };
    const TBoundaryChoice moved =
        startAt({{at(0), at(0.17), at(0), at(0.17)}, {at(0.36), at(0.415), at(0.36), at(0.415)}, end});
    EXPECT_EQ(moved.Pause, 0);
    // Rated by the quiet it moved to: 270 ms from where the warp put the start.
    EXPECT_EQ(moved.Distance, double(at(0.44) - at(0.17)));
    // A 40 ms click there instead is no sound of the line's: it keeps its start after it; so does
    // a 260 ms sound (a word of its own), and a sound before a 210 ms gap (a pause, no closure).
    EXPECT_EQ(
        startAt({{at(0), at(0.30), at(0), at(0.30)}, {at(0.34), at(0.415), at(0.34), at(0.415)}, end}).Pause,
        1);
    EXPECT_EQ(
        startAt({{at(0), at(0.10), at(0), at(0.10)}, {at(0.36), at(0.415), at(0.36), at(0.415)}, end}).Pause,
        1);
    EXPECT_EQ(startAt({{at(0), at(0.3), at(0), at(0.3)}, {at(0.46), at(0.67), at(0.46), at(0.67)}, end}, 0.69)
                  .Pause,
              1);
}

TEST(AlignStagesTest, OnlyTheRecordingsFirstLineStartsBeforeASoundSetApart) {
    // Quiet until 170 ms (1874), an "s" of 190 ms, a closure of 55 ms (3969 .. 4575), the line
    // from 4851. At the recording's start the line starts in the quiet, less its margin of 30 ms;
    // after a fixed segment (a chunk from position 1) in the closure, less 0.4 of it.
    const TPauseAnalysis rec =
        Quiet({{0, 1874, 0, 1874}, {3969, 4575, 3969, 4575}, {9100, 10000, 9100, 10000}});
    const std::vector<TWarpedLine> line = {{4851, 9000, 1.0f, 40}};
    EXPECT_EQ(PlaceLines(line, rec, 0, 10000)[0].Start, 1874 - 331);
    EXPECT_EQ(PlaceLines(line, rec, 1, 10000)[0].Start, 4575 - 242);
}

// Six lines 1.25 s apart over noise at 20 dB (edge 25 dB), each loud at 80 dB for 100 blocks from
// block 40 + 250 i; shape(i, s, db) draws what follows line i's loud part (from block s) and
// returns the block where its voice stops and the block where the pause after it begins. The warp
// puts each line on its loud part and 10 blocks more; the pauses before the lines sound `tonal`.
using TTailShape = std::function<std::pair<int64_t, int64_t>(int64_t, int64_t, std::vector<float>&)>;

struct TRoomRecording {
    TPauseAnalysis Rec;
    std::vector<TWarpedLine> Warped;
    std::vector<int64_t> Stops;
};

TRoomRecording RoomRecording(int64_t blocks, const TTailShape& shape, float tonal = 0.0f) {
    const int64_t step = TEnergyTrack::Step;
    TRoomRecording r;
    r.Rec.Track.Db.assign(size_t(blocks), 20.0f);
    r.Rec.Levels.Edge = r.Rec.HighLevels.Edge = 25.0f;
    int64_t end = 0;
    for (int64_t i = 0; i < 6; ++i) {
        const int64_t a = 40 + 250 * i, s = a + 100;
        for (int64_t b = a; b < s; ++b) r.Rec.Track.Db[size_t(b)] = 80.0f;
        const auto [stop, pause] = shape(i, s, r.Rec.Track.Db);
        r.Rec.Pauses.push_back({end, a * step, end, a * step, tonal});
        end = pause * step;
        r.Stops.push_back(stop * step);
        r.Warped.push_back({a * step, (s + 10) * step, 1.0f, 100});
    }
    r.Rec.Pauses.push_back({end, blocks * step, end, blocks * step});
    r.Rec.Track.HighDb = r.Rec.Track.Db;
    return r;
}

// What follows each of the first `rooms` lines: the room's sound, falling from 66 dB by 0.6 dB a
// block to the noise's edge in 69 blocks, where the pause begins. The voice stops at once.
TTailShape RoomTails(int64_t rooms = 6) {
    return [rooms](int64_t i, int64_t s, std::vector<float>& db) {
        const int64_t tail = i < rooms ? 69 : 0;
        for (int64_t b = s; b < s + tail; ++b) db[size_t(b)] = 66.0f - 0.6f * float(b - s);
        return std::pair{s, s + tail};
    };
}

// The lines of RoomRecording as placed, and where each voice stops.
struct TRoomLines {
    std::vector<TPlacedLine> Placed;
    std::vector<int64_t> Stops;
};

TRoomLines PlaceRoomLines(int64_t blocks, const TTailShape& shape) {
    const TRoomRecording r = RoomRecording(blocks, shape);
    return {PlaceLines(r.Warped, r.Rec, 0, blocks * TEnergyTrack::Step), r.Stops};
}

// Each line ends where its voice stops or less than 150 ms after, but for line `free`, which may end
// any time after.
void ExpectEndsAtStops(const std::vector<TPlacedLine>& placed,
                       const std::vector<int64_t>& stops,
                       size_t free = SIZE_MAX) {
    ASSERT_EQ(placed.size(), stops.size());
    for (size_t i = 0; i < stops.size(); ++i) {
        EXPECT_GE(placed[i].Finish, stops[i]) << i;
        if (i != free) {
            EXPECT_LE(placed[i].Finish, stops[i] + MillisecondsToPositions(150)) << i;
        }
    }
}

// Line i's voice stopping at block first + 250 i, of the six lines of RoomRecording.
std::vector<int64_t> StopsFrom(int64_t first) {
    std::vector<int64_t> stops;
    for (int64_t i = 0; i < 6; ++i) stops.push_back((first + 250 * i) * TEnergyTrack::Step);
    return stops;
}

TEST(AlignStagesTest, InARoomALineEndsWhereItsVoiceStopsNotWhereItsTailSinksIntoTheNoise) {
    // Six lines at 80 dB, 500 ms each, 1.25 s apart; line i's voice stops at block 140 + 250 i.
    // In the room the level drops there to the reverberation at 66 dB, which falls 0.6 dB a block
    // (RT60 0.5 s) to the noise at 20 dB: it passes the edge (25 dB) 69 blocks (345 ms) later,
    // where the pause after the line begins.
    const int64_t step = TEnergyTrack::Step;
    auto place = [&](int64_t rooms, float tonal = 0.0f, int64_t held = 0, float low = 78.0f,
                     float beat = 0.0f) {
        TRoomRecording r = RoomRecording(1600, RoomTails(rooms), tonal);
        // The voice sounds on for `held` blocks in its low band alone, at `low` in the whole band,
        // every third block `beat` lower.
        for (int64_t i = 0; i < 6; ++i)
            for (int64_t b = 140 + 250 * i; b < 140 + 250 * i + held; ++b)
                r.Rec.Track.Db[size_t(b)] = low - (b % 3 == 2 ? beat : 0.0f);
        return PlaceLines(r.Warped, r.Rec, 0, 1600 * step);
    };
    const std::vector<TPlacedLine> room = place(6);
    ASSERT_EQ(room.size(), 6u);
    // The end lies within 150 ms after the voice's stop, not 345 ms on in the tail.
    ExpectEndsAtStops(room, StopsFrom(140));
    // Two long falls among six ends are a voice's slow fades, not a room: the ends follow them.
    EXPECT_GE(place(2)[1].Finish, (390 + 69) * step);
    // Over a bed of music (the pauses' sound in spectral peaks) the falls are notes fading: no room.
    EXPECT_GE(place(6, 1.0f)[1].Finish, (390 + 69) * step);
    // Nor under a hum (its pauses' sound about 0.7 in peaks): the falls are a dry voice's high band
    // fading above the hum's lines, and the ends keep them.
    EXPECT_GE(place(6, 0.7f)[1].Finish, (390 + 69) * step);
    // A voice that goes on in its low band for 150 ms after its high band fell keeps it.
    ExpectEndsAtStops(place(6, 0.0f, 30), StopsFrom(170));
    // So does one held 1 dB down that beats 12 dB deep every third block: three blocks' mean in
    // decibels lies 5 dB under the peak, the power of nine blocks 2.6 dB under it, and it holds
    // that level where a room's sound falls 0.6 dB a block.
    ExpectEndsAtStops(place(6, 0.0f, 30, 79.0f, 12.0f), StopsFrom(170));
}

TEST(AlignStagesTest, InAShortRoomALineKeepsTheSoftEndOfItsVoice) {
    // Six lines at 80 dB, 1.25 s apart. Each voice drops to 66 dB in two blocks and fades on softly
    // (0.2 dB a block) for 28 blocks, to 60.4 dB, where it stops and the room's sound falls 1.2 dB
    // a block (RT60 0.25 s) to the noise at 20 dB. From the peak to the last block 6 dB over the
    // edge (25 dB) the level falls 49 dB in 55 blocks, 0.9 dB a block: such a room holds its sound
    // 3.8 dB lower under the voice than one of RT60 0.8 s, so the voice stops 18.8 dB under its
    // peak, not 15 dB (that point lies 25 blocks inside the soft fade).
    const TRoomLines r = PlaceRoomLines(1600, [](int64_t, int64_t s, std::vector<float>& db) {
        const int64_t stop = s + 30;
        db[size_t(s)] = 73.0f;
        for (int64_t b = s + 1; b < stop; ++b) db[size_t(b)] = 66.0f - 0.2f * float(b - s - 2);
        int64_t b = stop;
        for (float v = 60.4f; v > 20.0f; v -= 1.2f) db[size_t(b++)] = v;
        return std::pair{stop, stop + 30};
    });
    ASSERT_EQ(r.Placed.size(), 6u);
    ExpectEndsAtStops(r.Placed, r.Stops);
}

TEST(AlignStagesTest, InASlowRoomALineEndsWhereItsVoiceStopsNotWhereThePeaksFallWouldPutIt) {
    // Six lines at 80 dB, 1.25 s apart. Each voice stops at once: the level drops to the room's
    // sound at 66 dB, which falls 0.3 dB a block to the last block 6 dB over the noise's edge
    // (31 dB), 117 blocks on, and to the edge 20 blocks later. From the peak that is 49 dB in 118 blocks,
    // 0.42 dB a block; at that slope the 34 dB the tail falls below the voice's stop (80 - 15 dB) would take
    // 82 blocks, so the voice would stop 35 blocks (175 ms) into the tail and the end lie 225 ms after it.
    const TRoomLines r = PlaceRoomLines(1800, [](int64_t, int64_t s, std::vector<float>& db) {
        int64_t b = s;
        for (float v = 66.0f; v > 25.0f; v -= 0.3f) db[size_t(b++)] = v;
        return std::pair{s, b};
    });
    ASSERT_EQ(r.Placed.size(), 6u);
    ExpectEndsAtStops(r.Placed, r.Stops);
}

// Six lines at 80 dB, 1.25 s apart; each voice stops at once and the level drops to the room's
// sound at 64 dB, which falls to the noise's edge (25 dB) at 0.7 dB a block after lines 0-3 and at
// 0.3 dB a block after lines 4 and 5. Three octave bands fall 0.5 dB a block in every tail, a
// room's steady decay, but for a soft last sound 3 dB over it at blocks soft..soft + 2 after the
// stop (none where soft is 0). The warp finishes each line warpedPast blocks after its stop. Where
// stepAhead, the bands stand tilted (+6, 0, -6 dB) over the voice from 30 to 4 blocks before the
// stop: a step from one of the voice's phones to its last.
std::pair<std::vector<TPlacedLine>, std::vector<int64_t>> RenewedRoomLines(int64_t warpedPast,
                                                                           int64_t soft,
                                                                           bool stepAhead = false) {
    const int64_t step = TEnergyTrack::Step;
    TRoomRecording r = RoomRecording(1800, [](int64_t i, int64_t s, std::vector<float>& db) {
        const float fall = i < 4 ? 0.7f : 0.3f;
        int64_t b = s;
        for (float v = 64.0f; v > 25.0f; v -= fall) db[size_t(b++)] = v;
        return std::pair{s, b};
    });
    for (int64_t i = 0; i < 6; ++i) r.Warped[size_t(i)].Finish = r.Stops[size_t(i)] + warpedPast * step;
    std::vector<float> band = r.Rec.Track.Db;
    for (const int64_t stop : r.Stops) {
        const int64_t s = stop / step;
        for (int64_t b = s; band[size_t(b)] < 80.0f && band[size_t(b)] > 20.0f; ++b) {
            const bool renewed = soft > 0 && b >= s + soft && b <= s + soft + 2;
            band[size_t(b)] = std::max(20.0f, 64.0f - 0.5f * float(b - s) + (renewed ? 3.0f : 0.0f));
        }
    }
    r.Rec.Bands.assign(3, band);
    for (const int64_t stop : r.Stops)
        for (int64_t b = stop / step - 30; stepAhead && b < stop / step - 4; ++b) {
            r.Rec.Bands[0][size_t(b)] += 6.0f;
            r.Rec.Bands[2][size_t(b)] -= 6.0f;
        }
    return {PlaceLines(r.Warped, r.Rec, 0, 1800 * step), r.Stops};
}

TEST(AlignStagesTest, InARoomALineEndsWhereItsBandsLastRenewTheirSoundPastTheWarpsFinish) {
    // The lines of RenewedRoomLines, the soft sound 14 blocks after the stop (past the level's stop,
    // 12 blocks in: 19.4 dB under the peak in a room whose peak falls 1 dB a block): 3 dB over what
    // the decay from 10 blocks before leaves there plus the 5 dB that decay takes off, a renewal.
    // Timed at the room's median slope below the stop (0.76 dB a block) the 34 dB left below it
    // would put the slow lines' stops 65 blocks (325 ms) into their tails.
    const int64_t step = TEnergyTrack::Step;
    // The warp finishes the speech 10 blocks after the stop: the lines end after the soft sound,
    // within 150 ms of the stop, not 325 ms on in the tail.
    const auto [placed, stops] = RenewedRoomLines(10, 14);
    ASSERT_EQ(placed.size(), 6u);
    ExpectEndsAtStops(placed, stops);
    for (const size_t i : {4u, 5u}) EXPECT_GE(placed[i].Finish, stops[i] + 16 * step) << i;
    // A renewal before the warp's finish (40 blocks after the stop), or none at all, tells nothing
    // of the voice's last sound: the slope's stop stays, 65 blocks into the tail.
    for (const auto& [past, soft] : {std::pair{40, 14}, std::pair{10, 0}}) {
        const auto [kept, keptStops] = RenewedRoomLines(past, soft);
        ASSERT_EQ(kept.size(), 6u);
        for (const size_t i : {4u, 5u})
            EXPECT_GE(kept[i].Finish, keptStops[i] + 65 * step) << past << " " << i;
    }
}

TEST(AlignStagesTest, InARoomAStepBetweenTwoOfTheVoicesPhonesAheadOfItsStopIsNoEnd) {
    // The lines of RenewedRoomLines with the voice's last soft sound 30-32 blocks after the level's
    // stop, and the bands' shape last changing 6 blocks before that stop (their tilt ends 4 blocks
    // before it, read over 3 blocks and 8 apart), 45 ms and more ahead of where the level puts the
    // voice's stop (11 blocks past it, 19.3 dB under the peak): a step between two of the voice's
    // phones, no end. The slow lines keep their last sound.
    const int64_t step = TEnergyTrack::Step;
    const auto [placed, stops] = RenewedRoomLines(10, 30, true);
    ASSERT_EQ(placed.size(), 6u);
    for (const size_t i : {4u, 5u}) EXPECT_GE(placed[i].Finish, stops[i] + 33 * step) << i;
}

TEST(AlignStagesTest, InARoomALineEndsWhereItsVoiceStopsThoughTheRoomsSoundSinksSlowlyAfterIt) {
    // Six lines at 80 dB, 1.25 s apart; each voice stops at once. After lines 0-3 the level drops to
    // the room's sound at 64 dB, which falls 0.7 dB a block to the noise; after lines 4 and 5 it drops
    // to 60 dB and sinks slowly, 0.05 dB a block for 100 blocks (500 ms), then into the noise. At the
    // tail's slope (0.76 dB a block) the 10 dB that slow tail ends below 15 dB under the peak take 13
    // blocks, which would put the voice's stop 87 blocks (435 ms) into it. Each line ends within
    // 150 ms of its stop.
    const TRoomLines r = PlaceRoomLines(1800, [](int64_t i, int64_t s, std::vector<float>& db) {
        if (i >= 4) {
            for (int64_t b = s; b <= s + 100; ++b) db[size_t(b)] = 60.0f - 0.05f * float(b - s);
            return std::pair{s, s + 101};
        }
        int64_t b = s;
        for (float v = 64.0f; v > 25.0f; v -= 0.7f) db[size_t(b++)] = v;
        return std::pair{s, b};
    });
    ASSERT_EQ(r.Placed.size(), 6u);
    ExpectEndsAtStops(r.Placed, r.Stops);
}

TEST(AlignStagesTest, InARoomALineEndsWhereItsLastPhoneGivesWayToTheRoomsSound) {
    // The six lines of the test above, no band renewing its sound: the slow lines' tails (0.3 dB a
    // block) time their stops 65 blocks (325 ms) into the tail. Three octave bands fall 0.5 dB a
    // block after each stop, all alike (a room's sound keeps its shape as it dies away); over the
    // voice's last phone, its 20 blocks before the stop, they stand tilted by 6 dB from the lowest
    // (+6) to the highest (-6), a change of 4.9 dB about their mean at the stop. Each line ends
    // within 150 ms of its stop, not 325 ms on in the tail.
    const int64_t step = TEnergyTrack::Step;
    TRoomRecording r = RoomRecording(1800, [](int64_t i, int64_t s, std::vector<float>& db) {
        const float fall = i < 4 ? 0.7f : 0.3f;
        int64_t b = s;
        for (float v = 64.0f; v > 25.0f; v -= fall) db[size_t(b++)] = v;
        return std::pair{s, b};
    });
    r.Rec.Bands.assign(3, r.Rec.Track.Db);
    for (const int64_t stop : r.Stops) {
        const int64_t s = stop / step;
        for (int64_t b = s; r.Rec.Track.Db[size_t(b)] < 80.0f && r.Rec.Track.Db[size_t(b)] > 20.0f; ++b)
            for (auto& band : r.Rec.Bands) band[size_t(b)] = std::max(20.0f, 64.0f - 0.5f * float(b - s));
        for (int64_t b = s - 20; b < s; ++b) {
            r.Rec.Bands[0][size_t(b)] += 6.0f;
            r.Rec.Bands[2][size_t(b)] -= 6.0f;
        }
    }
    const std::vector<TPlacedLine> placed = PlaceLines(r.Warped, r.Rec, 0, 1800 * step);
    ExpectEndsAtStops(placed, r.Stops);
}

TEST(AlignStagesTest, TheLastChangeOfSoundIsNoEndWhereANewSoundRisesOutOfIt) {
    // Three bands fall alike from 64 dB by 0.5 dB a block from block 20 on; before it they stand
    // tilted (+6, 0, -6 dB). Read over three blocks, the shape last differs from 8 blocks (40 ms)
    // earlier by more than 4 dB at block 26: the root mean square of (-6, 0, +6) is 4.9 dB (at 27
    // two thirds of it, 3.3 dB). A syllable set in at block 30, 8 dB over the bands' decay in all
    // three (their shape unchanged), makes that change a phone's step inside the voice, not its end.
    auto bandsWithOnset = [](float onset) {
        std::vector<std::vector<float>> bands(3, std::vector<float>(60));
        for (size_t k = 0; k < 3; ++k)
            for (int64_t b = 0; b < 60; ++b)
                bands[k][size_t(b)] =
                    b < 20 ? 64.0f + 6.0f * (1.0f - float(k)) : 64.0f - 0.5f * float(b - 20);
        for (auto& band : bands)
            for (int64_t b = 30; b < 36; ++b) band[size_t(b)] += onset;
        return bands;
    };
    const TBandDecay decay{{0.5, 0.5, 0.5}, {20.0f, 20.0f, 20.0f}};
    EXPECT_EQ(LastChangeOfSound(bandsWithOnset(0.0f), decay, 0, 59), 26);
    EXPECT_EQ(LastChangeOfSound(bandsWithOnset(8.0f), decay, 0, 59), -1);
}

TEST(AlignStagesTest, ADryVoiceWhoseEndsFadeSlowlyIsNoRoomWhenItsShortGapsReachTheNoise) {
    // Six lines at 80 dB, 1.25 s apart, each ending in a fall from 66 dB by 0.6 dB a block to the
    // noise's edge (25 dB), 69 blocks (345 ms): every end falls as a room's tail does. Inside each
    // line three gaps of 40 ms drop to `gap`: at the noise (20 dB) a dry voice's closures, three in
    // the 0.75 s between the line's first and last 50 ms (4 a second); at 60 dB a room's sound
    // filling them.
    auto place = [](float gap) {
        return PlaceRoomLines(1600, [gap](int64_t, int64_t s, std::vector<float>& db) {
            for (const int64_t g : {80, 55, 30})
                for (int64_t b = s - g; b < s - g + 8; ++b) db[size_t(b)] = gap;
            for (int64_t b = s; b < s + 69; ++b) db[size_t(b)] = 66.0f - 0.6f * float(b - s);
            return std::pair{s, s + 69};
        });
    };
    const TRoomLines dry = place(20.0f), room = place(60.0f);
    ASSERT_EQ(dry.Placed.size(), 6u);
    ASSERT_EQ(room.Placed.size(), 6u);
    // The dry voice keeps its fading end down to the noise; the room's is cut where its voice stops.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_GE(dry.Placed[i].Finish, dry.Stops[i] + 69 * TEnergyTrack::Step) << i;
    ExpectEndsAtStops(room.Placed, room.Stops);
}

TEST(AlignStagesTest, InARoomALineEndsWhereItsVoiceStopsThoughItsTailRisesAgain) {
    // Six lines at 80 dB, 1.25 s apart; line i's voice stops at block t. The room's reverberation
    // falls from 66 dB by 0.6 dB a block to 39 dB, dips to 36 dB for 10 blocks, rises again to
    // 45 dB (a mode of the room) and falls from there by 0.6 dB a block to the edge of the noise
    // (25 dB, the noise at 20), where the pause begins: 440 ms after t. Line 3 holds a soft sound
    // at 63 dB for 40 blocks after its loud part, and its tail lies 6 dB lower.
    const TRoomLines r = PlaceRoomLines(1800, [](int64_t i, int64_t s, std::vector<float>& db) {
        const int64_t t = s + (i == 3 ? 40 : 0);
        const float room = i == 3 ? 60.0f : 66.0f;
        const auto rise = int64_t((room - 46.0f) / 0.6f) + 1;
        for (int64_t b = s; b < t; ++b) db[size_t(b)] = 63.0f;
        for (int64_t b = t; b < t + 45; ++b) db[size_t(b)] = room - 0.6f * float(b - t);
        for (int64_t b = t + 45; b < t + 55; ++b) db[size_t(b)] = room - 30.0f;
        for (int64_t b = t + 55; b < t + 55 + rise; ++b)
            db[size_t(b)] = room - 21.0f - 0.6f * float(b - t - 55);
        return std::pair{t, t + 55 + rise};
    });
    ASSERT_EQ(r.Placed.size(), 6u);
    // Within 150 ms after the voice's stop, not in the risen tail; line 3's soft sound does not
    // fall as a room's sound does, so the line keeps it.
    ExpectEndsAtStops(r.Placed, r.Stops, 3);
}

TEST(AlignStagesTest, ARoomsBandsAreMeasuredOnlyWhereItsPausesEndInTails) {
    // The screen: six ends falling steadily for 69 blocks are a room's; six dry ends are not.
    const TRoomRecording room = RoomRecording(1600, RoomTails());
    EXPECT_TRUE(MayBeRoom(room.Rec.Track, room.Rec.HighLevels, room.Rec.Pauses));
    const TRoomRecording dry = RoomRecording(1600, RoomTails(0));
    EXPECT_FALSE(MayBeRoom(dry.Rec.Track, dry.Rec.HighLevels, dry.Rec.Pauses));
    // The bands: a tone of amplitude 1000 at the 600-1200 Hz octave's centre (849 Hz) stands in it
    // at its mean square, 10 log10(1000^2 / 2) = 57.0 dB; the octaves beside it, second-order band
    // passes of Q = sqrt(2), take 1 / (1 + 2 (2 - 1/2)^2) of its power an octave off their centre,
    // 7.4 dB less.
    std::vector<int16_t> tone(11025);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(
            1000.0 * std::sin(2.0 * std::numbers::pi * std::sqrt(600.0 * 1200.0) * double(i) / 11025.0)));
    const std::vector<std::vector<float>> bands = MeasureRoomBands(tone.data(), int64_t(tone.size()));
    ASSERT_EQ(bands.size(), 5u);
    const size_t mid = bands[2].size() / 2;
    EXPECT_NEAR(bands[2][mid], 57.0, 0.5);
    EXPECT_NEAR(bands[1][mid], 57.0 - 7.4, 1.0);
    EXPECT_NEAR(bands[3][mid], 57.0 - 7.4, 1.0);
    // The aligner's Cancel stops the measuring, of the room's bands and of the voice band alike:
    // nothing comes of it.
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(MeasureRoomBands(tone.data(), int64_t(tone.size()), &cancel).empty());
    EXPECT_TRUE(MeasureVoiceBand(tone.data(), int64_t(tone.size()), &cancel).empty());
}

TEST(AlignStagesTest, ARoomBandWithNoTailClearOfItsNoiseTellsNoDecay) {
    // Two bands over noise at 20 dB. In the room's one tail (blocks 0-59) the low band falls from
    // 70 dB by 0.5 dB a block; the high band stands at 24 dB, within 6 dB of its noise: it has no
    // rate, rather than a rate of 0.
    std::vector<std::vector<float>> tails(2, std::vector<float>(60, 24.0f));
    for (size_t b = 0; b < 60; ++b) tails[0][b] = 70.0f - 0.5f * float(b);
    const TBandDecay decay = MeasureBandDecay(tails, {20.0f, 20.0f}, {0}, {59});
    ASSERT_EQ(decay.Fall.size(), 2u);
    ASSERT_TRUE(decay.Fall[0]);
    EXPECT_NEAR(*decay.Fall[0], 0.5, 0.02);
    EXPECT_FALSE(decay.Fall[1]);
    // An end where both bands stand clear and fall 0.5 dB a block, the low one 3 dB over that at
    // blocks 21-23 (smoothed over three blocks: 2, 3 and 2 dB over it, 1 dB at 20 and 24): at 23,
    // the last block 1.5 dB over what its decay from 10 blocks before leaves there, it renews its
    // sound. The high band, read as holding its level, would count the 5 dB its decay takes off
    // over those 10 blocks as a fall and hide the renewal (2 - 5 dB on average).
    std::vector<std::vector<float>> end(2, std::vector<float>(60));
    for (size_t b = 0; b < 60; ++b) end[0][b] = end[1][b] = 70.0f - 0.5f * float(b);
    for (size_t b = 21; b <= 23; ++b) end[0][b] += 3.0f;
    EXPECT_EQ(LastRenewal(end, decay, 5, 50), 23);
}

// Six lines in a room whose sound falls from 66 dB for 69 blocks after each voice stops; each test
// reshapes a line before placing them.
TRoomRecording SixLinesInARoom() { return RoomRecording(1600, RoomTails()); }

TEST(AlignStagesTest, InARoomALineStartsAtAShortFirstWordThatRingsOnInTheRoom) {
    // Line 3 opens with a short word (blocks a .. a + 6, "Look,") whose sound in the room falls
    // 0.5 dB a block until the rest rises out of it at a + 40, where the warp starts the line: the
    // fall is the room's, not a fading note's, and the line starts at the word.
    const int64_t step = TEnergyTrack::Step, a = 790;
    TRoomRecording r = SixLinesInARoom();
    for (int64_t b = a + 6; b < a + 40; ++b)
        r.Rec.Track.Db[size_t(b)] = r.Rec.Track.HighDb[size_t(b)] = 72.0f - 0.5f * float(b - a - 6);
    r.Warped[3].Start = (a + 40) * step;
    const std::vector<TPlacedLine> p = PlaceLines(r.Warped, r.Rec, 0, 1600 * step);
    ASSERT_EQ(p.size(), 6u);
    // Before the word by at most the margin (30 ms), not 30 ms before the rise 200 ms later.
    EXPECT_LE(p[3].Start, 790 * step);
    EXPECT_GE(p[3].Start, 790 * step - MillisecondsToPositions(40));
}

TEST(AlignStagesTest, InARoomALineAfterAShortOneStartsPastItsRingingTail) {
    // After line 3 ("Come in.") the room's low modes ring on at 45 dB in the whole band for 0.35 s
    // after its high band has sunk into the noise, so the quiet there starts only 50 ms before
    // line 4; the warp, matching the ring to line 4's first sounds, starts line 4 right after
    // line 3's loud part (block 900).
    const int64_t step = TEnergyTrack::Step;
    TRoomRecording r = SixLinesInARoom();
    r.Rec.Pauses[4].Begin = r.Rec.Pauses[4].SpeechEnd = (790 + 240) * step;
    for (int64_t b = 959; b < 1030; ++b) r.Rec.Track.Db[size_t(b)] = 45.0f;
    r.Warped[3].Finish = 890 * step;
    r.Warped[4].Start = (1040 - 140) * step;
    const std::vector<TPlacedLine> p = PlaceLines(r.Warped, r.Rec, 0, 1600 * step);
    ASSERT_EQ(p.size(), 6u);
    // Line 4 starts before its voice (block 1040) by at most the margin and a little, not in the
    // ring 0.5 s earlier; line 3 keeps its end in the room's tail, before the ring's end.
    EXPECT_LE(p[4].Start, 1040 * step);
    EXPECT_GE(p[4].Start, 1040 * step - MillisecondsToPositions(60));
    EXPECT_GE(p[3].Finish, 890 * step);
    EXPECT_LE(p[3].Finish, 1030 * step);
}

TEST(AlignStagesTest, AWalkBackOverARoomsTailStopsWhereTheLinesSpeechStarts) {
    // A line (blocks 100 .. 300) whose high band never stands clear of the noise (the room's ring
    // of a short line, 28 dB against an edge of 25), after a pause (50 .. 100) that holds a click
    // at 60 dB: the pause after the line keeps its start, not one inside the pause before.
    const int64_t step = TEnergyTrack::Step;
    TPauseAnalysis rec;
    rec.Track.HighDb.assign(400, 20.0f);
    rec.HighLevels.Edge = 25.0f;
    for (int64_t b = 0; b < 50; ++b) rec.Track.HighDb[size_t(b)] = 60.0f;
    for (int64_t b = 69; b < 72; ++b) rec.Track.HighDb[size_t(b)] = 60.0f;
    for (int64_t b = 100; b < 300; ++b) rec.Track.HighDb[size_t(b)] = 28.0f;
    const std::vector<TPause> pauses = {{50 * step, 100 * step, 50 * step, 100 * step},
                                        {300 * step, 350 * step, 300 * step, 350 * step}};
    const std::vector<TPause> past = PausesPastRoomTails(pauses, rec);
    ASSERT_EQ(past.size(), 2u);
    EXPECT_EQ(past[0].SpeechEnd, 50 * step);
    EXPECT_EQ(past[1].SpeechEnd, 300 * step);
}

TEST(AlignStagesTest, BoundariesFollowTheWordsThatLieOnEachSideOfAPause) {
    auto at = [](double seconds) { return int64_t(seconds * 11025.0); };
    // A long line, then "Yes, please." read with a 0.9 s pause inside it after a 0.6 s pause
    // between the lines. The warp put the boundary into "Yes" itself, a little nearer the pause
    // inside the line, which is also the longer one; its words say "Yes" lies before that pause.
    const std::vector<TPause> pauses = {{at(0), at(0.5), at(0), at(0.5)},
                                        {at(3.0), at(3.6), at(3.0), at(3.6)},
                                        {at(4.0), at(4.9), at(4.0), at(4.9)},
                                        {at(5.6), at(6.0), at(5.6), at(6.0)}};
    TWarpedLine first{at(0.5), at(3.8), 1.0f, 300};
    first.Words = {at(0.5), at(1.5), at(2.5)};
    TWarpedLine yes{at(3.9), at(5.6), 1.0f, 60};
    yes.Words = {at(3.9), at(4.9)};
    const std::vector<TBoundaryChoice> choice = ChooseBoundaries({first, yes}, pauses);
    ASSERT_EQ(choice.size(), 3u);
    EXPECT_EQ(choice[1].Pause, 1);
    EXPECT_EQ(choice[1].WordsCut, 0);
    // The pause inside the line would give "Yes" to the line before; the pause between the lines
    // cuts nothing; a pause before the long line's last word cuts that word.
    EXPECT_EQ(WordsCut(&first, &yes, pauses[2]), 1);
    EXPECT_EQ(WordsCut(&first, &yes, pauses[1]), 0);
    EXPECT_EQ(WordsCut(&first, &yes, TPause{at(2.0), at(2.4), at(2.0), at(2.4)}), 1);
    EXPECT_EQ(WordsCut(nullptr, &first, TPause{at(4.0), at(4.1), at(4.0), at(4.1)}), 3);
    // A line without known words counts as one word, placed by its start and finish.
    first.Words.clear();
    EXPECT_EQ(WordsCut(nullptr, &first, TPause{at(4.0), at(4.1), at(4.0), at(4.1)}), 1);
    EXPECT_EQ(WordsCut(&first, nullptr, pauses[0]), 1);
    EXPECT_EQ(WordsCut(&first, nullptr, pauses[1]), 0);
}

// At position i of a recording at 11025 Hz: a chord of three notes, each of `amplitude`.
double ChordAt(int64_t i, double amplitude = 800.0) {
    double v = 0.0;
    for (double hz : {220.0, 277.2, 329.6})
        v += amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / 11025.0);
    return v;
}

// The next position of a voice-like sound: six harmonics of a pitch gliding from 140 Hz to 260 Hz
// over `span` positions, `t` of them gone; `phase` carries the pitch's phase from one to the next.
double VoiceAt(double& phase, double t, double span) {
    phase += 2.0 * std::numbers::pi * (140.0 + 120.0 * t / span) / 11025.0;
    double v = 0.0;
    for (int h = 1; h <= 6; ++h) v += 2500.0 / h * std::sin(h * phase);
    return v;
}

// The walk's step `found` lies from `before` steps (10 ms) short of `at` to `after` steps past it.
void ExpectStepsAround(int64_t found, int64_t at, int64_t before, int64_t after) {
    EXPECT_GE(found, at - before * 110) << at;
    EXPECT_LE(found, at + after * 110) << at;
}

// `n` positions of a made sound, each what `at` gives for it, rounded.
template <class F>
std::vector<int16_t> MadeSound(size_t n, F at) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = int16_t(std::lround(at(i)));
    return s;
}

// Speech at 80 dB in blocks 10 .. 59 and from 120 on, a bed at 50 dB between with a note of
// 54 dB in blocks 62 .. 72; the pause's energy edges sit in the bed, at blocks 80 and 110.
TPauseAnalysis BedBetweenTwoLines() {
    TPauseAnalysis rec = Quiet({{0, 550, 0, 550}, {4400, 6050, 4400, 6050}, {9350, 10000, 9350, 10000}});
    for (size_t b = 60; b < 120; ++b) rec.Track.Db[b] = b >= 62 && b < 73 ? 54.0f : 50.0f;
    rec.Track.HighDb = rec.Track.Db;
    return rec;
}

TEST(AlignStagesTest, OverAMusicBedALineEndsAndStartsWhereItsSpeechStandsClearOfTheBed) {
    // A chord of three notes is all in spectral peaks; white noise and silence are not.
    std::vector<int16_t> chord(4000), noise(4000), silence(4000, 0);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> white(-3000, 3000);
    for (size_t i = 0; i < chord.size(); ++i) {
        chord[i] = int16_t(std::lround(ChordAt(int64_t(i), 3000.0)));
        noise[i] = int16_t(white(rng));
    }
    EXPECT_GT(TonalShare(chord.data(), 0, 4000), 0.9f);
    EXPECT_LT(TonalShare(noise.data(), 0, 4000), 0.1f);
    EXPECT_EQ(TonalShare(silence.data(), 0, 4000), 0.0f);
    EXPECT_EQ(TonalShare(chord.data(), 0, TonalFrame - 1), 0.0f);

    TPauseAnalysis rec = BedBetweenTwoLines();
    const std::vector<TWarpedLine> warped = {{550, 3300, 1.0f, 40}, {6600, 9350, 1.0f, 40}};
    // Over noise the edges stay at the pause: 30 ms (331) of margin.
    std::vector<TPlacedLine> p = PlaceLines(warped, rec, 0, 10000);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Finish, 4400 + 331);
    EXPECT_EQ(p[1].Start, 6050 - 331);
    // Over a bed of notes: the end is the last block whose level (smoothed over three blocks)
    // stands 6 dB clear of the bed, block 60 (80 + 50 + 50: 60 dB), so position 61 x 55; its tail
    // falls 14 dB a block there (70 to 56 dB), and 21 dB of it (down to 80 - 45) lie hidden:
    // 0.8 x 21 / 14 blocks (66), then the margin. The start is the first block 8 dB clear, block
    // 119 (60 dB), whose rise of 12 dB a block hides 23 dB before it: 23 / 12 blocks (105).
    rec.Pauses[1].Tonal = 1.0f;
    p = PlaceLines(warped, rec, 0, 10000);
    EXPECT_NEAR(double(p[0].Finish), 61 * 55 + 66 + 331, 1.0);
    EXPECT_NEAR(double(p[1].Start), 119 * 55 - 105 - 331, 1.0);
    // Where the bed stops sounding alone at position 5800, inside the quiet run (a soft first word
    // under the clear level breaks its peaks), the clear edge moves the start no later than half a
    // window (384) after that, less the margin.
    rec.Pauses[1].BedUntil = 5800;
    EXPECT_EQ(PlaceLines(warped, rec, 0, 10000)[1].Start, 5800 + 384 - 331);
}

TEST(AlignStagesTest, UnderWhiteNoiseALineEndsWhereItsVoicedTailFadesInTheVoiceBand) {
    // At 11025 Hz: white noise, two lines of a 150 Hz voice (twenty harmonics, 3000 / h) from 0.5
    // to 1.5 s and 3 to 4 s; the first ends in a tail of 150 and 300 Hz until 1.65 s at a tenth of
    // the noise's power (amplitude 95 each for a sigma of 300): 0.4 dB over the noise in the whole
    // band, under what the sum there follows (0.8 dB), but 80 Hz .. 1 kHz holds a sixth of the
    // white noise's power and all of the tail's: 2 dB over the noise there.
    auto at = [](double seconds) { return int64_t(seconds * 11025.0); };
    auto recording = [&](double sigma, double hum) {
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0.0, sigma);
        std::vector<int16_t> s(size_t(at(4.5)));
        for (size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / 11025.0, w = 2.0 * std::numbers::pi * 150.0 * t;
            double v = noise(random) + hum * (std::sin(w) + std::sin(2.0 * w) + std::sin(3.0 * w));
            if ((t >= 0.5 && t < 1.5) || (t >= 3.0 && t < 4.0))
                for (int h = 1; h <= 20; ++h) v += 3000.0 / h * std::sin(h * w);
            else if (t >= 1.5 && t < 1.65)
                v += sigma * 0.317 * (std::sin(w) + std::sin(2.0 * w));
            s[i] = int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
        }
        return s;
    };
    const std::vector<TWarpedLine> warped = {{at(0.5), at(1.5), 1.0f, 100}, {at(3.0), at(4.0), 1.0f, 100}};
    auto place = [&](const std::vector<int16_t>& s) {
        return PlaceLines(warped, FindRecordingPauses(s.data(), int64_t(s.size()), 12 * TEnergyTrack::Step),
                          0, at(4.5));
    };
    // Noise 26 dB under the voice's loud speech in the band: the fade's last part lies under it, so
    // the finish keeps its 30 ms margin (331) after where the tail gives way to the noise (within
    // 30 ms), not 30 ms after 1.5 s.
    std::vector<TPlacedLine> p = place(recording(300.0, 0.0));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_GE(p[0].Finish, at(1.65) + 331 - 55);
    EXPECT_LE(p[0].Finish, at(1.65) + 2 * 331);
    EXPECT_NEAR(double(p[1].Start), double(at(3.0) - 331), 110.0);
    // Noise 46 dB under it: the tail found is the whole fade, the finish goes where it ends.
    p = place(recording(30.0, 0.0));
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(double(p[0].Finish), double(at(1.65)), 331.0);
    // A hum in the band (three harmonics of 150 Hz, 300 each) takes away its advantage: not used.
    const std::vector<int16_t> hum = recording(300.0, 300.0);
    EXPECT_EQ(
        FindRecordingPauses(hum.data(), int64_t(hum.size()), 12 * TEnergyTrack::Step).VoiceTrack.Blocks(), 0);
}

}  // namespace

TEST(AlignStagesTest, OverAMusicBedALineEndsWhereTheBedSoundsAlone) {
    // A voice-like sound (a pitch gliding from 140 to 260 Hz with its harmonics and some breath)
    // up to position 4000, then a chord of three notes alone, 10 dB softer.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> breath(-600, 600);
    double phase = 0.0;
    const std::vector<int16_t> s = MadeSound(16000, [&](size_t i) {
        return i < 4000 ? VoiceAt(phase, double(i), 4000.0) + breath(rng) : ChordAt(int64_t(i));
    });
    // Walking back in 10 ms steps from 8000, the bed is alone while a window of 384 either side
    // holds none of the voice: the last step whose window starts at 4000 or later, 8000 - 33 x 110
    // (4370), give or take a step where the voice's last samples hardly count.
    const int64_t alone = BedOnlyFrom(s.data(), int64_t(s.size()), 8000);
    ExpectStepsAround(alone, 4000 + BedAloneHalfWindow, 2, 1);
    // The bed alone for more than a second before: nothing to follow.
    EXPECT_EQ(BedOnlyFrom(s.data(), int64_t(s.size()), 15900), -1);

    // The line's end (at the level's clear edge, 3752 in the test above) goes no later than where
    // the bed sounds alone, with half a window and the margin.
    TPauseAnalysis rec = BedBetweenTwoLines();
    rec.Pauses[1].Tonal = 1.0f;
    rec.Pauses[1].BedFrom = 2800;
    const std::vector<TWarpedLine> warped = {{550, 3300, 1.0f, 40}, {6600, 9350, 1.0f, 40}};
    const std::vector<TPlacedLine> p = PlaceLines(warped, rec, 0, 10000);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Finish, 2800 + 384 + 331);
    EXPECT_NEAR(double(p[1].Start), 119 * 55 - 105 - 331, 1.0);
    // Where the bed sounds alone only from 3700 on, the voice's soft last sound under the bed's
    // level breaks its peaks up to half a window after it: the end goes there (4084), not to the
    // level's clear edge (3752).
    rec.Pauses[1].BedFrom = 3700;
    EXPECT_EQ(PlaceLines(warped, rec, 0, 10000)[0].Finish, 3700 + 384);
}

TEST(AlignStagesTest, OverAMusicBedTheBedSoundsAloneUntilTheVoiceBreaksItsPeaks) {
    // A chord with a click at 500 (a note's attack where the quiet run ends) up to 6000, then a
    // voice-like sound (a gliding pitch with breath).
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> noise(-600, 600), click(-6000, 6000);
    double phase = 0.0;
    const std::vector<int16_t> s = MadeSound(12000, [&](size_t i) {
        double v = 0.0;
        if (i < 6000) {
            v = ChordAt(int64_t(i));
            if (i >= 500 && i < 540) v += click(rng);
        } else {
            v = VoiceAt(phase, double(i - 6000), 6000.0) + noise(rng);
        }
        return v;
    });
    // Walking on from 500 in 10 ms steps, across the attack, the last step whose window ends
    // before 6000: 500 + 46 x 110 (5560), give or take a step.
    const int64_t until = BedOnlyUntil(s.data(), int64_t(s.size()), 500);
    ExpectStepsAround(until, 6000 - BedAloneHalfWindow, 2, 1);
}

TEST(AlignStagesTest, OverAMusicBedAVoicesSoftFirstSoundBetweenTheNotesIsNotTheBedAlone) {
    // A chord on the frames' own bins (10, 13 and 15 of 512: nothing of it leaks between its
    // peaks), struck again at 3000 (a click of 40 positions, the chord twice as loud after it, with
    // faint noise between its notes); a soft breath 25 dB under the chord from 6000, then a
    // voice-like sound (a gliding pitch with breath) from 8000.
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> faint(-40, 40), breath(-200, 200), noise(-600, 600),
        click(-6000, 6000);
    double phase = 0.0;
    const std::vector<int16_t> s = MadeSound(16000, [&](size_t i) {
        double v = 0.0;
        for (int bin : {10, 13, 15})
            v += (i < 3000 ? 1000.0 : 2000.0) *
                 std::sin(2.0 * std::numbers::pi * bin * double(i) / TonalFrame);
        if (i >= 3000 && i < 3040) v += click(rng);
        if (i >= 3000) v += faint(rng);
        if (i >= 6000) v += breath(rng);
        if (i >= 8000) v += VoiceAt(phase, double(i - 8000), 4000.0) + noise(rng);
        return v;
    });
    const auto n = int64_t(s.size());
    // By its peaks the bed sounds alone under the breath too (it keeps 0.99 of the sound in
    // them): walking on from 500, the last step whose window ends before 8000, give or take a step
    // before and two after (a window's last 20 ms of the voice hardly count).
    int64_t until = BedOnlyUntil(s.data(), n, 500);
    ExpectStepsAround(until, 8000 - BedAloneHalfWindow, 2, 2);
    // The breath fills the gaps between the notes: held against the sound there, measured in the
    // quiet run before the click and again past it, the bed sounds alone until the last step whose
    // window ends before 6000.
    const double residual = BedResidual(s.data(), n, 0, 2900);
    ASSERT_GT(residual, 0.0);
    until = BedOnlyUntil(s.data(), n, 500, residual);
    ExpectStepsAround(until, 6000 - BedAloneHalfWindow, 2, 2);
    // Inside a quiet run 3100 .. 7000 the same: walking back from its last whole window, the last
    // step whose window ends before 6000 (by the peaks alone, the run's last window is the bed's).
    EXPECT_EQ(BedAloneInRun(s.data(), n, 3100, 7000, -1), -1);
    const int64_t alone = BedAloneInRun(s.data(), n, 3100, 7000, -1, BedResidual(s.data(), n, 3100, 5900));
    ExpectStepsAround(alone, 6000 - BedAloneHalfWindow, 2, 2);
}

TEST(AlignStagesTest, OverAMusicBedAVoicesSoftLastSoundThatBreaksThePeaksIsNotTheBedAlone) {
    // The chord of the test above with faint noise between its notes; a voice-like sound (a gliding
    // pitch with breath) up to 2000, then a soft last sound, a breath 14 dB over that noise up to
    // 4300 that grows louder for 150 positions from 3200 (its windows keep under 0.98 of the sound
    // in peaks, no longer than a note's attack does); or, struck, a note's attack there instead (a
    // click of 40 positions, the chord twice as loud after it).
    auto signal = [](bool struck) {
        std::mt19937 rng(17);
        std::uniform_int_distribution<int> faint(-40, 40), breath(-200, 200), louder(-800, 800),
            noise(-600, 600), click(-6000, 6000);
        double phase = 0.0;
        return MadeSound(16000, [&](size_t i) {
            double v = faint(rng);
            for (int bin : {10, 13, 15})
                v += (struck && i >= 3200 ? 2000.0 : 1000.0) *
                     std::sin(2.0 * std::numbers::pi * bin * double(i) / TonalFrame);
            if (i < 2000) v += VoiceAt(phase, double(i), 2000.0) + noise(rng);
            const bool burst = i >= 3200 && i < (struck ? 3240 : 3350);
            if (i >= 2000 && i < 4300) v += burst ? (struck ? click(rng) : louder(rng)) : breath(rng);
            return v;
        });
    };
    // Walking on into the quiet run 3200 .. 9000, held against the sound between the notes in it,
    // the first step whose window starts at 4300 or later (4684), give or take a step where the
    // breath's last samples hardly count; the break in the peaks does not end what the voice
    // left in the run.
    const int64_t half = BedAloneHalfWindow;
    std::vector<int16_t> s = signal(false);
    const auto n = int64_t(s.size());
    double residual = BedResidual(s.data(), n, 3200, 9000);
    ASSERT_GT(residual, 0.0);
    const int64_t alone = BedAloneInRun(s.data(), n, 3200, 9000, 1, residual);
    ExpectStepsAround(alone, 4300 + half, 2, 1);
    // Across a note struck (the power after the break four times that before) the sound between
    // the notes is the new note's: nothing of the voice in the run.
    s = signal(true);
    residual = BedResidual(s.data(), n, 3200, 9000);
    ASSERT_GT(residual, 0.0);
    EXPECT_EQ(BedAloneInRun(s.data(), n, 3200, 9000, 1, residual), -1);
}

TEST(AlignStagesTest, OverAMusicBedTheBedSoundsAloneAcrossANoteAttack) {
    // A voice-like sound (a gliding pitch with breath) up to position 4000, then a chord; at 6000
    // a click of 40 positions, the attack of the chord sounding again, at `after` times the
    // amplitude it had before.
    auto signal = [](double after) {
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> noise(-600, 600), click(-6000, 6000);
        double phase = 0.0;
        return MadeSound(16000, [&](size_t i) {
            double v = 0.0;
            if (i < 4000) {
                v = VoiceAt(phase, double(i), 4000.0) + noise(rng);
            } else {
                v = ChordAt(int64_t(i), i < 6000 ? 800.0 : 800.0 * after);
                if (i >= 6000 && i < 6040) v += click(rng);
            }
            return v;
        });
    };
    // The attack rises out of the bed: the walk goes on across it to where the voice is gone, as
    // without the click (4384 in the test above).
    std::vector<int16_t> s = signal(2.0);
    int64_t alone = BedOnlyFrom(s.data(), int64_t(s.size()), 8000);
    ExpectStepsAround(alone, 4000 + BedAloneHalfWindow, 2, 1);
    // Where the sound before the click is hardly softer (the chord 10 % louder after it, 0.8 dB:
    // less than a note struck over the bed adds), it is not the bed's fading note: the walk
    // stops at the last window without the click, the first step whose window starts after 6040.
    s = signal(1.1);
    alone = BedOnlyFrom(s.data(), int64_t(s.size()), 8000);
    ExpectStepsAround(alone, 6040 + BedAloneHalfWindow, 1, 2);
}

TEST(AlignStagesTest, OverAMusicBedAHeldVoicedSoundFarLouderThanTheBedIsNotTheBedAlone) {
    // A held nasal (a steady 190 Hz with three more harmonics, as harmonic as a note; 74 times the
    // power of the chord that follows it) up to 9000, where the quiet run's edge (8000) found by
    // the level still lies inside it. By its peaks alone every window back from there is the bed's
    // for more than the second the walk looks: nothing to follow (-1).
    std::vector<int16_t> s = MadeSound(16000, [](size_t i) {
        double v = 0.0;
        if (i < 9000) {
            for (int h = 1; h <= 4; ++h)
                v += 10000.0 / h * std::sin(2.0 * std::numbers::pi * 190.0 * h * double(i) / 11025.0);
        } else {
            v = ChordAt(int64_t(i));
        }
        return v;
    });
    EXPECT_EQ(BedOnlyFrom(s.data(), int64_t(s.size()), 8000), -1);
    // Against the chord's own power (3 notes of 800: 960000) no window from 8000 back is the bed's
    // alone: the line's end stays at the run's edge.
    const double bed = 3 * 800.0 * 800.0 / 2;
    EXPECT_EQ(BedOnlyFrom(s.data(), int64_t(s.size()), 8000, bed), 8000);
    // The bed alone where the walk starts, swelling to four times as loud (16 times the power)
    // further back: a louder bar of the music is the bed's by its peaks, as without the level: it
    // sounds alone for the whole second the walk looks (-1).
    s = MadeSound(16000, [](size_t i) {
        return ChordAt(int64_t(i)) * std::clamp(4.0 - 3.0 * (double(i) - 4000.0) / 4000.0, 1.0, 4.0);
    });
    EXPECT_EQ(BedOnlyFrom(s.data(), int64_t(s.size()), 12000, bed), -1);
}

TEST(AlignStagesTest, OverAMusicBedTheBedAloneForAMomentInsideASoftFirstSoundIsNotItsEdge) {
    // A chord, with a voice-like sound (a gliding pitch with breath) over it from `from` on that
    // breaks off from 6300 to 7000 (64 ms, under a window's length, but its taper leaves one or two
    // steps' windows almost none of the voice); the quiet run 3000 .. 8000 ends inside the voice.
    auto signal = [](int64_t from) {
        std::mt19937 rng(19);
        std::uniform_int_distribution<int> noise(-600, 600);
        double phase = 0.0;
        return MadeSound(16000, [&](size_t at) {
            const auto i = int64_t(at);
            double v = ChordAt(i);
            if (i >= from && (i < 6300 || i >= 7000))
                v += VoiceAt(phase, double(i - from), 16000.0 - double(from)) + noise(rng);
            return v;
        });
    };
    // Walking back from the run's last whole window, the bed sounds alone only for those steps:
    // the walk goes on to the last step whose window ends before the voice (4616 from 5000). So
    // too where only 18 ms of the voice come before the break (from 6100): followed on past the
    // break's steps, the sound before them lasts longer than a note's attack.
    const int64_t half = BedAloneHalfWindow;
    for (int64_t from : {5000, 6100}) {
        const std::vector<int16_t> s = signal(from);
        const int64_t alone = BedAloneInRun(s.data(), int64_t(s.size()), 3000, 8000, -1);
        ExpectStepsAround(alone, from - half, 1, 2);
    }
}

TEST(AlignStagesTest, OverAMusicBedALineKeepsTheSoftEdgeThatTheQuietRunHolds) {
    // A chord, with a voice-like sound (a gliding pitch with breath) over it from `from` to `to`,
    // and a click of 40 positions at `click` (a note's attack).
    auto signal = [](int64_t from, int64_t to, int64_t click) {
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> noise(-600, 600), burst(-6000, 6000);
        double phase = 0.0;
        return MadeSound(16000, [&](size_t at) {
            const auto i = int64_t(at);
            double v = ChordAt(i);
            if (i >= from && i < to) v += VoiceAt(phase, double(i - from), 4000.0) + noise(rng);
            if (i >= click && i < click + 40) v += burst(rng);
            return v;
        });
    };
    const int64_t half = BedAloneHalfWindow;
    // The voice ends at 4000, inside the quiet run 3000 .. 10000: walking on from the run's first
    // whole window (3384), the first step whose window starts at 4000 or later (4384, give or take
    // a step where the voice's last samples hardly count).
    std::vector<int16_t> s = signal(0, 4000, -100);
    int64_t alone = BedAloneInRun(s.data(), int64_t(s.size()), 3000, 10000, 1);
    ExpectStepsAround(alone, 4000 + half, 2, 1);
    // A run that starts after the voice holds none of it.
    EXPECT_EQ(BedAloneInRun(s.data(), int64_t(s.size()), 4500, 10000, 1), -1);
    // A voice from 7000 on, the run ending at 8000: walking back from its last whole window
    // (7616), the last step whose window ends before 7000 (6616).
    s = signal(7000, 16000, -100);
    alone = BedAloneInRun(s.data(), int64_t(s.size()), 3000, 8000, -1);
    ExpectStepsAround(alone, 7000 - half, 1, 2);
    // A note struck just before the run's end (in its last window, where it counts) keeps the bed
    // from sounding alone no longer than an attack does: nothing of a voice in the run.
    s = signal(0, 0, 7900);
    EXPECT_EQ(BedAloneInRun(s.data(), int64_t(s.size()), 3000, 8000, -1), -1);

    // The line before such a run ends no earlier than that step less half a window, with the
    // margin (331); the line after it starts no later than the step plus half a window, less it.
    TPauseAnalysis rec = BedBetweenTwoLines();
    rec.Pauses[1].Tonal = 1.0f;
    rec.Pauses[1].RunAloneFrom = 4800;
    rec.Pauses[1].RunAloneUntil = 5500;
    const std::vector<TWarpedLine> warped = {{550, 3300, 1.0f, 40}, {6600, 9350, 1.0f, 40}};
    const std::vector<TPlacedLine> p = PlaceLines(warped, rec, 0, 10000);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Finish, 4800 - 384 + 331);
    EXPECT_EQ(p[1].Start, 5500 + 384 - 331);
}

TEST(AlignStagesTest, OverAMusicBedALinesSoftFirstSoundInTheBedsGapsStartsTheLine) {
    // The chord of the tests above over faint noise; from 6000 a soft first sound (one harmonic on
    // bin 5.5 of 512, 25 dB under the chord and away from its notes), from 7000 the voice-like
    // sound; or, struck at 6000, a new chord's note on that bin as loud as the others.
    auto signal = [](bool struck) {
        std::mt19937 rng(19);
        std::uniform_int_distribution<int> faint(-40, 40);
        double phase = 0.0;
        return MadeSound(16000, [&](size_t i) {
            double v = faint(rng);
            for (int bin : {10, 13, 15})
                v += 1000.0 * std::sin(2.0 * std::numbers::pi * bin * double(i) / TonalFrame);
            if (i >= 6000)
                v += (struck ? 1000.0 : 100.0) *
                     std::sin(2.0 * std::numbers::pi * 5.5 * double(i) / TonalFrame);
            if (i >= 7000) v += VoiceAt(phase, double(i - 7000), 4000.0);
            return v;
        });
    };
    // A quiet run 1000 .. 7000 over the bed; the line after it placed at the voice's rise.
    auto start = [&](bool struck) {
        const std::vector<int16_t> s = signal(struck);
        std::vector<TPause> pauses = {{0, 0, 0, 0}, {1000, 7000, 1000, 7000}};
        pauses[1].Tonal = 1.0f;
        MarkLowVoice(s.data(), int64_t(s.size()), pauses[1]);
        std::vector<int64_t> starts = {0, 7000};
        KeepLowVoiceInGaps(pauses, {0, 1, -1}, 331, starts);
        return starts[1];
    };
    // The soft sound is heard in the gaps from the first step whose window reaches 6000 by a
    // quarter of it or so: the start moves back to within half a window before 6000.
    const int64_t soft = start(false);
    EXPECT_GE(soft, 6000 - BedAloneHalfWindow);
    EXPECT_LE(soft, 6000);
    // A new chord's note sounds as loud as the bed: the start stays.
    EXPECT_EQ(start(true), 7000);
}

TEST(AlignStagesTest, OverAMusicBedALinesSoftLastSoundInTheBedsGapsEndsTheLine) {
    // The chord of the tests above over faint noise; a line's voice to 5000, then its soft last
    // sound to 6500 (one harmonic on bin 3 of 512, 25 dB under the chord and away from its notes),
    // the next line's voice from 12000; or, struck at 5000, a new chord's note on that bin as loud
    // as the others, held on.
    auto signal = [](bool struck) {
        std::mt19937 rng(23);
        std::uniform_int_distribution<int> faint(-40, 40);
        double phase = 0.0, next = 0.0;
        return MadeSound(16000, [&](size_t i) {
            double v = faint(rng);
            for (int bin : {10, 13, 15})
                v += 1000.0 * std::sin(2.0 * std::numbers::pi * bin * double(i) / TonalFrame);
            if (i < 5000) v += VoiceAt(phase, double(i), 5000.0);
            if (i >= 5000 && (struck || i < 6500))
                v += (struck ? 1000.0 : 100.0) *
                     std::sin(2.0 * std::numbers::pi * 3.0 * double(i) / TonalFrame);
            if (i >= 12000) v += VoiceAt(next, double(i - 12000), 4000.0);
            return v;
        });
    };
    // A quiet run 5000 .. 12000 over the bed; the line before it ended at the voice's fall.
    auto finish = [&](bool struck) {
        const std::vector<int16_t> s = signal(struck);
        std::vector<TPause> pauses = {{0, 0, 0, 0}, {5000, 12000, 5000, 12000}};
        pauses[1].Tonal = 1.0f;
        MarkTailVoice(s.data(), int64_t(s.size()), pauses[1]);
        std::vector<int64_t> finishes = {5000 + 331, 16000};
        KeepTailVoiceInGaps(pauses, {0, 1, -1}, 331, finishes);
        return finishes[0];
    };
    // The soft sound is heard in the gaps up to the last step whose window reaches 6500 by a
    // quarter of it or so: the finish moves on to within half a window past 6500.
    const int64_t soft = finish(false);
    EXPECT_GE(soft, 6500);
    EXPECT_LE(soft, 6500 + BedAloneHalfWindow);
    // A new chord's note struck as the voice falls is not the line's: the finish stays.
    EXPECT_EQ(finish(true), 5000 + 331);
}

TEST(AlignStagesTest, AChordStruckAfterDigitalSilenceIsTheFirstAttackInTheGaps) {
    // A chord on bins 5, 10 and 13 of 512 (under 400 Hz) from `onset` on, exact zeros before it.
    auto chord = [](size_t onset) {
        return MadeSound(8000, [&](size_t i) {
            double v = 0.0;
            if (i >= onset)
                for (int bin : {5, 10, 13})
                    v += 1000.0 * std::sin(2.0 * std::numbers::pi * bin * double(i) / TonalFrame);
            return v;
        });
    };
    // Struck at 4000: the first frame (half a frame apart from 0) holding it starts within a frame
    // before 4000.
    std::vector<int16_t> s = chord(4000);
    const int64_t struck = FirstAttackInGaps(s.data(), int64_t(s.size()), 0, 8000);
    EXPECT_GT(struck, 4000 - TonalFrame);
    EXPECT_LE(struck, 4000);
    // Sounding from the start, nothing rises; nor does anything in silence.
    s = chord(0);
    EXPECT_EQ(FirstAttackInGaps(s.data(), int64_t(s.size()), 0, 8000), -1);
    s = chord(8000);
    EXPECT_EQ(FirstAttackInGaps(s.data(), int64_t(s.size()), 0, 8000), -1);
}

TEST(AlignStagesTest, ALineEndingAtThePauseEdgeIsNotGivenAGuessedTailUnderTheNoise) {
    // Speech at 80 dB fades 0.2 dB a block from 61 dB (block 170) to the edge at 55 dB (block
    // 200); the noise of the pause (blocks 200 .. 440) alternates 49 and 51 dB. The fade carried on
    // down to 45 dB under the peak would go on for 0.8 * 20 dB / 0.42 dB a block: 190 ms.
    auto track = [](bool tailGoesOn) {
        std::vector<float> db = SpeechDb();
        for (int64_t b = 170; b < 200; ++b) db[size_t(b)] = 55.0f + 0.2f * float(200 - b);
        for (int64_t b = 200; b < 440; ++b) {
            double power = std::pow(10.0, (b % 2 ? 5.1 : 4.9));
            if (tailGoesOn) power += std::pow(10.0, (55.0 - 0.2 * double(b - 199)) / 10.0);
            db[size_t(b)] = float(10.0 * std::log10(power));
        }
        return AroundAPause(db, 55.0f);
    };
    // Where the fade shows past the edge, the finish follows it for 150 ms and more.
    EXPECT_GT(PlaceAroundAPause(track(true))[0].Finish, 200 * 55 + 1654);
    // Where the level past the edge is the noise's, the guess goes no further than 100 ms.
    EXPECT_NEAR(double(PlaceAroundAPause(track(false))[0].Finish), 200 * 55 + 1102.5, 1.0);
}
