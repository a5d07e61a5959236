// The aligner's parts on signals whose answer is known: resampling, pauses, the warp; and the
// project rules around it (which lines are aligned, the summary message).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>

#include "AlignProject.h"
#include "AlignTestSupport.h"
#include "Pauses.h"
#include "SpeechSynth.h"
#include "Warp.h"

namespace {

std::vector<int16_t> Tone(double hz, double rate, double seconds, double amplitude) {
    std::vector<int16_t> s(size_t(rate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate)));
    return s;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double e = 0.0;
    for (size_t i = from; i < to; ++i) e += double(s[i]) * s[i];
    return std::sqrt(e / double(to - from));
}

TEST(AlignPartsTest, ResamplingHalvesTheRateAndRemovesWhatTheNewRateCannotHold) {
    const std::vector<int16_t> low = ResampleToTimeline(Tone(1000.0, 22050.0, 1.0, 10000.0), 22050);
    ASSERT_EQ(low.size(), 11025u);
    // A 1 kHz tone keeps its level (RMS of amplitude 10000: 7071) and its period of 11.025 positions.
    EXPECT_NEAR(Rms(low, 500, 10500), 7071.0, 150.0);
    int crossings = 0;
    for (size_t i = 501; i < 10500; ++i) crossings += (low[i - 1] < 0) != (low[i] < 0);
    EXPECT_NEAR(crossings, 2 * 1000 * 9999 / 11025, 3);
    // 8 kHz lies above the new Nyquist rate: taking every other sample would fold it to 3025 Hz.
    const std::vector<int16_t> high = ResampleToTimeline(Tone(8000.0, 22050.0, 1.0, 10000.0), 22050);
    EXPECT_LT(Rms(high, 500, 10500), 200.0);
    // Another rate, 16000: the length follows the ratio.
    EXPECT_EQ(ResampleToTimeline(Tone(500.0, 16000.0, 2.0, 1000.0), 16000).size(), 22050u);
}

TEST(AlignPartsTest, TheSynthesizerTellsWhereEachWordStarts) {
    std::vector<int16_t> speech;
    std::vector<int64_t> words;
    ASSERT_TRUE(TSpeechSynth::Instance().Speak("en", 200, "Seven purple elephants, dancing.", speech, nullptr,
                                               &words));
    ASSERT_EQ(words.size(), 4u);
    // The first word starts where the trimmed speech does; each later one further on, inside it.
    EXPECT_LT(words[0], MillisecondsToPositions(30));
    for (size_t i = 1; i < words.size(); ++i)
        EXPECT_GT(words[i], words[i - 1] + MillisecondsToPositions(100));
    EXPECT_LT(words.back(), int64_t(speech.size()));
}

TEST(AlignPartsTest, ALineSoundsTheSameWhateverWasSpokenBefore) {
    // The library carries its pitch flutter, voice modulation and gain from one utterance to the
    // next; a line must come out sample for sample alike after any history, or an alignment would
    // depend on what the process aligned before.
    TSpeechSynth& synth = TSpeechSynth::Instance();
    const std::string line = "The quick brown fox jumps over the lazy dog.";
    std::vector<int16_t> first, again, other;
    ASSERT_TRUE(synth.Speak("en", 200, line, first));
    ASSERT_TRUE(synth.Speak("en", 200, "Where are you going, my friend? Lesson four!", other));
    ASSERT_TRUE(synth.Speak("ru", 200, "Привет, как дела?", other));
    ASSERT_TRUE(synth.Speak("en", 200, line, again));
    ASSERT_GT(first.size(), 11025u);
    EXPECT_TRUE(first == again) << first.size() << " and " << again.size() << " samples";
    // Several at a time, in their order, each as it sounds alone.
    std::vector<std::vector<int16_t>> all;
    synth.SpeakAll("en", 200, {line, "Lesson four!", line},
                   [&](size_t i, bool ok, std::vector<int16_t>& speech, std::vector<TSynthWord>&) {
                       EXPECT_EQ(i, all.size());
                       EXPECT_TRUE(ok);
                       all.push_back(speech);
                   });
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(all[0] == first && all[2] == first);
    EXPECT_NE(all[1].size(), first.size());
}

