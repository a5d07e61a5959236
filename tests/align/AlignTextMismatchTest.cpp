// The aligner where text and recording differ: lines nobody reads, speech no line holds, a text
// far longer than its narration, a recording of noise or cut short, and a failure on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <random>

#include "AlignProject.h"
#include "AlignTestSupport.h"
#include "Aligner.h"
#include "Features.h"
#include "LeftOutLines.h"
#include "Unscripted.h"

namespace {

constexpr int32_t Tolerance = 441;  // 40 ms

TAlignRequest WithLines(const TNarration& n, const QStringList& lines) {
    TAlignRequest r = RequestFor(n);
    r.Lines.clear();
    for (const QString& line : lines) r.Lines.push_back(TAlignLine{line});
    return r;
}

// No segment of no length, and a line without a segment is named as not found.
void ExpectNoEmptySegment(const TAlignResult& r) {
    for (size_t i = 0; i < r.Lines.size(); ++i) {
        if (r.Lines[i].HasSegment)
            EXPECT_GT(r.Lines[i].Finish, r.Lines[i].Start) << i;
        else
            EXPECT_TRUE(r.Lines[i].NotFound) << i;
    }
}

TEST(AlignTextMismatchTest, ALineNobodyReadsGetsNoSegmentAndItsNeighboursKeepTheirSpeech) {
    const TNarration n = LoadNarration("three");
    const QStringList lines{n.Lines[0],
                            QStringLiteral("Seven purple elephants dance quietly upon the frozen lake."),
                            n.Lines[1], n.Lines[2]};
    const TAlignResult r = AlignLines(WithLines(n, lines));
    ASSERT_EQ(r.Status, TAlignStatus::Ok);
    EXPECT_FALSE(r.Lines[1].HasSegment);
    EXPECT_TRUE(r.Lines[1].NotFound);
    for (size_t i : {0, 2, 3}) {
        const TSpan& t = n.Truth[i == 0 ? 0 : i - 1];
        ASSERT_TRUE(r.Lines[i].HasSegment) << i;
        EXPECT_LE(r.Lines[i].Start, t.Start + Tolerance) << i;
        EXPECT_GE(r.Lines[i].Finish, t.Finish - Tolerance) << i;
    }
    // Its neighbours are doubtful, and named for review.
    EXPECT_LT(r.Lines[0].Confidence, LowConfidence);
    EXPECT_LT(r.Lines[2].Confidence, LowConfidence);
    EXPECT_EQ(NotFoundWarning(r), QString());
}

TEST(AlignTextMismatchTest, SpeechThatNoLineHoldsGoesToNeitherNeighbour) {
    const TNarration n = LoadNarration("three");
    const TAlignResult r = AlignLines(WithLines(n, {n.Lines[0], n.Lines[2]}));
    ASSERT_EQ(r.Status, TAlignStatus::Ok);
    ASSERT_TRUE(r.Lines[0].HasSegment && r.Lines[1].HasSegment);
    EXPECT_GE(r.Lines[0].Finish, n.Truth[0].Finish - Tolerance);
    EXPECT_LE(r.Lines[0].Finish, n.Truth[1].Start + Tolerance);
    EXPECT_GE(r.Lines[1].Start, n.Truth[1].Finish - Tolerance);
    EXPECT_LE(r.Lines[1].Start, n.Truth[2].Start + Tolerance);
    EXPECT_LT(r.Lines[0].Confidence, LowConfidence);
    EXPECT_LT(r.Lines[1].Confidence, LowConfidence);
}

TEST(AlignTextMismatchTest, ALineNotReadAfterSpeechThatNoLineHoldsIsLeftOutNotShiftedOntoIt) {
    // The narrator reads a sentence that the text does not hold (its second line), and not the
    // text's last line: the lines after the unscripted speech stay on their own speech instead of
    // each moving one line earlier.
    const TNarration n = LoadNarration("three");
    const TAlignResult r = AlignLines(
        WithLines(n, {n.Lines[0], n.Lines[2],
                      QStringLiteral("Seven purple elephants dance quietly upon the frozen lake.")}));
    ASSERT_EQ(r.Status, TAlignStatus::Ok);
    ASSERT_TRUE(r.Lines[1].HasSegment);
    EXPECT_GE(r.Lines[1].Start, n.Truth[1].Finish - Tolerance);
    EXPECT_LE(r.Lines[1].Start, n.Truth[2].Start + Tolerance);
    EXPECT_GE(r.Lines[1].Finish, n.Truth[2].Finish - Tolerance);
    EXPECT_FALSE(r.Lines[2].HasSegment);
    EXPECT_TRUE(r.Lines[2].NotFound);
}

TEST(AlignTextMismatchTest, SpeechThatNoLineHoldsHasItsEndsInPausesAndCutsNoNeighbour) {
    // 4 s of speech at 80 dB: line A 2000 .. 14000, speech that no line holds 17000 .. 24000,
    // line B 27000 .. 40000, pauses between them. The warp ended A at 12000, inside its speech,
    // and passed over 12000 .. 25000.
    TPauseAnalysis rec;
    rec.Track.Db.assign(44100 / TEnergyTrack::Step + 1, 80.0f);
    rec.Track.HighDb = rec.Track.Db;
    rec.Levels.Edge = rec.HighLevels.Edge = 10.0f;
    rec.Pauses = {{0, 2000, 0, 2000},
                  {14000, 17000, 14000, 17000},
                  {24000, 27000, 24000, 27000},
                  {40000, 44100, 40000, 44100}};
    TWarpedLine a{2000, 12000, 1.0f, 100};
    a.UnscriptedFrom = 12000;
    a.UnscriptedTo = 25000;
    const std::vector<TPlacedLine> p =
        PlaceBesideUnscripted({a, TWarpedLine{25000, 40000, 1.0f, 120}}, rec, 0, 44100);
    ASSERT_EQ(p.size(), 2u);
    // Each edge 30 ms (331 positions) into its pause: A keeps the whole of its speech, B starts in
    // the pause after the unscripted speech, and neither holds any of it.
    EXPECT_EQ(p[0].Start, 2000 - 331);
    EXPECT_EQ(p[0].Finish, 14000 + 331);
    EXPECT_EQ(p[1].Start, 27000 - 331);
    EXPECT_EQ(p[1].Finish, 40000 + 331);
}

// n frames of four random spectral values each, as a voice's frames look to the warp.
std::vector<float> RandomFrames(std::mt19937& rng, int n) {
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::vector<float> v(size_t(n) * 4);
    for (float& x : v) x = value(rng);
    return v;
}

// The parts' frames one after another, as a sequence of four values a frame.
TSequence FramesOf(std::initializer_list<const std::vector<float>*> parts) {
    TSequence s;
    s.Dim = 4;
    for (const auto* part : parts) s.Values.insert(s.Values.end(), part->begin(), part->end());
    s.Count = int64_t(s.Values.size() / 4);
    return s;
}

// Speech of 0.8 s, a 0.4 s pause, then line B (1.6 s), where the warp took the speech as B's
// opening; lines A and C (0.5 s each) lie on their own speech. Frames of random spectra, pauses of
// zeros: A 0-49, pause 50-79, the opening 80-159, pause 160-199, B 200-359, pause 360-399, C 400-449.
// The opening is B's own first words when spokenByTheLine, else speech that no line holds.
TQuery OpeningBeforeAPause(bool spokenByTheLine, TSequence& recording, TPauseAnalysis& pauses) {
    std::mt19937 rng(3);
    auto frames = [&](int n) { return RandomFrames(rng, n); };
    const std::vector<float> a = frames(50), opening = frames(80), b = frames(160), c = frames(50);
    const std::vector<float> pause30(30 * 4, 0.0f), pause40(40 * 4, 0.0f);
    recording = FramesOf({&a, &pause30, &opening, &pause40, &b, &pause40, &c});
    const int64_t h = TFeatures::Hop;
    pauses.Pauses = {{50 * h, 80 * h, 50 * h, 80 * h},
                     {160 * h, 200 * h, 160 * h, 200 * h},
                     {360 * h, 400 * h, 360 * h, 400 * h}};
    TQuery q;
    q.Frames = spokenByTheLine ? FramesOf({&a, &opening, &b, &c}) : FramesOf({&a, &b, &c});
    const int64_t bLength = spokenByTheLine ? 240 : 160;
    q.Lines = {{0, 50}, {50, 50 + bLength}, {50 + bLength, 100 + bLength}};
    return q;
}

// That recording, its pauses and its lines.
struct TOpening {
    TSequence Recording;
    TPauseAnalysis Pauses;
    TQuery Q;
    explicit TOpening(bool spokenByTheLine) : Q(OpeningBeforeAPause(spokenByTheLine, Recording, Pauses)) {}
    std::vector<TWarpedLine> Split(std::vector<TWarpedLine> w) const {
        SplitUnscriptedOpenings(Q, Recording, Pauses, w);
        return w;
    }
};

// A and C on their own speech, matched at cost `others`, and B from `bStart` to its pause.
std::vector<TWarpedLine> WarpedAroundB(int64_t bStart, float bCost, int64_t bSpoken, float others = 1.0f) {
    const int64_t h = TFeatures::Hop;
    return {TWarpedLine{0, 50 * h, others, 50}, TWarpedLine{bStart, 360 * h, bCost, bSpoken},
            TWarpedLine{400 * h, 450 * h, others, 50}};
}

// B begun by the warp at bStart and matched as well as the others, its synthesized length num/den
// of its text's: split off the opening both ways, B keeps it from bStart as its own first words,
// and leaves it to no line (80-159) as speech no line holds, starting after the pause; B ends at its
// own pause either way.
void ExpectWellMatchedSplit(int64_t bStart, int64_t num, int64_t den) {
    const int64_t h = TFeatures::Hop;
    for (bool spokenByTheLine : {false, true}) {
        const TOpening o(spokenByTheLine);
        const int64_t bSpoken = (o.Q.Lines[1].To - o.Q.Lines[1].From) * num / den;
        const std::vector<TWarpedLine> w = o.Split(WarpedAroundB(bStart, 1.0f, bSpoken));
        EXPECT_EQ(w[0].UnscriptedFrom, spokenByTheLine ? 0 : 80 * h) << spokenByTheLine;
        EXPECT_EQ(w[0].UnscriptedTo, spokenByTheLine ? 0 : 160 * h) << spokenByTheLine;
        EXPECT_EQ(w[1].Start, spokenByTheLine ? bStart : 200 * h) << spokenByTheLine;
        EXPECT_EQ(w[1].Finish, 360 * h) << spokenByTheLine;
    }
}

TEST(AlignTextMismatchTest, SpeechThatTheWarpTookAsALinesOpeningIsLeftToNoLine) {
    const int64_t h = TFeatures::Hop;
    for (bool spokenByTheLine : {false, true}) {
        const TOpening o(spokenByTheLine);
        // B's match costs twice the others', as where the warp matched its first words wrongly.
        const std::vector<TWarpedLine> w =
            o.Split(WarpedAroundB(80 * h, 2.0f, o.Q.Lines[1].To - o.Q.Lines[1].From));
        if (spokenByTheLine) {
            // B needs all of its speech: nothing changes.
            EXPECT_EQ(w[0].UnscriptedTo, w[0].UnscriptedFrom);
            EXPECT_EQ(w[1].Start, 80 * h);
        } else {
            EXPECT_EQ(w[0].UnscriptedFrom, 80 * h);
            EXPECT_EQ(w[0].UnscriptedTo, 160 * h);
            EXPECT_EQ(w[1].Start, 200 * h);
            EXPECT_EQ(w[1].Finish, 360 * h);
            EXPECT_LT(w[1].Cost, 1.0f);  // B alone on its own speech
        }
        EXPECT_EQ(w[2].UnscriptedTo, w[2].UnscriptedFrom);
    }
}

TEST(AlignTextMismatchTest, SpeechLeftToNoLineGoesOnIntoWhatTheWarpGaveTheNextLine) {
    const int64_t h = TFeatures::Hop;
    // The warp left the unscripted speech's first half to no line and gave its second half to B,
    // which matches as well as the others. B's synthesized length is its reading's (160 frames),
    // or 190 frames, read briskly: then the 200 frames of speech the warp gave it hold only 10
    // beyond its length at the others' tempo (a frame a frame), a quarter of the 40 before the
    // pause, and the speech still goes to no line.
    for (int64_t bSpoken : {160, 190}) {
        std::vector<TWarpedLine> w = WarpedAroundB(120 * h, 1.0f, bSpoken);
        w[0].UnscriptedFrom = 80 * h;
        w[0].UnscriptedTo = 120 * h;
        w = TOpening(false).Split(w);
        EXPECT_EQ(w[0].UnscriptedFrom, 80 * h);
        EXPECT_EQ(w[0].UnscriptedTo, 160 * h);
        EXPECT_EQ(w[1].Start, 200 * h);
        EXPECT_EQ(w[1].Finish, 360 * h);
    }
    // The speech before the pause is B's own first words (its text begins with them), read
    // briskly, matched as closely as the frames are the same, and the warp left the pause before
    // them to no line, right up to B: B keeps them, its cost without them being far higher.
    const TOpening own(true);
    for (int64_t bSpoken : {240, 216}) {
        std::vector<TWarpedLine> w = WarpedAroundB(80 * h, 0.1f, bSpoken, 0.1f);
        w[0].UnscriptedFrom = 50 * h;
        w[0].UnscriptedTo = 80 * h;
        w = own.Split(w);
        EXPECT_EQ(w[1].Start, 80 * h) << bSpoken;
        EXPECT_EQ(w[0].UnscriptedTo, 80 * h) << bSpoken;
    }
}

TEST(AlignTextMismatchTest, SpeechPassedOverBeforeALineBegunInsideItIsLeftToNoLine) {
    const int64_t h = TFeatures::Hop;
    // The warp passed over the opening's first 30 frames (too few to be marked as no line's) and
    // began B inside it; B matched as well as the others. Its synthesized length is an eighth over
    // its text's: 180 frames without the opening, 80 fewer than the 160 + 80 of speech from the
    // opening's start to B's end (the others' tempo: a frame a frame), beyond half of the opening;
    // with the opening as its own first words, 270, more than that speech.
    ExpectWellMatchedSplit(110 * h, 9, 8);
    // The same, where the warp marked the passed speech as no line's from frame 95 (past the
    // opening's start, 80) or 65 (in the pause before it), and B matched at no cost at all, so that
    // its cost from the pause (its frames on the pause's silence too) lies above the warp's: the
    // run still goes by B's length, and what is left to no line starts at the earlier of the two.
    for (bool spokenByTheLine : {false, true}) {
        const TOpening o(spokenByTheLine);
        const int64_t bSpoken = (o.Q.Lines[1].To - o.Q.Lines[1].From) * 9 / 8;
        for (int64_t marked : {95 * h, 65 * h}) {
            std::vector<TWarpedLine> w = WarpedAroundB(110 * h, 0.0f, bSpoken);
            w[0].UnscriptedFrom = marked;
            w[0].UnscriptedTo = 110 * h;
            w = o.Split(w);
            EXPECT_EQ(w[0].UnscriptedFrom, spokenByTheLine ? marked : std::min(marked, 80 * h)) << marked;
            EXPECT_EQ(w[0].UnscriptedTo, spokenByTheLine ? 110 * h : 160 * h) << marked;
            EXPECT_EQ(w[1].Start, spokenByTheLine ? 110 * h : 200 * h) << marked;
        }
    }
}

TEST(AlignTextMismatchTest, AnOpeningBeyondWhatTheLineNeedsIsLeftToNoLineHoweverWellItMatched) {
    const int64_t h = TFeatures::Hop;
    // B's synthesized speech is a tenth shorter than its reading, and it matched as well as the
    // others. With the opening unscripted, its 160 frames after the pause hold more than its
    // length at the others' tempo (a frame a frame): the 80 before it are spare.
    ExpectWellMatchedSplit(80 * h, 9, 10);
    // B matched poorly too, and its cost after the pause is a little above the warp's: the spare
    // opening still goes, as from a line that matched well.
    const TOpening o(false);
    auto split = [&](float cost) { return o.Split(WarpedAroundB(80 * h, cost, 144, cost / 2)); };
    // Its cost from the pause, found where the warp's was far higher.
    const float after = split(10.0f)[1].Cost;
    const auto w = split(after * 0.9f);
    EXPECT_EQ(w[0].UnscriptedTo, 160 * h);
    EXPECT_EQ(w[1].Start, 200 * h);
}

TEST(AlignTextMismatchTest, ALinesFirstWordsBeforeAPauseOfItsOwnTextStayItsOwn) {
    // The recording as OpeningBeforeAPause lays it out, in the warp's frames (four random spectral
    // values, zeros, then full speech activity; pauses all zeros). B is synthesized twice as fast
    // as read (every other frame): its speech after the pause, when the opening is its own first
    // words followed by 12 frames of silence in its text (a comma's pause, above MinInnerPause),
    // else without the opening. Every line matched at the same high cost, so that B's cost from the
    // pause rises by nothing, and both ways the speech before the pause is spare at A's and C's
    // tempo (240 frames of speech against 132 or 80 synthesized).
    const int64_t h = TFeatures::Hop;
    for (bool ownWords : {false, true}) {
        std::mt19937 rng(5);
        auto speech = [&](int n) {
            const std::vector<float> r = RandomFrames(rng, n);
            std::vector<float> v(size_t(n) * NormalizedDim, 0.0f);
            for (size_t i = 0; i < size_t(n); ++i) {
                std::copy_n(r.begin() + std::ptrdiff_t(4 * i), 4,
                            v.begin() + std::ptrdiff_t(i * NormalizedDim));
                v[i * NormalizedDim + NormalizedDim - 1] = 3.0f;
            }
            return v;
        };
        auto silence = [](int n) { return std::vector<float>(size_t(n) * NormalizedDim, 0.0f); };
        const std::vector<float> a = speech(50), opening = speech(80), b = speech(160), c = speech(50);
        const std::vector<float> pause30 = silence(30), pause40 = silence(40), comma = silence(24);
        TSequence recording;
        recording.Dim = NormalizedDim;
        for (const auto* part : {&a, &pause30, &opening, &pause40, &b, &pause40, &c})
            recording.Values.insert(recording.Values.end(), part->begin(), part->end());
        recording.Count = 450;
        TPauseAnalysis pauses;
        pauses.Pauses = {{50 * h, 80 * h, 50 * h, 80 * h},
                         {160 * h, 200 * h, 160 * h, 200 * h},
                         {360 * h, 400 * h, 360 * h, 400 * h}};
        TQuery q;
        q.Frames.Dim = NormalizedDim;
        auto append = [&](const std::vector<float>& v, int step) {
            for (size_t f = 0; f < v.size() / NormalizedDim; f += size_t(step))
                q.Frames.Values.insert(q.Frames.Values.end(), v.begin() + std::ptrdiff_t(f * NormalizedDim),
                                       v.begin() + std::ptrdiff_t((f + 1) * NormalizedDim));
        };
        append(a, 1);
        if (ownWords) {
            append(opening, 2);
            append(comma, 2);
        }
        append(b, 2);
        append(c, 1);
        q.Frames.Count = int64_t(q.Frames.Values.size() / NormalizedDim);
        const int64_t bLength = ownWords ? 132 : 80;
        q.Lines = {{0, 50}, {50, 50 + bLength}, {50 + bLength, 100 + bLength}};
        std::vector<TWarpedLine> w = WarpedAroundB(80 * h, 1000.0f, bLength, 1000.0f);
        SplitUnscriptedOpenings(q, recording, pauses, w);
        // The narrator paused where B's text does: the opening is B's first words. Speech before B
        // that its text does not hold is left to no line.
        EXPECT_EQ(w[0].UnscriptedTo, ownWords ? 0 : 160 * h);
        EXPECT_EQ(w[1].Start, ownWords ? 80 * h : 200 * h);
        EXPECT_EQ(w[1].Finish, 360 * h);
    }
}

// Lines A (50 frames), B (160), a short line C (30) and D (50) of random spectra; the recording
// holds A 0-49, pause 50-79, B 80-239, then C 240-269 when it is spoken, a pause, and D. The warp
// matched C poorly: on B's end 210-240 when it is not spoken (squeezing B into 80-210), else on
// its own speech.
TEST(AlignTextMismatchTest, AShortLineCutFromTheEndOfItsNeighboursSpeechIsLeftOut) {
    const int64_t h = TFeatures::Hop;
    for (bool spoken : {false, true}) {
        std::mt19937 rng(5);
        auto frames = [&](int n) { return RandomFrames(rng, n); };
        const std::vector<float> a = frames(50), b = frames(160), c = frames(30), d = frames(50);
        const std::vector<float> pause(30 * 4, 0.0f);
        const TSequence recording =
            spoken ? FramesOf({&a, &pause, &b, &c, &pause, &d}) : FramesOf({&a, &pause, &b, &pause, &d});
        const int64_t dAt = spoken ? 300 : 270;
        TPauseAnalysis pauses;
        pauses.Pauses = {{50 * h, 80 * h, 50 * h, 80 * h},
                         {(dAt - 30) * h, dAt * h, (dAt - 30) * h, dAt * h}};
        TQuery q;
        q.Frames = FramesOf({&a, &b, &c, &d});
        ASSERT_EQ(q.Frames.Count, 290);
        q.Lines = {{0, 50}, {50, 210}, {210, 240}, {240, 290}};
        const int64_t bTo = spoken ? 240 : 210;
        std::vector<TWarpedLine> w = {
            TWarpedLine{0, 50 * h, 1.0f, 50}, TWarpedLine{80 * h, bTo * h, spoken ? 1.0f : 1.5f, 160},
            TWarpedLine{bTo * h, (bTo + 30) * h, 3.0f, 30}, TWarpedLine{dAt * h, (dAt + 50) * h, 1.0f, 50}};
        LeaveOutLinesInsideNeighbours(q, recording, pauses, w);
        // Not spoken: B matched alone takes its whole speech back, and C is left out.
        EXPECT_EQ(w[2].Found, spoken);
        EXPECT_EQ(w[1].Finish, 240 * h);
        EXPECT_TRUE(w[0].Found && w[1].Found && w[3].Found);
    }
}

// Lines of random spectra and their query, 10 frames of silence before each line and after the
// last, as SpokenQuery lays them out; then a recording of parts (lines or other speech), each
// followed by a pause of 30 frames.
struct TReading {
    std::vector<std::vector<float>> Lines;
    TQuery Q;
    TSequence Recording;
    TPauseAnalysis Pauses;