// All `texts` spoken in one call answer each text in `which` with the speech it has alone.
void ExpectSpokenAsAlone(const std::vector<std::string>& texts, const std::vector<size_t>& which) {
    TSpeechSynth& synth = TSpeechSynth::Instance();
    std::vector<std::vector<int16_t>> all;
    synth.SpeakAll(
        "en", 200, texts,
        [&](size_t, bool, std::vector<int16_t>& speech, std::vector<TSynthWord>&) { all.push_back(speech); });
    ASSERT_EQ(all.size(), texts.size());
    for (size_t i : which) {
        std::vector<int16_t> alone;
        ASSERT_TRUE(synth.Speak("en", 200, texts[i], alone));
        EXPECT_TRUE(all[i] == alone) << "line " << i;
    }
}

TEST(AlignPartsTest, AVeryLongLineAmongShortOnesNeitherHangsNorMovesThem) {
    // A text with no line breaks is one line of hundreds of kilobytes: queued behind a line still
    // being spoken, it must not block the speech coming back. Long speech before it fills the
    // channel; the long line is mostly blanks so that speaking it takes little time.
    std::string lengthy;
    for (int i = 0; i < 12; ++i) lengthy += "The quick brown fox jumps over the lazy dog. ";
    const std::string huge = "Long." + std::string(300000, ' ') + "Line.";
    const std::vector<std::string> texts = {lengthy, lengthy, huge, "Lesson four!", huge, lengthy};
    ExpectSpokenAsAlone(texts, {0, 1, 3, 5});
}

TEST(AlignPartsTest, SpeakingBrokenOffLeavesNoAnswerForTheNextTexts) {
    // Cancelled, or stopped by an exception, after the first text: the answers already asked for
    // must not come back as the next call's.
    TSpeechSynth& synth = TSpeechSynth::Instance();
    const std::vector<std::string> texts = {"One.", "Lesson four, the second part!", "Where are you going?",
                                            "Yes.", "The quick brown fox jumps over the lazy dog."};
    std::atomic<bool> cancel = false;
    EXPECT_FALSE(synth.SpeakAll(
        "en", 200, texts,
        [&](size_t, bool, std::vector<int16_t>&, std::vector<TSynthWord>&) { cancel = true; }, &cancel));
    EXPECT_THROW(
        synth.SpeakAll("en", 200, texts,
                       [](size_t, bool, std::vector<int16_t>&, std::vector<TSynthWord>&) { throw 1; }),
        int);
    ExpectSpokenAsAlone(texts, {0, 1, 2, 3, 4});
}

TEST(AlignPartsTest, PausesFollowTheRecordingsOwnNoiseFloor) {
    // Noise at about -50 dB of the speech; bursts of "speech" 0.5 to 1.0 s, 1.0 to 2.0 s and 2.3 to
    // 3.0 s; the last one fades out over 100 ms below the detection threshold but above the floor.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 30.0);
    std::vector<int16_t> s(size_t(3.5 * 11025));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / 11025.0;
        double v = noise(rng);
        if ((t >= 0.5 && t < 1.0) || (t >= 1.25 && t < 2.0) || (t >= 2.3 && t < 3.0))
            v += 8000.0 * std::sin(2.0 * std::numbers::pi * 300.0 * t);
        if (t >= 3.0 && t < 3.1) v += 300.0 * std::sin(2.0 * std::numbers::pi * 300.0 * t);
        s[i] = int16_t(std::lround(v));
    }
    const TEnergyTrack track = MeasureEnergy(s.data(), int64_t(s.size()));
    const TLevels levels = EstimateLevels(track.Db);
    const TLevels high = EstimateLevels(track.HighDb);
    EXPECT_LT(levels.Floor, levels.Edge);
    EXPECT_LT(levels.Edge, levels.Threshold);
    EXPECT_LT(levels.Threshold, levels.Speech);
    const std::vector<TPause> pauses = FindPauses(track, levels, high, 660);
    // At the start, between the bursts (250 and 300 ms), and at the end; none inside a burst.
    ASSERT_EQ(pauses.size(), 4u);
    auto near = [](int64_t position, double seconds) {
        return std::abs(double(position) / 11025.0 - seconds) < 0.012;
    };
    EXPECT_EQ(pauses[0].SpeechEnd, 0);
    EXPECT_TRUE(near(pauses[0].SpeechStart, 0.5)) << pauses[0].SpeechStart;
    EXPECT_TRUE(near(pauses[1].SpeechEnd, 1.0)) << pauses[1].SpeechEnd;
    EXPECT_TRUE(near(pauses[1].SpeechStart, 1.25)) << pauses[1].SpeechStart;
    EXPECT_TRUE(near(pauses[2].SpeechEnd, 2.0));
    EXPECT_TRUE(near(pauses[2].SpeechStart, 2.3));
    // The faint tail belongs to the speech before the last pause.
    EXPECT_TRUE(near(pauses[3].SpeechEnd, 3.1)) << pauses[3].SpeechEnd;
    EXPECT_EQ(pauses[3].SpeechStart, int64_t(track.Db.size()) * TEnergyTrack::Step);
}

TEST(AlignPartsTest, ATailUnderTheNoiseIsFollowedOnAtItsSlope) {
    // A 300 Hz "vowel" from 0.5 to 1.0 s that then fades by 100 dB/s: 45 dB below its peak at
    // 1.45 s. Loud noise hides it from about 25 dB down (1.25 s); faint noise hides nothing, and
    // the pause's edge follows the tail itself.
    auto tail = [](double noiseLevel, int64_t& speechEnd) {
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, noiseLevel);
        std::vector<int16_t> s(size_t(2.5 * 11025));
        for (size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / 11025.0;
            const double gain = t < 0.5 ? 0.0 : t < 1.0 ? 1.0 : std::pow(10.0, -100.0 * (t - 1.0) / 20.0);
            s[i] = int16_t(
                std::lround(noise(rng) + 8000.0 * gain * std::sin(2.0 * std::numbers::pi * 300.0 * t)));
        }
        const TEnergyTrack track = MeasureEnergy(s.data(), int64_t(s.size()));
        TLevels levels = EstimateLevels(track.Db), high = EstimateLevels(track.HighDb);
        FitEdgesToNoise(track, FindPauses(track, levels, high, 660), levels, high);
        const std::vector<TPause> pauses = FindPauses(track, levels, high, 660);
        EXPECT_EQ(pauses.size(), 2u);
        speechEnd = pauses.back().SpeechEnd;
        return HiddenTail(track, levels.Edge, 5513, speechEnd, 45.0f);
    };
    int64_t end = 0;
    const int64_t hidden = tail(300.0, end);
    EXPECT_LT(double(end) / 11025.0, 1.32);
    // All of the tail, and not much more: the straight line is an estimate.
    EXPECT_GE(double(end + hidden) / 11025.0, 1.42) << end << " + " << hidden;
    EXPECT_LE(double(end + hidden) / 11025.0, 1.60) << end << " + " << hidden;
    EXPECT_EQ(tail(2.0, end), 0);
    EXPECT_GT(double(end) / 11025.0, 1.38);
}

TEST(AlignPartsTest, WarpFindsAQueryInsideALongerReference) {
    // A reference of 3000 frames that wander slowly (as speech features do, so that the coarse
    // resolutions still see the shape); the query is frames 1200 .. 1799 of it, each frame shown
    // twice (spoken at half speed) and with a little noise: query frame 2k is reference frame
    // 1200 + k.
    std::mt19937 rng(11);
    const TSequence ref = RandomWalk(3000, rng);
    std::normal_distribution<float> unit(0.0f, 1.0f);
    TSequence query{4, 1200, {}};
    for (int64_t i = 0; i < 1200; ++i) {
        for (int d = 0; d < 4; ++d) query.Values.push_back(ref.Frame(1200 + i / 2)[d] + 0.01f * unit(rng));
    }
    TWarpOptions options;
    // Below a step of the walk (about 0.56): running on past the query's end costs more than
    // skipping, far above the matched frames' noise.
    options.SkipCost = 0.4;
    options.CoarseCells = 20000;  // several resolutions even for this small problem
    const std::vector<TWarpRow> rows = WarpSubsequence(query, ref, options);
    ASSERT_EQ(rows.size(), 1200u);
    int off = 0;
    for (int64_t i = 0; i < 1200; ++i) off += std::abs(rows[size_t(i)].First - (1200 + i / 2)) > 1;
    EXPECT_LE(off, 12);
    EXPECT_NEAR(double(rows.front().First), 1200.0, 2.0);
    EXPECT_NEAR(double(rows.back().Last), 1799.0, 2.0);
}