    TReading(std::mt19937& rng, const std::vector<int>& lengths) {
        for (int n : lengths) Lines.push_back(RandomFrames(rng, n));
        const std::vector<float> gap(10 * 4, 0.0f);
        Q.Frames.Dim = 4;
        Q.Frames.Values = gap;
        for (const auto& line : Lines) {
            const int64_t from = int64_t(Q.Frames.Values.size() / 4);
            Q.Lines.push_back({from, from + int64_t(line.size() / 4), {}});
            Q.Frames.Values.insert(Q.Frames.Values.end(), line.begin(), line.end());
            Q.Frames.Values.insert(Q.Frames.Values.end(), gap.begin(), gap.end());
        }
        Q.Frames.Count = int64_t(Q.Frames.Values.size() / 4);
    }

    // B not read, C and D read in a noisy room (so that they match worse than the rest), and the
    // chunk's warp of that reading.
    std::vector<TWarpedLine> WarpNoisyCAndDWithoutB(std::mt19937& rng) {
        std::normal_distribution<float> noise(0.0f, 0.5f);
        std::vector<float> c = Lines[2], d = Lines[3];
        for (float& v : c) v += noise(rng);
        for (float& v : d) v += noise(rng);
        Record({&Lines[0], &c, &d, &Lines[4], &Lines[5]});
        return WarpLines(Q, Recording, 0, Recording.Count * TFeatures::Hop, 1, nullptr);
    }

    void Record(const std::vector<const std::vector<float>*>& parts) {
        const int64_t h = TFeatures::Hop;
        const std::vector<float> pause(30 * 4, 0.0f);
        Recording = TSequence();
        Recording.Dim = 4;
        Pauses.Pauses.clear();
        for (const std::vector<float>* part : parts) {
            Recording.Values.insert(Recording.Values.end(), part->begin(), part->end());
            const auto at = int64_t(Recording.Values.size() / 4);
            Pauses.Pauses.push_back({at * h, (at + 30) * h, at * h, (at + 30) * h});
            Recording.Values.insert(Recording.Values.end(), pause.begin(), pause.end());
        }
        Recording.Count = int64_t(Recording.Values.size() / 4);
    }
};

// Lines A .. F of the tests below, frames each.
const std::vector<int> AToF = {50, 60, 60, 60, 50, 50};

// Speech that no line holds, three times as loud as the lines.
// A line found on its own speech, from frame `from` to frame `to`, a frame or two either way.
void ExpectOnFrames(const TWarpedLine& line, int64_t from, int64_t to) {
    const int64_t h = TFeatures::Hop;
    EXPECT_NEAR(double(line.Start), double(from * h), double(3 * h));
    EXPECT_NEAR(double(line.Finish), double(to * h), double(3 * h));
}

std::vector<float> Louder(std::vector<float> v) {
    for (float& x : v) x *= 3.0f;
    return v;
}

// A .. F, B not read, and a sentence of 80 louder frames (X) before E; `insteadOfA` read in A's
// place where given.
TReading BNotReadXBeforeE(const std::vector<float>* insteadOfA = nullptr) {
    std::mt19937 rng(7);
    TReading r(rng, AToF);
    const std::vector<float> x = Louder(RandomFrames(rng, 80));
    r.Record({insteadOfA ? insteadOfA : &r.Lines[0], &r.Lines[2], &r.Lines[3], &x, &r.Lines[4], &r.Lines[5]});
    return r;
}

TEST(AlignTextMismatchTest, ALineNotReadIsLeftOutWhereTheWarpShiftedItsNeighboursAcrossUnscriptedSpeech) {
    // Lines A, B, C, D, E, F of random spectra (50, 60, 60, 60, 50, 50 frames, 10 frames of silence
    // before each and after the last). The narrator skips B and says a sentence of 80 louder frames
    // (X) before E: A 0-49, C 80-139, D 170-229, X 260-339, E 370-419, F 450-499, a pause of 30
    // frames after each. The warp left D out and moved B onto C's speech and C onto D's and X.
    const int64_t h = TFeatures::Hop;
    const TReading r = BNotReadXBeforeE();
    const TQuery& q = r.Q;
    const TSequence& recording = r.Recording;
    const TPauseAnalysis& pauses = r.Pauses;
    std::vector<TWarpedLine> w = {
        TWarpedLine{0, 50 * h, 1.0f, 50},        TWarpedLine{80 * h, 140 * h, 2.0f, 60},
        TWarpedLine{170 * h, 340 * h, 2.0f, 60}, TWarpedLine{340 * h, 340 * h, 0.0f, 60, false},
        TWarpedLine{370 * h, 420 * h, 1.0f, 50}, TWarpedLine{450 * h, 500 * h, 1.0f, 50}};
    MoveLeftOutLines(q, recording, pauses, nullptr, w);
    EXPECT_FALSE(w[1].Found);
    // B has no speech, where it would be: right after A.
    EXPECT_EQ(w[1].Start, w[0].Finish);
    EXPECT_EQ(w[1].Finish, w[0].Finish);
    ASSERT_TRUE(w[2].Found && w[3].Found);
    // C and D on their own speech, a frame or two either way; X left to no line after D.
    ExpectOnFrames(w[2], 80, 140);
    ExpectOnFrames(w[3], 170, 230);
    EXPECT_GT(w[3].UnscriptedTo, w[3].UnscriptedFrom);
    // The lines around the run keep their places.
    EXPECT_EQ(w[0].Start, 0);
    EXPECT_EQ(w[4].Start, 370 * h);
}

TEST(AlignTextMismatchTest, TwoLinesReadThatTheWarpLeftOutTakeTheirSpeechBackFromTheLineNotReadAfterThem) {
    // Lines A .. F as above. The narrator reads A and B, says a sentence of 80 louder frames (X),
    // reads C, skips D: A 0-49, B 80-139, X 170-249, C 280-339, E 370-419, F 450-499, a pause of
    // 30 frames after each. The warp left B and C out and put D on B's speech, X and C's speech.
    const int64_t h = TFeatures::Hop;
    std::mt19937 rng(7);
    TReading r(rng, AToF);
    const std::vector<float> x = Louder(RandomFrames(rng, 80));
    r.Record({&r.Lines[0], &r.Lines[1], &x, &r.Lines[2], &r.Lines[4], &r.Lines[5]});
    std::vector<TWarpedLine> w = {TWarpedLine{0, 50 * h, 1.0f, 50},
                                  TWarpedLine{50 * h, 50 * h, 0.0f, 60, false},
                                  TWarpedLine{50 * h, 50 * h, 0.0f, 60, false},
                                  TWarpedLine{80 * h, 340 * h, 2.0f, 60},
                                  TWarpedLine{370 * h, 420 * h, 1.0f, 50},
                                  TWarpedLine{450 * h, 500 * h, 1.0f, 50}};
    MoveLeftOutLines(r.Q, r.Recording, r.Pauses, nullptr, w);
    EXPECT_FALSE(w[3].Found);
    ASSERT_TRUE(w[1].Found && w[2].Found);
    // B and C on their own speech, a frame or two either way; X left to no line after B.
    ExpectOnFrames(w[1], 80, 140);
    ExpectOnFrames(w[2], 280, 340);
    EXPECT_LE(w[1].UnscriptedFrom, 170 * h);
    EXPECT_GE(w[1].UnscriptedTo, 250 * h);
    EXPECT_EQ(w[4].Start, 370 * h);
}

TEST(AlignTextMismatchTest, ALongLineSqueezedOntoAShortLineAndASentenceIsLeftOutThoughItMatchesNoWorse) {
    // Lines A (50 frames), B (300), C (20, read in a noisy room: it matches poorly), D and E (50
    // each). The narrator skips B, reads C and says a sentence of 80 louder frames (X): A 0-49, C
    // 80-99, X 130-209, D 240-289, E 320-369, a pause of 30 frames after each. The warp left C out
    // and squeezed B onto C's speech and X, 130 frames for its 300 (the others keep a frame each),
    // and B's cost there is no worse than C's on its own speech: the tempo alone tells.
    const int64_t h = TFeatures::Hop;
    std::mt19937 rng(5);
    TReading r(rng, {50, 300, 20, 50, 50});
    std::normal_distribution<float> noise(0.0f, 1.5f);
    std::vector<float> c = r.Lines[2];
    for (float& v : c) v += noise(rng);
    const std::vector<float> x = Louder(RandomFrames(rng, 80));
    r.Record({&r.Lines[0], &c, &x, &r.Lines[3], &r.Lines[4]});
    std::vector<TWarpedLine> w = {TWarpedLine{0, 50 * h, 0.1f, 50}, TWarpedLine{80 * h, 210 * h, 0.2f, 300},
                                  TWarpedLine{210 * h, 210 * h, 0.0f, 20, false},
                                  TWarpedLine{240 * h, 290 * h, 0.1f, 50},
                                  TWarpedLine{320 * h, 370 * h, 0.1f, 50}};
    MoveLeftOutLines(r.Q, r.Recording, r.Pauses, nullptr, w);
    EXPECT_FALSE(w[1].Found);
    ASSERT_TRUE(w[2].Found);
    ExpectOnFrames(w[2], 80, 100);
    // X left to no line after C; the lines around keep their places.
    EXPECT_GT(w[2].UnscriptedTo, w[2].UnscriptedFrom);
    EXPECT_EQ(w[0].Finish, 50 * h);
    EXPECT_EQ(w[3].Start, 240 * h);
}

TEST(AlignTextMismatchTest, EveryLineReadIsFoundWhereTheWarpPassedOverALinesSpeechAndLeftOutALaterOne) {
    // Lines A .. F as above, every one read: A 0-49, B 80-139, C 170-229, D 260-319, E 350-399, F
    // 430-479, a pause of 30 frames after each. The warp passed over B's speech as no line's, put
    // B on C's speech and C on D's, and left D out. Leaving B out instead matches C and D as well,
    // but passes over B's speech: reading every line explains it all.
    const int64_t h = TFeatures::Hop;
    std::mt19937 rng(7);
    TReading r(rng, AToF);
    r.Record({&r.Lines[0], &r.Lines[1], &r.Lines[2], &r.Lines[3], &r.Lines[4], &r.Lines[5]});
    TWarpedLine a{0, 50 * h, 1.0f, 50};
    a.UnscriptedFrom = 80 * h;
    a.UnscriptedTo = 140 * h;
    std::vector<TWarpedLine> w = {a,
                                  TWarpedLine{170 * h, 230 * h, 2.0f, 60},
                                  TWarpedLine{260 * h, 320 * h, 2.0f, 60},
                                  TWarpedLine{320 * h, 320 * h, 0.0f, 60, false},
                                  TWarpedLine{350 * h, 400 * h, 1.0f, 50},
                                  TWarpedLine{430 * h, 480 * h, 1.0f, 50}};
    MoveLeftOutLines(r.Q, r.Recording, r.Pauses, nullptr, w);
    // B, C and D on their own speech, a frame or two either way, and nothing left to no line.
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_TRUE(w[i].Found) << i;
        EXPECT_NEAR(double(w[i].Start), double((80 + 90 * int64_t(i - 1)) * h), double(3 * h)) << i;
        EXPECT_NEAR(double(w[i].Finish), double((140 + 90 * int64_t(i - 1)) * h), double(3 * h)) << i;
    }
    EXPECT_EQ(w[0].UnscriptedTo, w[0].UnscriptedFrom);
    EXPECT_EQ(w[0].Finish, 50 * h);
    EXPECT_EQ(w[4].Start, 350 * h);
}