TEST(AlignPartsTest, SymmetricWarpFollowsTheSoundsWhereEveryPairMatchesPoorly) {
    // Two "words": the query holds 10 frames of each, the reference holds the first drawn out to
    // 14 frames and the second taken in 6. Every pair lies at least 10 apart (the second value:
    // two voices), and the words' values 10 apart (a pair across words lies sqrt(200) apart).
    // Weighed by cells (diagonal 1), the diagonal (4 cells across words, 216.6) beats the path
    // that follows the words (24 cells and 4 vertical steps at 2, 248): row 10 stays at column 10.
    // Weighed symmetrically (diagonal 2), every monotone path weighs about 38 units of 10, and
    // only the cells across words and the vertical steps differ: following the words costs 4 * 4
    // (or starts 4 columns late at 8 each), the diagonal 4 * 2 * 4.14 more: row 10 is at 14.
    auto frames = [](int zeros, int tens, float side) {
        TSequence s{2, zeros + tens, {}};
        for (int i = 0; i < zeros + tens; ++i)
            s.Values.insert(s.Values.end(), {i < zeros ? 0.0f : 10.0f, side});
        return s;
    };
    const TSequence query = frames(10, 10, 5.0f), ref = frames(14, 6, -5.0f);
    TWarpOptions options;
    options.SkipCost = 4.0;
    std::vector<TWarpRow> rows = WarpSubsequence(query, ref, options);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[10].First, 10);
    options.DiagonalWeight = 2.0;
    options.SkipCost = 8.0;  // set against a diagonal step, as the words' warp does
    rows = WarpSubsequence(query, ref, options);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[9].Last, 13);
    EXPECT_EQ(rows[10].First, 14);
    EXPECT_EQ(rows[19].Last, 19);
}

TEST(AlignPartsTest, TypicalDistanceTakesAsManyPairsAsAsked) {
    // Every frame of a at 0, every frame of b at 2 in each of 17 values: each pair lies
    // sqrt(17 * 4) apart, whichever pairs are drawn and however many (the last few alone).
    const TSequence a{17, 5, std::vector<float>(5 * 17, 0.0f)};
    const TSequence b{17, 3, std::vector<float>(3 * 17, 2.0f)};
    for (const int64_t pairs : {int64_t(1), int64_t(3), int64_t(4), int64_t(7), int64_t(1001), TypicalPairs})
        EXPECT_FLOAT_EQ(TypicalDistance(a, b, pairs), 2.0f * std::sqrt(17.0f)) << pairs;
}

TEST(AlignPartsTest, ProjectRequestAlignsLinesWithTextAndNoSegment) {
    TItemRec records[ItemTableSize];
    records[1].Flag = 1;
    records[1].Start = 100;
    records[1].Finish = 200;
    records[2].Flag = 3;  // a Flag the editor never writes: a segment, but none to trust
    records[2].Finish = 10;
    // Empty segments mark nothing.
    records[4] = records[1];
    records[4].Finish = records[4].Start;
    records[5] = records[1];
    records[5].Finish = 99;
    QStringList lines;
    for (int i = 0; i < 502; ++i) lines << QStringLiteral("line %1").arg(i);
    const int16_t sample = 0;
    TAlignRequest r = MakeProjectRequest(lines, records, &sample, 1, TAlignSelection{}, "de");
    EXPECT_EQ(r.Voice, "de");
    ASSERT_EQ(r.Lines.size(), 500u);  // lines from 500 on have no record
    EXPECT_TRUE(r.Lines[0].Wanted);
    EXPECT_FALSE(r.Lines[0].Fixed);
    EXPECT_FALSE(r.Lines[1].Wanted);
    EXPECT_TRUE(r.Lines[1].Fixed);
    EXPECT_EQ(r.Lines[1].Start, 100);
    EXPECT_EQ(r.Lines[1].Finish, 200);
    EXPECT_FALSE(r.Lines[2].Wanted);
    EXPECT_FALSE(r.Lines[2].Fixed);
    for (size_t i : {4u, 5u}) {
        EXPECT_TRUE(r.Lines[i].Wanted) << i;
        EXPECT_FALSE(r.Lines[i].Fixed) << i;
    }

    r = MakeProjectRequest(lines, records, &sample, 1, TAlignSelection{true, 1, 3}, "");
    EXPECT_FALSE(r.Lines[0].Wanted);
    EXPECT_TRUE(r.Lines[1].Wanted);
    EXPECT_FALSE(r.Lines[1].Fixed);
    EXPECT_TRUE(r.Lines[2].Wanted);
    EXPECT_TRUE(r.Lines[3].Wanted);
    EXPECT_FALSE(r.Lines[4].Wanted);
}