TEST(AlignTextMismatchTest, AShortLineSpokenButLeftOutTakesTheOpeningTheLineAfterDoesNotNeed) {
    // Lines A, B, C, D of random spectra (50, 20, 60, 50 frames); the warp left B out and gave C
    // the speech from where B's would be, matched poorly. Read: A 0-49, B 80-99, C 130-189, D
    // 220-269, a pause of 30 frames after each. Not read: C's first 20 frames, a pause, the rest of
    // C, so C's opening before that pause is its own.
    const int64_t h = TFeatures::Hop;
    for (bool read : {true, false}) {
        std::mt19937 rng(11);
        TReading r(rng, {50, 20, 60, 50});
        const std::vector<float> c1(r.Lines[2].begin(), r.Lines[2].begin() + 20 * 4),
            c2(r.Lines[2].begin() + 20 * 4, r.Lines[2].end());
        if (read)
            r.Record({&r.Lines[0], &r.Lines[1], &r.Lines[2], &r.Lines[3]});
        else
            r.Record({&r.Lines[0], &c1, &c2, &r.Lines[3]});
        std::vector<TWarpedLine> w = {
            TWarpedLine{0, 50 * h, 0.1f, 50}, TWarpedLine{80 * h, 80 * h, 0.0f, 20, false},
            TWarpedLine{80 * h, 190 * h, read ? 2.0f : 0.1f, 60}, TWarpedLine{220 * h, 270 * h, 0.1f, 50}};
        FindLeftOutOpenings(r.Q, r.Recording, r.Pauses, w);
        EXPECT_EQ(w[1].Found, read);
        EXPECT_EQ(w[2].Start, read ? 130 * h : 80 * h);
        if (read) {
            // B on its own speech, a frame or two either way; its start may lie in the pause
            // before it (the boundaries go into the pauses later).
            EXPECT_GE(w[1].Start, 50 * h);
            EXPECT_LE(w[1].Start, 83 * h);
            EXPECT_NEAR(double(w[1].Finish), double(100 * h), double(3 * h));
        }
        EXPECT_EQ(w[2].Finish, 190 * h);
        EXPECT_EQ(w[0].Finish, 50 * h);
    }
}

TEST(AlignTextMismatchTest, AShiftedRunIsMovedOnlyBetweenAnchorsTheLoneWarpFindsAndNeverPastThem) {
    const int64_t h = TFeatures::Hop;
    // As above, A .. F, B not read, X before E; the warp's anchors A and E reach into the run (A
    // ends at 85, inside C's speech, E starts at 330, inside X): the run's places stay between them.
    {
        const TReading r = BNotReadXBeforeE();
        std::vector<TWarpedLine> w = {
            TWarpedLine{0, 85 * h, 1.0f, 50},        TWarpedLine{85 * h, 140 * h, 2.0f, 60},
            TWarpedLine{170 * h, 330 * h, 2.0f, 60}, TWarpedLine{330 * h, 330 * h, 0.0f, 60, false},
            TWarpedLine{330 * h, 420 * h, 1.0f, 50}, TWarpedLine{450 * h, 500 * h, 1.0f, 50}};
        // Cancelled: left as the warp had it (the lone warps give nothing once cancel is set).
        const std::atomic<bool> cancel{true};
        std::vector<TWarpedLine> cancelled = w;
        MoveLeftOutLines(r.Q, r.Recording, r.Pauses, &cancel, cancelled);
        EXPECT_TRUE(cancelled[1].Found);
        EXPECT_FALSE(cancelled[3].Found);
        EXPECT_EQ(cancelled[2].Start, 170 * h);

        MoveLeftOutLines(r.Q, r.Recording, r.Pauses, nullptr, w);
        EXPECT_FALSE(w[1].Found);
        ASSERT_TRUE(w[2].Found && w[3].Found);
        // C's speech starts at 80, X's ends at 340: both held back to the anchors.
        EXPECT_EQ(w[2].Start, 85 * h);
        EXPECT_EQ(w[3].UnscriptedTo, 330 * h);
        EXPECT_EQ(w[0].Finish, 85 * h);
        EXPECT_EQ(w[4].Start, 330 * h);
    }
    // The same, but the recording holds silence where A should be: no lone warp finds A (it
    // leaves A out), so none is taken, however well it matches the run.
    {
        const std::vector<float> silence(50 * 4, 0.0f);
        const TReading r = BNotReadXBeforeE(&silence);
        std::vector<TWarpedLine> w = {
            TWarpedLine{0, 50 * h, 1.0f, 50},        TWarpedLine{80 * h, 140 * h, 2.0f, 60},
            TWarpedLine{170 * h, 340 * h, 2.0f, 60}, TWarpedLine{340 * h, 340 * h, 0.0f, 60, false},
            TWarpedLine{370 * h, 420 * h, 1.0f, 50}, TWarpedLine{450 * h, 500 * h, 1.0f, 50}};
        MoveLeftOutLines(r.Q, r.Recording, r.Pauses, nullptr, w);
        EXPECT_TRUE(w[1].Found);
        EXPECT_FALSE(w[3].Found);
        EXPECT_EQ(w[2].Start, 170 * h);
    }
    // B not read, C and D read in a noisy room (so that they match worse than the rest), and the
    // warp had it right: the run of C and D stays as it is.
    {
        std::mt19937 rng(7);
        TReading r(rng, AToF);
        std::vector<TWarpedLine> w = r.WarpNoisyCAndDWithoutB(rng);
        ASSERT_EQ(w.size(), 6u);
        ASSERT_FALSE(w[1].Found);
        ASSERT_TRUE(w[2].Found && w[3].Found);
        const std::vector<TWarpedLine> warp = w;
        MoveLeftOutLines(r.Q, r.Recording, r.Pauses, nullptr, w);
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(w[i].Found, warp[i].Found) << i;
            EXPECT_EQ(w[i].Start, warp[i].Start) << i;
            EXPECT_EQ(w[i].Finish, warp[i].Finish) << i;
        }
    }
    // B the same words as C (a refrain read once), C and D read in a noisy room: either copy could
    // be the one not read. A lone warp that gives the speech to B matches as well as the chunk's
    // warp did with C; made 2 % better (warps of the same speech differ by that much), it is still
    // no clear gain: the warp's choice stays.
    {
        std::mt19937 rng(7);
        TReading r(rng, AToF);
        const TQueryLine b = r.Q.Lines[1], c = r.Q.Lines[2];
        std::copy(r.Q.Frames.Values.begin() + c.From * 4, r.Q.Frames.Values.begin() + c.To * 4,
                  r.Q.Frames.Values.begin() + b.From * 4);
        std::vector<TWarpedLine> w = r.WarpNoisyCAndDWithoutB(rng);
        ASSERT_EQ(w.size(), 6u);
        ASSERT_NE(w[1].Found, w[2].Found);
        for (size_t i = 1; i < 4; ++i) w[i].Cost *= 1.02f;
        const std::vector<TWarpedLine> warp = w;
        MoveLeftOutLines(r.Q, r.Recording, r.Pauses, nullptr, w);
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(w[i].Found, warp[i].Found) << i;
            EXPECT_EQ(w[i].Start, warp[i].Start) << i;
        }
    }
    // Seven poorly matched lines before the left-out one: N, P1 .. P5 read as written, then B .. F
    // as above (X of 50 frames), and M1 .. M5 (well matched, so that the chunk's usual cost is
    // theirs). The run
    // reaches six lines back, to P2: P1 is its anchor and keeps the place the warp gave it (its
    // end 5 frames early), though it matched as poorly as the run.
    {
        std::mt19937 rng(7);
        TReading r(rng, std::vector<int>(16, 50));
        const std::vector<float> x = Louder(RandomFrames(rng, 50));
        std::vector<const std::vector<float>*> parts;
        for (size_t i = 0; i < 16; ++i) {
            if (i == 6) continue;  // B
            if (i == 9) parts.push_back(&x);
            parts.push_back(&r.Lines[i]);
        }
        r.Record(parts);
        // Each part and its pause take 80 frames: where part i starts.
        auto at = [&](int64_t part) { return part * 80 * h; };
        std::vector<TWarpedLine> w;
        for (int64_t i = 0; i < 6; ++i)
            w.push_back(TWarpedLine{at(i), at(i) + 50 * h, i == 0 ? 1.0f : 2.0f, 50});
        w[1].Finish -= 5 * h;
        // B on C's speech, C on D's and X, D left out.
        w.push_back(TWarpedLine{at(6), at(6) + 50 * h, 2.0f, 50});
        w.push_back(TWarpedLine{at(7), at(8) + 50 * h, 2.0f, 50});
        w.push_back(TWarpedLine{at(8) + 50 * h, at(8) + 50 * h, 0.0f, 50, false});
        for (int64_t i = 9; i < 16; ++i) w.push_back(TWarpedLine{at(i), at(i) + 50 * h, 1.0f, 50});
        const TWarpedLine p1 = w[1];
        MoveLeftOutLines(r.Q, r.Recording, r.Pauses, nullptr, w);
        EXPECT_FALSE(w[6].Found);
        ASSERT_TRUE(w[7].Found && w[8].Found);
        EXPECT_NEAR(double(w[8].Start), double(at(7)), double(3 * h));
        EXPECT_EQ(w[1].Start, p1.Start);
        EXPECT_EQ(w[1].Finish, p1.Finish);
    }
}