TEST(AlignPartsTest, SummaryCountsTheLinesAndNamesTheDoubtfulOnes) {
    TAlignOutcome o;
    o.Aligned = {0, 1, 2};
    EXPECT_EQ(AlignSummary(o), QStringLiteral("Aligned 3 lines."));
    o.LowConfidence = {17, 203};
    EXPECT_EQ(AlignSummary(o), QStringLiteral("Aligned 3 lines. Check lines 17, 203: low confidence."));
    o.Aligned = {17};
    o.LowConfidence = {17};
    EXPECT_EQ(AlignSummary(o), QStringLiteral("Aligned 1 line. Check line 17: low confidence."));
    o.NotFound = {11, 12};
    EXPECT_EQ(AlignSummary(o),
              QStringLiteral("Aligned 1 line. Check line 17: low confidence. Check lines 11, "
                             "12: not found in the recording."));
    EXPECT_EQ(NotFoundLine(11), QStringLiteral("line 11: not found in the recording, check it"));
}

TEST(AlignPartsTest, ALineNotFoundOrOfNoLengthGetsFlagZeroAndMostNotFoundIsSaid) {
    TAlignResult r;
    r.Lines.resize(4);
    r.Lines[0] = {true, 100, 200, 0.9f, false};
    r.Lines[1] = {true, 300, 300, 0.9f, false};  // no length
    r.Lines[2].NotFound = true;
    TItemRec records[4] = {};
    records[1].Flag = 1;
    records[2].Flag = 1;
    records[3].Flag = 1;
    const TAlignOutcome o = ApplyAlignment(r, records);
    EXPECT_EQ(o.Aligned, std::vector<int>{0});
    EXPECT_EQ(o.NotFound, (std::vector<int>{1, 2}));
    EXPECT_EQ(records[0].Flag, 1);
    EXPECT_EQ(records[1].Flag, 0);
    EXPECT_EQ(records[2].Flag, 0);
    EXPECT_EQ(records[3].Flag, 1);  // not asked for: left as it was
    EXPECT_EQ(NotFoundWarning(r),
              QStringLiteral("Most of the text was not found in the recording: 2 of 3 lines."));
    r.Lines[1].Finish = 400;
    EXPECT_EQ(NotFoundWarning(r), QString());
}

}  // namespace

TEST(AlignPartsTest, ALineLeftOutIsTakenForSpokenWhenItsNeighboursHoldItsLength) {
    // Three lines of 200 synthesized frames each, read at 2 s a line (110.25 positions a frame).
    auto line = [](int64_t start, int64_t finish, bool found) {
        TWarpedLine w{start, finish, 1.0f, 200};
        w.Found = found;
        return w;
    };
    // Not read: the lines around it are 0.5 s apart, no more than a pause.
    EXPECT_FALSE(LeftOutLineSwallowed({line(0, 22050, true), line(22050, 22050, false),
                                       line(27562, 49612, true), line(55000, 77050, true)}));
    // The first line took the left-out line's 2 s as well: 2 s beyond their own, more than 0.6 of it.
    EXPECT_TRUE(LeftOutLineSwallowed({line(0, 44100, true), line(44100, 44100, false),
                                      line(49612, 71662, true), line(77000, 99050, true)}));
    // Left out at the end, the line before it no longer than the usual pace (the longer of two).
    EXPECT_FALSE(
        LeftOutLineSwallowed({line(0, 22050, true), line(27562, 71662, true), line(71662, 71662, false)}));
    // Two last lines left out, the line before them 3 s beyond its usual 2 s: it took their speech
    // (0.6 of their 4 s at the usual pace is 2.4 s); at its usual length it took nothing.
    EXPECT_TRUE(
        LeftOutLineSwallowed({line(0, 22050, true), line(27562, 49612, true), line(55000, 110125, true),
                              line(110125, 110125, false), line(110125, 110125, false)}));
    EXPECT_FALSE(
        LeftOutLineSwallowed({line(0, 22050, true), line(27562, 49612, true), line(55000, 77050, true),
                              line(77050, 77050, false), line(77050, 77050, false)}));
    // One last line left out, the line before it 2 s beyond its usual 2 s (0.6 of 2 s is 1.2 s).
    EXPECT_TRUE(LeftOutLineSwallowed({line(0, 22050, true), line(27562, 49612, true),
                                      line(55000, 99100, true), line(99100, 99100, false)}));
}