TEST(AlignTextMismatchTest, ALineNotReadIsLeftOutWhereTheWarpShiftedTheLinesBeforeItWithoutLeavingOneOut) {
    // Lines A .. G of random spectra (50, 60, 60, 60, 50, 50, 50 frames). The narrator says a
    // sentence of 80 louder frames (X) before B and skips D: A 0-49, X 80-159, B 190-249, C 280-339,
    // E 370-419, F 450-499, G 530-579, a pause of 30 frames after each. The warp left no line out:
    // B on X and B's first half, C on B's second half (they meet inside B's speech), D on C's.
    // Read plainly (every line, no X), the same lines matched as poorly on their own speech stay.
    const int64_t h = TFeatures::Hop;
    for (bool skipped : {true, false}) {
        std::mt19937 rng(5);
        TReading r(rng, {50, 60, 60, 60, 50, 50, 50});
        const std::vector<float> x = Louder(RandomFrames(rng, 80));
        std::vector<TWarpedLine> w;
        if (skipped) {
            r.Record({&r.Lines[0], &x, &r.Lines[1], &r.Lines[2], &r.Lines[4], &r.Lines[5], &r.Lines[6]});
            w = {TWarpedLine{0, 50 * h, 1.0f, 50},        TWarpedLine{80 * h, 220 * h, 2.0f, 60},
                 TWarpedLine{220 * h, 250 * h, 2.0f, 60}, TWarpedLine{280 * h, 340 * h, 2.0f, 60},
                 TWarpedLine{370 * h, 420 * h, 1.0f, 50}, TWarpedLine{450 * h, 500 * h, 1.0f, 50},
                 TWarpedLine{530 * h, 580 * h, 1.0f, 50}};
        } else {
            r.Record(
                {&r.Lines[0], &r.Lines[1], &r.Lines[2], &r.Lines[3], &r.Lines[4], &r.Lines[5], &r.Lines[6]});
            for (int64_t i = 0, at = 0; i < 7; ++i) {
                const int64_t n = int64_t(r.Lines[size_t(i)].size() / 4);
                w.push_back(TWarpedLine{at * h, (at + n) * h, i >= 1 && i <= 3 ? 2.0f : 1.0f, n});
                at += n + 30;
            }
        }
        const std::vector<TWarpedLine> before = w;
        LeaveOutShiftedLines(r.Q, r.Recording, r.Pauses, nullptr, w);
        if (!skipped) {
            for (size_t i = 0; i < w.size(); ++i) {
                EXPECT_TRUE(w[i].Found) << i;
                EXPECT_EQ(w[i].Start, before[i].Start) << i;
                EXPECT_EQ(w[i].Finish, before[i].Finish) << i;
            }
            continue;
        }
        EXPECT_FALSE(w[3].Found);
        ASSERT_TRUE(w[1].Found && w[2].Found);
        // B and C on their own speech, a frame or two either way; X left to no line after A.
        ExpectOnFrames(w[1], 190, 250);
        ExpectOnFrames(w[2], 280, 340);
        EXPECT_LE(w[0].UnscriptedFrom, 80 * h);
        EXPECT_GE(w[0].UnscriptedTo, 160 * h);
        EXPECT_EQ(w[0].Finish, 50 * h);
        EXPECT_EQ(w[4].Start, 370 * h);
    }
    // Skipped as above, but the warp gave A the speech of X, B and C's first 30 frames (to 310), B,
    // C and D the rest of C's and the pause before E: a lone warp without D finds B on its own
    // speech, before A's end, where B would keep no length and be lost. It is not taken.
    {
        std::mt19937 rng(5);
        TReading r(rng, {50, 60, 60, 60, 50, 50, 50});
        const std::vector<float> x = Louder(RandomFrames(rng, 80));
        r.Record({&r.Lines[0], &x, &r.Lines[1], &r.Lines[2], &r.Lines[4], &r.Lines[5], &r.Lines[6]});
        std::vector<TWarpedLine> w = {
            TWarpedLine{0, 310 * h, 1.0f, 50},       TWarpedLine{310 * h, 325 * h, 2.0f, 60},
            TWarpedLine{325 * h, 345 * h, 2.0f, 60}, TWarpedLine{345 * h, 365 * h, 2.0f, 60},
            TWarpedLine{370 * h, 420 * h, 1.0f, 50}, TWarpedLine{450 * h, 500 * h, 1.0f, 50},
            TWarpedLine{530 * h, 580 * h, 1.0f, 50}};
        LeaveOutShiftedLines(r.Q, r.Recording, r.Pauses, nullptr, w);
        EXPECT_TRUE(w[1].Found);
        for (size_t i = 0; i < w.size(); ++i) EXPECT_TRUE(!w[i].Found || w[i].Finish > w[i].Start) << i;
    }
}

TEST(AlignTextMismatchTest, ATextFarLongerThanItsNarrationIsAlignedAsFarAsTheSpeechGoes) {
    const TNarration n = LoadNarration("three");
    QStringList lines = n.Lines;
    const QStringList more{QStringLiteral("A tall sailor mends the nets beside the harbour wall."),
                           QStringLiteral("Children sing loudly while the old bus climbs the hill."),
                           QStringLiteral("The baker counts twelve warm loaves on the wooden shelf.")};
    for (int k = 0; k < 9; ++k) lines += more;
    // One line of 100 KB: more than the recording can hold, never spoken.
    lines << QStringLiteral("word ").repeated(20000);
    const TAlignResult r = AlignLines(WithLines(n, lines));
    ASSERT_EQ(r.Status, TAlignStatus::Ok);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(r.Lines[i].HasSegment) << i;
        EXPECT_LE(r.Lines[i].Start, n.Truth[i].Start + Tolerance) << i;
        EXPECT_GE(r.Lines[i].Finish, n.Truth[i].Finish - Tolerance) << i;
    }
    for (size_t i = 3; i < r.Lines.size(); ++i) {
        EXPECT_FALSE(r.Lines[i].HasSegment) << i;
        EXPECT_TRUE(r.Lines[i].NotFound) << i;
    }
    EXPECT_FALSE(NotFoundWarning(r).isEmpty());
}

TEST(AlignTextMismatchTest, NoiseOrARecordingCutShortClaimsNothing) {
    const TNarration n = LoadNarration("three");
    // Pink-like noise: white noise through a leaky integrator, 10 s.
    TNarration noise = n;
    std::mt19937 rng(7);
    std::normal_distribution<double> white(0.0, 1.0);
    double level = 0.0;
    for (int16_t& s : noise.Samples) {
        level = 0.97 * level + white(rng) * 300.0;
        s = int16_t(std::clamp(level, -32000.0, 32000.0));
    }
    const TAlignResult r = AlignLines(RequestFor(noise));
    ASSERT_EQ(r.Status, TAlignStatus::Ok);
    ExpectNoEmptySegment(r);
    EXPECT_EQ(NotFoundWarning(r),
              QStringLiteral("Most of the text was not found in the recording: 3 of 3 lines."));

    TNarration cut = n;
    cut.Samples.resize(size_t(1.9 * 11025));
    const TAlignResult c = AlignLines(RequestFor(cut));
    ASSERT_EQ(c.Status, TAlignStatus::Ok);
    ExpectNoEmptySegment(c);
    EXPECT_TRUE(c.Lines[2].NotFound);
}

TEST(AlignTextMismatchTest, ANarrationFollowedByMuchLongerNoiseIsFoundWhereItIs) {
    // The narration, then six times as long of quiet noise that wanders slowly, as a recorder
    // left running does: the lines lie in the narration, not hours late in the noise.
    const TNarration n = LoadNarration("three");
    TNarration longer = n;
    std::mt19937 rng(3);
    std::normal_distribution<double> white(0.0, 300.0);
    double wander = 0.0;
    for (size_t i = 0; i < 6 * n.Samples.size(); ++i) {
        wander = 0.98 * wander + 0.2 * white(rng);
        longer.Samples.push_back(int16_t(std::lround(wander + white(rng))));
    }
    const TAlignResult r = AlignLines(RequestFor(longer));
    ASSERT_EQ(r.Status, TAlignStatus::Ok);
    ExpectNoEmptySegment(r);
    for (size_t i = 0; i < 3; ++i) {
        if (!r.Lines[i].HasSegment) continue;
        EXPECT_LE(r.Lines[i].Start, n.Truth[i].Start + Tolerance) << i;
        EXPECT_LE(r.Lines[i].Finish, int32_t(n.Samples.size())) << i;
    }
    EXPECT_TRUE(r.Lines[0].HasSegment);
}

TEST(AlignTextMismatchTest, AFailureOnTheWayIsAResultNotAnAbort) {
    const TNarration n = LoadNarration("three");
    const TAlignResult r = AlignLines(RequestFor(n), [](int done, int) {
        if (done > 0) throw std::bad_alloc();
    });
    EXPECT_EQ(r.Status, TAlignStatus::Failed);
    EXPECT_EQ(r.Error, "out of memory");
    EXPECT_EQ(r.Lines.size(), size_t(n.Lines.size()));
}

}  // namespace
