// Word timings: the words of a text from the synthesizer's (worked out by hand, without it), and
// the words of recordings put together here from speech of another voice and speed, with pauses
// of known place between the parts: no word reaches across a pause, the first word of a file
// starts at its first sound, and the statuses of requests that have nothing to do.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <random>
#include <utility>

#include "SpeechSynth.h"
#include "Synthesis.h"
#include "WordEdges.h"
#include "Words.h"

namespace {

TSynthWord Spoken(int from, int length, int64_t start, int64_t soundStart, int64_t soundEnd) {
    return TSynthWord{start, soundStart, soundEnd, from, length, {}};
}

QString TextOf(const QString& line, const TSynthWord& w) { return line.mid(w.TextFrom, w.TextLength); }

// A reader's speech made of parts over a faint noise: a voiced sound (150 and 450 Hz) at a scale of
// its full level, or a hiss 15 dB below that (a fricative); or any tones (Hz, amplitude). Each
// part added returns where it starts.
struct TReadParts {
    explicit TReadParts(unsigned seed) : Random(seed) {}
    int64_t Add(int32_t n, double scale, bool fricative = false) {
        const auto start = int64_t(Samples.size());
        for (int32_t i = 0; i < n; ++i) {
            const auto t = double(Samples.size()) / 11025.0;
            const double v = fricative ? Hiss(Random)
                                       : scale * (3000.0 * std::sin(2.0 * M_PI * 150.0 * t) +
                                                  1500.0 * std::sin(2.0 * M_PI * 450.0 * t));
            Samples.push_back(int16_t(v + Noise(Random)));
        }
        return start;
    }
    int64_t AddTones(int32_t n, const std::vector<std::pair<double, double>>& tones) {
        const auto start = int64_t(Samples.size());
        for (int32_t i = 0; i < n; ++i) {
            const auto t = double(Samples.size()) / 11025.0;
            double v = Noise(Random);
            for (const auto& [hz, a] : tones) v += a * std::sin(2.0 * M_PI * hz * t);
            Samples.push_back(int16_t(v));
        }
        return start;
    }
    // A second of quiet after the parts, and the whole analysed; End is where it ends, kept when
    // the samples are cleared for the synthesizer's side of the same line.
    std::shared_ptr<const TWordsRecording> Analysed() {
        Add(11025, 0.0);
        End = int64_t(Samples.size());
        return AnalyseWordsRecording(Samples.data(), End);
    }
    std::vector<int16_t> Samples;
    int64_t End = 0;
    std::mt19937 Random;
    std::normal_distribution<double> Noise{0.0, 20.0}, Hiss{0.0, 600.0};
};

TEST(WordsTest, TextWordsMergeExpansionsSplitJoinedWordsAndKeepPunctuation) {
    // A number spoken as three words (two more begin inside it), an abbreviation, the punctuation.
    const QString a = QStringLiteral("In 1995 Dr. Smith paid.");
    const std::vector<TSynthWord> words =
        TextWords(a, {Spoken(0, 2, 0, 0, 900), Spoken(3, 4, 1000, 1100, 3000), Spoken(4, 4, 3000, 3000, 5000),
                      Spoken(4, 4, 5000, 5050, 7000), Spoken(8, 2, 7000, 7100, 8000),
                      Spoken(12, 5, 8000, 8000, 9000), Spoken(18, 4, 9000, 9200, 10000)});
    ASSERT_EQ(words.size(), 5u);
    const QStringList texts{"In", "1995", "Dr.", "Smith", "paid."};
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(TextOf(a, words[i]), texts[int(i)]) << i;
    EXPECT_EQ(words[1].Start, 1000);
    EXPECT_EQ(words[1].SoundStart, 1100);
    EXPECT_EQ(words[1].SoundEnd, 7000);

    // "in the" spoken as one word: its 1000 positions of sound shared 2 : 3 by letters (at 400),
    // moved to the nearest phoneme (at 430); the first word's text runs from the line's start.
    const QString b = QStringLiteral("\u00abSings in the small garden.");
    TSynthWord joined = Spoken(7, 2, 500, 500, 1500);
    joined.Phonemes = {500, 560, 930, 1200};
    const std::vector<TSynthWord> split = TextWords(
        b,
        {Spoken(1, 5, 0, 0, 500), joined, Spoken(14, 5, 1500, 1500, 2000), Spoken(20, 6, 2000, 2000, 2500)});
    ASSERT_EQ(split.size(), 5u);
    EXPECT_EQ(TextOf(b, split[0]), QStringLiteral("\u00abSings"));
    EXPECT_EQ(TextOf(b, split[1]), QStringLiteral("in"));
    EXPECT_EQ(TextOf(b, split[2]), QStringLiteral("the"));
    EXPECT_EQ(split[1].SoundEnd, 930);
    EXPECT_EQ(split[2].Start, 930);
    EXPECT_EQ(split[2].SoundEnd, 1500);

    // Positions count code points: an emoji is one of them and two QString units; a token without
    // a letter goes with its word; a text without letters has no words.
    const QString c = QStringLiteral("\U0001F600 ok \u2014 yes");
    const std::vector<TSynthWord> emoji = TextWords(c, {Spoken(2, 2, 0, 0, 10), Spoken(7, 3, 10, 10, 20)});
    ASSERT_EQ(emoji.size(), 2u);
    EXPECT_EQ(TextOf(c, emoji[0]), QStringLiteral("\U0001F600 ok \u2014"));
    EXPECT_EQ(emoji[1].TextFrom, 8);
    EXPECT_TRUE(TextWords(QStringLiteral("... !"), {Spoken(0, 3, 0, 0, 10)}).empty());
}

// Parts spoken by another voice at another speed, `lead` positions of quiet before the first and
// `pause` between two, a second of quiet after the last, faint noise under it all.
struct TMade {
    std::vector<int16_t> Samples;
    std::vector<std::pair<int32_t, int32_t>> Parts;  // where each part's speech lies
};

TMade Make(const std::vector<std::string>& parts,
           const std::string& voice,
           int32_t lead,
           int32_t pause,
           int rate = 140) {
    TMade m;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 20.0);
    auto quiet = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i) m.Samples.push_back(int16_t(noise(random)));
    };
    quiet(lead);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) quiet(pause);
        std::vector<int16_t> speech;
        EXPECT_TRUE(TSpeechSynth::Instance().Speak(voice, rate, parts[i], speech));
        const auto start = int32_t(m.Samples.size());
        for (int16_t v : speech)
            m.Samples.push_back(int16_t(std::clamp(v + noise(random), -32768.0, 32767.0)));
        m.Parts.emplace_back(start, int32_t(m.Samples.size()));
    }
    quiet(11025);
    return m;
}

TWordsRequest RequestFor(const TMade& m, std::vector<TWordLine> lines) {
    TWordsRequest r;
    r.Samples = m.Samples.data();
    r.SampleCount = int32_t(m.Samples.size());
    r.Lines = std::move(lines);
    static const auto speech = std::make_shared<TSpeechCache>();
    r.Speech = speech;
    return r;
}

// Words in order within the segment, none overlapping, each with some sound.
void ExpectOrdered(const TLineWords& w, const TWordLine& line) {
    ASSERT_TRUE(w.Found);
    int32_t previous = line.Start;
    for (const TTimedWord& word : w.Words) {
        EXPECT_GE(word.Start, previous);
        EXPECT_GT(word.Finish, word.Start);
        previous = word.Finish;
    }
    EXPECT_LE(previous, line.Finish);
}

// A line of two words (split at its one space) as a reader reads it, from Lead to SpeechEnd, and
// as the synthesizer speaks it, its second word from After and that word's sound Silent positions
// later (a voiceless stop's closure).
struct TTwoWords {
    QString Text;
    int64_t Lead, SpeechEnd, After, Silent = 0;
};

// The start of the second word as `voice` times it, the reader's parts analysed in `recording`
// and the synthesizer's now in `parts`: the two words in order within the segment, and both
// found, or the bounds put on the start would pass on nothing (-1 where they are not two).
int64_t SecondWordStart(const TTwoWords& t,
                        const TReadParts& parts,
                        const TWordsRecording& recording,
                        const std::string& voice) {
    const auto space = int(t.Text.indexOf(QLatin1Char(' ')));
    TSpokenLine spoken = SpokenLineOf(parts.Samples);
    spoken.Words = {Spoken(0, space, 0, 0, t.After),
                    Spoken(space + 1, int(t.Text.size()) - space - 1, t.After, t.After + t.Silent,
                           int64_t(parts.Samples.size()))};
    const TWordLine line{t.Text, int32_t(t.Lead - 800), int32_t(t.SpeechEnd + 800)};
    const TLineWords w = LineWords(line, spoken, int32_t(parts.End), recording, voice);
    ExpectOrdered(w, line);
    EXPECT_EQ(w.Words.size(), 2u) << voice;
    return w.Words.size() == 2 ? int64_t(w.Words[1].Start) : int64_t(-1);
}

// The start of the second word as a Russian and as an English voice time it.
std::pair<int64_t, int64_t> SecondWordStarts(const TTwoWords& t,
                                             const TReadParts& parts,
                                             const TWordsRecording& recording) {
    return {SecondWordStart(t, parts, recording, "ru"), SecondWordStart(t, parts, recording, "en")};
}

// The words of the one line spoken in m, in order and as many as its text has (none where not).
std::vector<TTimedWord> WordsOf(const TMade& m, const TWordLine& line, size_t count) {
    const TWordsResult r = FindWords(RequestFor(m, {line}));
    EXPECT_EQ(r.Status, TAlignStatus::Ok);
    if (r.Lines.empty()) return {};
    ExpectOrdered(r.Lines[0], line);
    EXPECT_EQ(r.Lines[0].Words.size(), count);
    return r.Lines[0].Words.size() == count ? r.Lines[0].Words : std::vector<TTimedWord>();
}

// 30 ms: a little more than the energy's blocks and the noise's flicker at a speech edge.
constexpr int32_t Near = 331;

TEST(WordsTest, NoWordReachesAcrossAPauseAndHandMarkedSegmentsWork) {
    const TMade m =
        Make({"The farmer walks to the market,", "and his daughter carries apples."}, "en-us+f3", 4000, 6615);
    // Marked by hand: a generous 200 ms of the quiet either side.
    const TWordLine line{QStringLiteral("The farmer walks to the market, and his daughter carries apples."),
                         m.Parts[0].first - 2205, m.Parts[1].second + 2205};
    const TWordsResult r = FindWords(RequestFor(m, {line}));
    ASSERT_EQ(r.Status, TAlignStatus::Ok);
    EXPECT_EQ(r.Voice, "en");
    const TLineWords& w = r.Lines[0];
    ExpectOrdered(w, line);
    ASSERT_EQ(w.Words.size(), 11u);
    EXPECT_EQ(line.Text.mid(w.Words[5].TextFrom, w.Words[5].TextLength), QStringLiteral("market,"));
    EXPECT_NEAR(w.Words[0].Start, m.Parts[0].first, Near);
    EXPECT_NEAR(w.Words[5].Finish, m.Parts[0].second, Near);
    EXPECT_NEAR(w.Words[6].Start, m.Parts[1].first, Near);
    EXPECT_NEAR(w.Words[10].Finish, m.Parts[1].second, 2 * Near);
}

TEST(WordsTest, TheFirstWordOfAFileAndCyrillicText) {
    // Speech from the recording's very first position, a segment that starts there too.
    const TMade m = Make({"Мальчик идёт домой.", "Собака спит."}, "ru+f2", 0, 8000);
    const std::vector<TWordLine> lines{
        {QStringLiteral("Мальчик идёт домой."), 0, m.Parts[0].second + 1000},
        {QStringLiteral("Собака спит."), m.Parts[1].first - 800, m.Parts[1].second + 800}};
    TWordsRequest request = RequestFor(m, lines);
    const TWordsResult r = FindWords(request);
    ASSERT_EQ(r.Status, TAlignStatus::Ok);
    EXPECT_EQ(r.Voice, "ru");
    for (size_t i = 0; i < lines.size(); ++i) ExpectOrdered(r.Lines[i], lines[i]);
    ASSERT_EQ(r.Lines[0].Words.size(), 3u);
    EXPECT_LT(r.Lines[0].Words[0].Start, Near);
    // A glide that fades slowly: its end lies where it has faded into the quiet.
    EXPECT_NEAR(r.Lines[0].Words[2].Finish, m.Parts[0].second, 3 * Near);
    EXPECT_EQ(lines[1].Text.mid(r.Lines[1].Words[1].TextFrom, r.Lines[1].Words[1].TextLength),
              QStringLiteral("спит."));

    // The same on one thread, and with the recording analysed beforehand.
    request.Threads = 1;
    request.Recording = AnalyseWordsRecording(request.Samples, request.SampleCount);
    const TWordsResult again = FindWords(request);
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(again.Lines[i].Words.size(), r.Lines[i].Words.size());
        for (size_t k = 0; k < r.Lines[i].Words.size(); ++k) {
            EXPECT_EQ(again.Lines[i].Words[k].Start, r.Lines[i].Words[k].Start);
            EXPECT_EQ(again.Lines[i].Words[k].Finish, r.Lines[i].Words[k].Finish);
        }
    }
}

TEST(WordsTest, ALinesFirstWordStartsAtItsFirstSoundWhereverTheWarpPutIt) {
    // "Listen." with a drawn-out voiced onset of 300 ms before the other voice's word, straight
    // after the segment's quiet start: no quiet lies between, so the word starts at that onset.
    TMade m = Make({"Listen."}, "en-us+f3", 0, 0);
    const int32_t lead = 4000, onset = 3308;
    std::vector<int16_t> samples(size_t(lead), 0);
    for (int32_t i = 0; i < onset; ++i)
        samples.push_back(int16_t(3000.0 * std::sin(2.0 * M_PI * 150.0 * i / 11025.0) +
                                  1500.0 * std::sin(2.0 * M_PI * 450.0 * i / 11025.0)));
    samples.insert(samples.end(), m.Samples.begin(), m.Samples.end());
    m.Samples = samples;
    const TWordLine line{QStringLiteral("Listen."), lead - 1000, lead + onset + m.Parts[0].second + 1000};
    const std::vector<TTimedWord> words = WordsOf(m, line, 1);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NEAR(words[0].Start, lead, Near);
}

TEST(WordsTest, AWordThatFadesIntoNoiseEndsWhereItsFadeWouldReachTheLinesQuiet) {
    // "Yes." as a 600 Hz tone held 400 ms, then falling 0.3 dB/ms (60 dB in 200 ms), in white
    // noise 20 dB below the tone. Its end, 30 dB below its held level, lies 100 ms into the fall;
    // the noise covers the fall from about 50 ms on.
    const int32_t lead = 3308, held = 4410, fall = 2205;
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 8000.0 / std::sqrt(2.0) / 10.0);
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < lead + held + fall + 11025; ++i) {
        double a = 0.0;
        if (i >= lead && i < lead + held + fall)
            a = 8000.0 * std::pow(10.0, -0.3 * std::max(0, i - lead - held) / 11.025 / 20.0);
        const double v = a * std::sin(2.0 * M_PI * 600.0 * i / 11025.0) + noise(random);
        samples.push_back(int16_t(std::clamp(v, -32768.0, 32767.0)));
    }
    TMade m;
    m.Samples = samples;
    const std::vector<TTimedWord> words =
        WordsOf(m, TWordLine{QStringLiteral("Yes."), lead - 2205, lead + held + fall + 4410}, 1);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NEAR(words[0].Finish, lead + held + 1103, Near);
}

TEST(WordsTest, TheLastWordEndsWithTheLinesLastSoundNotInTheQuietAfterIt) {
    // Fast speech in a segment that goes on 300 ms past it: the warp may run the last word's
    // match on into that quiet, but the word's sound is the line's last, so it ends there.
    const TMade m = Make({"The green brother sleeps after a long day."}, "en-us+f3", 4000, 0, 260);
    const TWordLine line{QStringLiteral("The green brother sleeps after a long day."), m.Parts[0].first - 800,
                         m.Parts[0].second + 3308};
    const std::vector<TTimedWord> words = WordsOf(m, line, 8);
    ASSERT_EQ(words.size(), 8u);
    EXPECT_LT(words[7].Start, m.Parts[0].second - Near);
    EXPECT_NEAR(words[7].Finish, m.Parts[0].second, Near);
}

// The synthesizer's speech after SpeechLead positions of quiet and before a second of it, faint
// noise under it all, with `silence` positions of quiet put in at `at`, in place of the `cut`
// positions of speech from there.
constexpr int32_t SpeechLead = 4000;
std::vector<int16_t> WithSilence(const std::vector<int16_t>& speech,
                                 size_t at,
                                 int32_t silence,
                                 size_t cut = 0) {
    std::vector<int16_t> out;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 20.0);
    auto add = [&](double v) { out.push_back(int16_t(std::clamp(v + noise(random), -32768.0, 32767.0))); };
    for (int32_t i = 0; i < SpeechLead; ++i) add(0.0);
    for (size_t i = 0; i < speech.size(); ++i) {
        if (i == at)
            for (int32_t k = 0; k < silence; ++k) add(0.0);
        if (i < at || i >= at + cut) add(speech[i]);
    }
    for (int32_t i = 0; i < 11025; ++i) add(0.0);
    return out;
}

// The synthesizer's own speech of a text, with its first 10 ms of silence from `back` positions
// before the event of word `word` on (a stop's closure) drawn out by `longer` positions, as a
// slower reader closes; Parts[0] is the closure as drawn out, Parts[1] the segment.
TMade DrawnOutClosure(const QString& text, size_t word, int64_t back, int32_t longer = 772) {
    std::vector<int16_t> speech;
    std::vector<TSynthWord> spoken;
    TMade m;
    EXPECT_TRUE(TSpeechSynth::Instance().SpeakWords("en", 175, text.toStdString(), speech, spoken));
    if (spoken.size() <= word) return m;
    size_t closure = 0, run = 0;
    for (auto i = size_t(std::max<int64_t>(0, spoken[word].Start - back)); i < speech.size() && closure == 0;
         ++i) {
        run = std::abs(speech[i]) <= 30 ? run + 1 : 0;
        if (run == 110) closure = i + 1 - run;
    }
    if (closure == 0) return m;
    while (closure + run < speech.size() && std::abs(speech[closure + run]) <= 30) ++run;
    const int32_t lead = SpeechLead;
    m.Samples = WithSilence(speech, closure, longer);
    m.Parts = {{lead + int32_t(closure), lead + longer + int32_t(closure + run)},
               {lead - 800, int32_t(lead + longer + speech.size() + 800)}};
    return m;
}

TEST(WordsTest, AStopsClosureDrawnOutIsItsWordsOwnNotAPause) {
    // The words of the line spoken in m (its second part).
    auto wordsOf = [](const QString& text, const TMade& m, size_t count) {
        EXPECT_EQ(m.Parts.size(), 2u);
        return WordsOf(m, TWordLine{text, m.Parts.at(1).first, m.Parts.at(1).second}, count);
    };
    // The closure before "cool" (its only stop) belongs to "cool", which starts with it, not at its
    // burst (the sound of "the" runs on a little past the synthesizer's event for "cool", which
    // must not hide the closure at its head).
    const QString cool = QStringLiteral("I saw the cool moon.");
    const TMade a = DrawnOutClosure(cool, 3, 220);
    const std::vector<TTimedWord> coolWords = wordsOf(cool, a, 5);
    ASSERT_EQ(coolWords.size(), 5u);
    EXPECT_LT(coolWords[3].Start, a.Parts[0].second - Near);
    EXPECT_NEAR(coolWords[3].Start, a.Parts[0].first, Near);

    // The closure of the "k" that ends "Thank" (its release follows it) belongs to "Thank".
    const QString thank = QStringLiteral("Thank you very much.");
    const TMade b = DrawnOutClosure(thank, 1, 1000);
    const std::vector<TTimedWord> thankWords = wordsOf(thank, b, 4);
    ASSERT_EQ(thankWords.size(), 4u);
    EXPECT_GT(thankWords[0].Finish, b.Parts[0].second - Near);

    // Drawn out by 100 ms: still a closure, as slow readers close, not a pause before the word.
    const TMade c = DrawnOutClosure(cool, 3, 220, 1103);
    const std::vector<TTimedWord> slowWords = wordsOf(cool, c, 5);
    ASSERT_EQ(slowWords.size(), 5u);
    EXPECT_NEAR(slowWords[3].Start, c.Parts[0].first, Near);
}

TEST(WordsTest, AWordAfterAStopsLongClosureStartsWhereItsVowelRises) {
    // A vowel of 200 ms, a reader's closure of 120 ms (the noise alone), a faint burst of 10 ms
    // 20 dB below the vowel, and the vowel of the word after, 200 ms.
    const int32_t lead = 2205, vowel = 2205, closure = 1323, burst = 110;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 20.0), hiss(0.0, 230.0);
    std::vector<int16_t> samples;
    auto tone = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            samples.push_back(int16_t(3000.0 * std::sin(2.0 * M_PI * 150.0 * i / 11025.0) +
                                      1500.0 * std::sin(2.0 * M_PI * 450.0 * i / 11025.0) + noise(random)));
    };
    auto quiet = [&](int32_t n, std::normal_distribution<double>& d) {
        for (int32_t i = 0; i < n; ++i) samples.push_back(int16_t(d(random)));
    };
    quiet(lead, noise);
    tone(vowel);
    quiet(closure, noise);
    quiet(burst, hiss);
    const auto after = int64_t(samples.size());
    tone(vowel);
    quiet(11025, noise);
    const auto recording = AnalyseWordsRecording(samples.data(), int64_t(samples.size()));
    ASSERT_TRUE(recording);
    const TPauseAnalysis& q = recording->Analysis->Quiet;
    const auto end = int64_t(samples.size());
    // The warp's boundary 40 ms into the closure: the word after starts with its vowel, past the burst.
    EXPECT_NEAR(PastStopClosure(q, lead + vowel + 441, lead, end), after, 110);
    // Inside a vowel, or where the vowel comes back only past hi, the boundary stays.
    EXPECT_EQ(PastStopClosure(q, lead + 1103, lead, end), lead + 1103);
    EXPECT_EQ(PastStopClosure(q, lead + vowel + 441, lead, after - 441), lead + vowel + 441);

    // The warp's boundary 20 ms before the closure, at the end of the vowel before: the same,
    // unless the synthesizer closes inside the word after there (the closure is that word's).
    const int64_t early = lead + vowel - 220;
    EXPECT_NEAR(AheadOfStopClosure(q, early, lead, end, {}), after, 110);
    EXPECT_EQ(AheadOfStopClosure(q, early, lead, end, {lead + vowel + closure / 2}), early);
    // Nor where the vowel after does not rise before hi: the closure stays the word before's.
    EXPECT_EQ(AheadOfStopClosure(q, early, lead, after - 441, {}), early);
    // Further into the vowel than the closure's reach, the boundary stays.
    EXPECT_EQ(AheadOfStopClosure(q, lead + 1103, lead, end, {}), lead + 1103);

    // Through the words stage: "ate" ends in a stop and "an" opens with a vowel, the closure
    // between them drawn out to 110 ms. "an" starts where its vowel rises, measured here on the
    // samples: the first 2 ms past the closure within 10 dB of the loudest 2 ms of the 150 ms
    // before it (past the burst and its breath); "ate" keeps the closure.
    const QString text = QStringLiteral("The cat ate an apple.");
    const TMade m = DrawnOutClosure(text, 2, 220);
    ASSERT_EQ(m.Parts.size(), 2u);
    auto level = [&](int32_t from) {
        double energy = 1.0;
        for (int32_t k = from; k < from + 22; ++k)
            energy += double(m.Samples[size_t(k)]) * m.Samples[size_t(k)];
        return 10.0 * std::log10(energy / 22.0);
    };
    double loud = 0.0;
    for (int32_t b = m.Parts[0].first - 1654; b < m.Parts[0].first; b += 22) loud = std::max(loud, level(b));
    int32_t rise = m.Parts[0].second;
    while (rise < m.Parts[1].second && level(rise) < loud - 10.0) rise += 22;
    const std::vector<TTimedWord> words = WordsOf(m, TWordLine{text, m.Parts[1].first, m.Parts[1].second}, 5);
    ASSERT_EQ(words.size(), 5u);
    EXPECT_NEAR(words[3].Start, rise, 110);
    EXPECT_EQ(words[2].Finish, words[3].Start);
}

TEST(WordsTest, AWordAfterAReadersVoicedClosureStartsWhereTheMurmurEnds) {
    // "под яркими": the vowel of the short word (150 Hz and its harmonics up to 2.4 kHz), the
    // reader's voiced closure (150 Hz alone, 12 dB below: a murmur), then the glide and vowel of the
    // word after (150 Hz and a strong 2.1 kHz); the warp's boundary 120 ms into the glide.
    TReadParts parts(5);
    const std::vector<int16_t>& samples = parts.Samples;
    auto make = [&](int32_t murmur, int32_t closure) {
        parts.Samples.clear();
        parts.AddTones(2205, {});
        parts.AddTones(1654, {{150, 3000}, {450, 2000}, {1200, 1500}, {2400, 800}});
        parts.AddTones(murmur, {{150, 1000}, {300, 600}, {450, 300}});
        parts.AddTones(closure, {});
        const auto glide = parts.AddTones(2205, {{150, 1500}, {300, 800}, {2100, 3000}, {2800, 1500}});
        parts.AddTones(11025, {});
        return glide;
    };
    const int32_t lead = 2205, murmur = 882;
    // Only after a word of one syllable, where the murmur can be nothing but its last stop's.
    EXPECT_TRUE(WordParts::OneSyllable(QStringLiteral("под")));
    EXPECT_TRUE(WordParts::OneSyllable(QStringLiteral("Thank")));
    EXPECT_FALSE(WordParts::OneSyllable(QStringLiteral("идёт")));
    EXPECT_FALSE(WordParts::OneSyllable(QStringLiteral("1995")));
    const int64_t glide = make(murmur, 0);
    const auto recording = AnalyseWordsRecording(samples.data(), int64_t(samples.size()));
    ASSERT_TRUE(recording);
    const TFeatures& f = recording->Analysis->Features;
    EXPECT_NEAR(PastMurmur(f, glide + 1323, lead), glide, 220);
    // Or 190 ms into the glide: the reader's glide is long where the synthesizer's vowel is.
    EXPECT_NEAR(PastMurmur(f, glide + 2095, lead), glide, 220);
    // Inside the murmur, or where it lies before lo, the boundary stays.
    EXPECT_EQ(PastMurmur(f, glide - 220, lead), glide - 220);
    EXPECT_EQ(PastMurmur(f, glide + 1323, glide - 331), glide + 1323);
    // A murmur of 30 ms, or one with a closure of its own after it (a nasal before a stop), is
    // not a voiced closure of the stop.
    const int64_t shortGlide = make(331, 0);
    const auto shortRecording = AnalyseWordsRecording(samples.data(), int64_t(samples.size()));
    EXPECT_EQ(PastMurmur(shortRecording->Analysis->Features, shortGlide + 1323, lead), shortGlide + 1323);
    const int64_t closedGlide = make(murmur, 662);
    const auto closedRecording = AnalyseWordsRecording(samples.data(), int64_t(samples.size()));
    EXPECT_EQ(PastMurmur(closedRecording->Analysis->Features, closedGlide + 882, lead), closedGlide + 882);
}

TEST(WordsTest, AWordAfterARussianDrawnOutVowelStartsWithItsVoicedClosure) {
    // "долгого дня": the reader's last vowel of the word before, 300 ms (150 Hz and its harmonics),
    // the voiced closure of "д", 80 ms 14 dB below (150 Hz alone), the vowel after, 200 ms.
    TReadParts parts(7);
    const std::vector<int16_t>& samples = parts.Samples;
    const std::vector<std::pair<double, double>> vowel{{150, 3000}, {450, 2000}, {1200, 1500}};
    parts.AddTones(2205, {});
    const auto lead = parts.AddTones(3308, vowel);
    const auto closure = parts.AddTones(882, {{150, 1000}});
    parts.AddTones(2205, vowel);
    parts.AddTones(11025, {});
    const auto recording = AnalyseWordsRecording(samples.data(), int64_t(samples.size()));
    ASSERT_TRUE(recording);
    const TPauseAnalysis& q = recording->Analysis->Quiet;
    const auto end = int64_t(samples.size());
    // The warp's boundary 70 ms inside the vowel: the word after starts with the closure.
    EXPECT_NEAR(AheadOfVoicedClosure(q, closure - 772, lead, end), closure, 110);
    // 20 ms before it (the snap's to mend), 150 ms before it, inside it, or where it lies past hi:
    // the boundary stays.
    EXPECT_EQ(AheadOfVoicedClosure(q, closure - 220, lead, end), closure - 220);
    EXPECT_EQ(AheadOfVoicedClosure(q, closure - 1654, lead, end), closure - 1654);
    EXPECT_EQ(AheadOfVoicedClosure(q, closure + 331, lead, end), closure + 331);
    EXPECT_EQ(AheadOfVoicedClosure(q, closure - 772, lead, closure - 110), closure - 772);
    // Only for the synthesizer's Russian voices.
    EXPECT_TRUE(RussianVoice("ru"));
    EXPECT_TRUE(RussianVoice("ru+f3"));
    EXPECT_FALSE(RussianVoice("en"));
    EXPECT_FALSE(RussianVoice("ro"));
    EXPECT_FALSE(RussianVoice("rup"));
    EXPECT_TRUE(RussianVoice("RU"));
    EXPECT_TRUE(RussianVoice("Russian"));
    EXPECT_FALSE(RussianVoice("russ"));
}

TEST(WordsTest, AWordAfterAShortRussianWordStartsWhereItsVowelEnds) {
    // "за рынком": the reader's "з" (hiss, 15 dB below the vowel), the full vowel of "за", 90 ms,
    // the "р" 12 dB below it, 60 ms, and the vowel of the word after, 200 ms.
    TReadParts parts(9);
    parts.Add(2205, 0.0);
    const auto lead = parts.Add(662, 0.0, true);
    const auto vowel = parts.Add(992, 1.0);
    const auto fall = parts.Add(662, 0.25);
    parts.Add(2205, 1.0);
    const auto recording = parts.Analysed();
    ASSERT_TRUE(recording);
    const TPauseAnalysis& q = recording->Analysis->Quiet;
    const auto end = parts.End;
    // The warp's boundary 10 ms into the vowel: the word after starts where the vowel ends.
    EXPECT_NEAR(PastShortVowel(q, vowel + 110, lead, end), fall, 110);
    // In the "з" before it, or where the vowel ends past hi, the boundary stays.
    EXPECT_EQ(PastShortVowel(q, vowel - 331, lead, end), vowel - 331);
    EXPECT_EQ(PastShortVowel(q, vowel + 110, lead, fall - 220), vowel + 110);
    // Only after a word of one syllable that ends in its vowel after a consonant.
    EXPECT_TRUE(WordParts::OpenSyllable(QStringLiteral("за")));
    EXPECT_TRUE(WordParts::OpenSyllable(QStringLiteral("«На,")));
    EXPECT_FALSE(WordParts::OpenSyllable(QStringLiteral("а")));
    EXPECT_FALSE(WordParts::OpenSyllable(QStringLiteral("под")));
    EXPECT_FALSE(WordParts::OpenSyllable(QStringLiteral("книга")));
    EXPECT_FALSE(WordParts::OpenSyllable(QStringLiteral("моей")));
    // The rule's other side: the word after must not open with a vowel ("на окне").
    EXPECT_TRUE(WordParts::OpensWithVowel(QStringLiteral("«окне,")));
    EXPECT_FALSE(WordParts::OpensWithVowel(QStringLiteral("рынком")));

    // Through the words of a line: the synthesizer's "за рынком" is the same but for its vowel,
    // reduced to 20 ms, so the warp runs the reader's vowel through that and puts the word after
    // inside it; a Russian voice moves it to where the vowel ends, any other leaves it more than
    // 20 ms short of that.
    parts.Samples.clear();
    parts.Add(662, 0.0, true);
    parts.Add(220, 1.0);
    const auto after = parts.Add(662, 0.25);
    parts.Add(2205, 1.0);
    const auto [ru, en] =
        SecondWordStarts({QStringLiteral("за рынком"), lead, fall + 662 + 2205, after}, parts, *recording);
    EXPECT_NEAR(ru, fall, 110);
    EXPECT_GT(en, vowel);
    EXPECT_LT(en, fall - 220);
}

TEST(WordsTest, AWordAfterARussianAStartsWhereItsVowelEnds) {
    // "а река" after a comma: the reader's "а", 130 ms, the "р" 12 dB below it, 60 ms, the vowel
    // after, 200 ms; the synthesizer's "а" lasts 40 ms. A Russian voice starts the word after where
    // the vowel ends; any other leaves it more than 20 ms short of that.
    TReadParts parts(19);
    parts.Add(2205, 0.0);
    const auto lead = parts.Add(1433, 1.0);
    const auto fall = parts.Add(662, 0.25);
    parts.Add(2205, 1.0);
    const auto recording = parts.Analysed();
    ASSERT_TRUE(recording);
    parts.Samples.clear();
    parts.Add(441, 1.0);
    const auto after = parts.Add(662, 0.25);
    parts.Add(2205, 1.0);
    const auto [ru, en] =
        SecondWordStarts({QStringLiteral("а, река"), lead, fall + 662 + 2205, after}, parts, *recording);
    EXPECT_NEAR(ru, fall, 110);
    EXPECT_LT(en, fall - 220);
    // Only "а" alone, before a consonant other than a nasal or "л".
    EXPECT_TRUE(WordParts::LoneAThenConsonant(QStringLiteral("«А,"), QStringLiteral("птица")));
    EXPECT_FALSE(WordParts::LoneAThenConsonant(QStringLiteral("а"), QStringLiteral("окно")));
    EXPECT_FALSE(WordParts::LoneAThenConsonant(QStringLiteral("а"), QStringLiteral("лес")));
    EXPECT_FALSE(WordParts::LoneAThenConsonant(QStringLiteral("на"), QStringLiteral("реке")));
    EXPECT_FALSE(WordParts::LoneAThenConsonant(QStringLiteral("у"), QStringLiteral("реки")));
}

TEST(WordsTest, AWordAfterARussianDrawnOutVowelStartsWithItsVoicelessClosure) {
    // "окно пишет": the reader's "н" (12 dB below the vowel), 60 ms, the last vowel drawn out,
    // 250 ms, the closure of "п", 80 ms (the noise alone), its burst, 20 ms, the vowel after,
    // 200 ms; the synthesizer's vowel lasts 60 ms and its closure 40 ms.
    TReadParts parts(23);
    // The two words, their last vowel and closure as long as given; returns where the closure starts.
    auto read = [&](int32_t vowel, int32_t closure) {
        parts.Add(662, 0.25);
        parts.Add(vowel, 1.0);
        const auto at = parts.Add(closure, 0.0);
        parts.Add(220, 0.0, true);
        parts.Add(2205, 1.0);
        return at;
    };
    parts.Add(2205, 0.0);
    const auto lead = int64_t(parts.Samples.size());
    const auto closure = read(2756, 882);
    const auto speechEnd = int64_t(parts.Samples.size());
    const auto recording = parts.Analysed();
    ASSERT_TRUE(recording);
    parts.Samples.clear();
    const auto after = read(662, 441);
    const auto [ru, en] =
        SecondWordStarts({QStringLiteral("окно пишет"), lead, speechEnd, after, 441}, parts, *recording);
    EXPECT_NEAR(ru, closure, 110);
    EXPECT_LT(en, closure - 220);
    // Only from a vowel to a voiceless stop or affricate.
    EXPECT_TRUE(WordParts::VowelThenStop(QStringLiteral("собака,"), QStringLiteral("«Читает")));
    EXPECT_FALSE(WordParts::VowelThenStop(QStringLiteral("окно"), QStringLiteral("думает")));
    EXPECT_FALSE(WordParts::VowelThenStop(QStringLiteral("брат"), QStringLiteral("пишет")));
    EXPECT_FALSE(WordParts::VowelThenStop(QStringLiteral("а"), QStringLiteral("пишет")));
}

TEST(WordsTest, AWordAfterAPauseInRussianStartsWhereItsSoundRises) {
    // "иногда, тихий": the reader's last vowel, 200 ms, a pause of 300 ms, the word after, 200 ms;
    // the synthesizer's closure of "т" lasts 40 ms. A Russian voice starts the word where its sound
    // rises; any other (or a Russian word that opens with a hiss) less that closure at the reader's
    // pace.
    TReadParts parts(29);
    parts.Add(2205, 0.0);
    const auto lead = parts.Add(2205, 1.0);
    parts.Add(3308, 0.0);
    const auto rise = parts.Add(2205, 1.0);
    const auto recording = parts.Analysed();
    ASSERT_TRUE(recording);
    parts.Samples.clear();
    parts.Add(2205, 1.0);
    const auto after = parts.Add(441, 0.0);
    parts.Add(2205, 1.0);
    auto start = [&](const QString& text, const std::string& voice) {
        return SecondWordStart({text, lead, rise + 2205, after, 441}, parts, *recording, voice);
    };
    EXPECT_NEAR(start(QStringLiteral("иногда, тихий"), "ru"), rise, 110);
    EXPECT_LT(start(QStringLiteral("иногда, тихий"), "en"), rise - 331);
    EXPECT_LT(start(QStringLiteral("иногда, сухой"), "ru"), rise - 331);
}

TEST(WordsTest, AWordAfterARussianNasalOrVowelStartsInTheReadersBreakBeforeItsVowel) {
    // "холодным утром": the vowel and nasal of the word before, the reader's break 90 ms (the noise
    // alone), then the vowel of "утром"; the warp's boundary 30 ms before the break.
    TReadParts parts(13);
    parts.Add(2205, 0.0);
    const auto lead = parts.Add(2205, 1.0);
    const auto brk = parts.Add(992, 0.0);
    const auto vowel = parts.Add(2205, 1.0);
    const auto recording = parts.Analysed();
    ASSERT_TRUE(recording);
    // Past it as a stop's closure; the break is the two words', and the word after starts in its
    // middle.
    const TPauseAnalysis& q = recording->Analysis->Quiet;
    const auto end = parts.End;
    EXPECT_NEAR(AheadOfStopClosure(q, brk - 331, lead, end, {}), vowel, 110);
    EXPECT_NEAR(AheadOfStopClosure(q, brk - 331, lead, end, {}, true), (brk + vowel) / 2, 110);
    // The warp's boundary 30 ms into the break: its middle as well; in a vowel, or where the vowel
    // after rises only past hi, the boundary stays.
    EXPECT_NEAR(MiddleOfBreak(q, brk + 331, lead, end), (brk + vowel) / 2, 110);
    EXPECT_EQ(MiddleOfBreak(q, lead + 1103, lead, end), lead + 1103);
    EXPECT_EQ(MiddleOfBreak(q, brk + 331, lead, vowel - 220), brk + 331);
    // Only from a nasal or a vowel to a vowel: not after a stop's or an affricate's own closure
    // ("отец отвечает"), nor before a glide ("дням я").
    EXPECT_TRUE(WordParts::NasalThenVowel(QStringLiteral("холодным"), QStringLiteral("утром,")));
    EXPECT_TRUE(WordParts::NasalThenVowel(QStringLiteral("«Он"), QStringLiteral("«Идёт")));
    EXPECT_FALSE(WordParts::NasalThenVowel(QStringLiteral("отец"), QStringLiteral("отвечает")));
    EXPECT_FALSE(WordParts::NasalThenVowel(QStringLiteral("дням"), QStringLiteral("я")));
    EXPECT_FALSE(WordParts::NasalThenVowel(QStringLiteral("утром"), QStringLiteral("тихий")));
    EXPECT_TRUE(WordParts::VowelThenVowel(QStringLiteral("сестра,"), QStringLiteral("«Отвечает")));
    EXPECT_FALSE(WordParts::VowelThenVowel(QStringLiteral("окно"), QStringLiteral("ей")));
    EXPECT_FALSE(WordParts::VowelThenVowel(QStringLiteral("а"), QStringLiteral("окно")));
    EXPECT_FALSE(WordParts::VowelThenVowel(QStringLiteral("врач"), QStringLiteral("идёт")));
}

TEST(WordsTest, AWordAfterARussianSoftConsonantStartsWithTheClosureHeldIntoIt) {
    // "лошадь читает": the reader's "ш" (hiss, 15 dB below the vowel), 60 ms, the vowel of "дь",
    // 90 ms, the one closure of "дь" and "ч", 60 ms (the noise alone), then the hiss of "ч" and the
    // vowel after.
    TReadParts parts(17);
    parts.Add(2205, 0.0);
    const auto lead = parts.Add(662, 0.0, true);
    const auto vowel = parts.Add(992, 1.0);
    const auto closure = parts.Add(662, 0.0);
    parts.Add(662, 0.0, true);
    parts.Add(2205, 1.0);
    const auto recording = parts.Analysed();
    ASSERT_TRUE(recording);
    const TPauseAnalysis& q = recording->Analysis->Quiet;
    const auto end = parts.End;
    // The warp's boundary 5 ms before the vowel or 10 ms into it: the word after starts with the
    // closure.
    EXPECT_NEAR(AheadOfSharedClosure(q, vowel - 55, lead, end), closure, 110);
    EXPECT_NEAR(AheadOfSharedClosure(q, vowel + 110, lead, end), closure, 110);
    // 40 ms before the vowel (20 ms into the hiss) the closure lies beyond the reach, and where it
    // lies past hi: the boundary stays.
    EXPECT_EQ(AheadOfSharedClosure(q, vowel - 441, lead, end), vowel - 441);
    EXPECT_EQ(AheadOfSharedClosure(q, vowel + 110, lead, closure - 220), vowel + 110);
    // Only from a soft sign to a voiceless stop or affricate.
    EXPECT_TRUE(WordParts::SoftThenStop(QStringLiteral("лошадь"), QStringLiteral("читает,")));
    EXPECT_TRUE(WordParts::SoftThenStop(QStringLiteral("«Учитель,"), QStringLiteral("«Пишет")));
    EXPECT_FALSE(WordParts::SoftThenStop(QStringLiteral("лошадь"), QStringLiteral("думает")));
    EXPECT_FALSE(WordParts::SoftThenStop(QStringLiteral("мать"), QStringLiteral("смотрит")));
    EXPECT_FALSE(WordParts::SoftThenStop(QStringLiteral("врач"), QStringLiteral("поёт")));
    EXPECT_FALSE(WordParts::SoftThenStop(QStringLiteral("ь"), QStringLiteral("поёт")));
}

TEST(WordsTest, AWordAfterARussianFinalTStartsPastTheReadersClosure) {
    // "поёт на тихой": the reader's stressed vowel, 200 ms, the closure of "т" (the noise alone),
    // 60 ms, its release (hiss 12 dB below the vowel), 10 ms, "на", 100 ms, the closure of "тихой"
    // and its vowel.
    TReadParts parts(19);
    parts.Add(2205, 0.0);
    const auto vowel = parts.Add(2205, 1.0);
    const auto closure = parts.Add(662, 0.0);
    parts.Add(110, 0.0, true);
    const auto after = parts.Add(1103, 1.0);
    parts.Add(662, 0.0);
    parts.Add(2205, 1.0);
    const auto recording = parts.Analysed();
    ASSERT_TRUE(recording);
    const TPauseAnalysis& q = recording->Analysis->Quiet;
    const auto end = parts.End;
    // The warp's boundary 90 ms before the closure, in the vowel: the word after starts past the
    // release.
    EXPECT_NEAR(AheadOfFinalStop(q, closure - 992, vowel, end, {}), after, 110);
    // 40 ms into "на", the closure of "т" behind it: the closure ahead is the next word's.
    EXPECT_EQ(AheadOfFinalStop(q, after + 441, vowel, end, {}), after + 441);
    // Only from "т" to "в", a nasal or a plain vowel.
    EXPECT_TRUE(WordParts::StopThenVoiced(QStringLiteral("поёт"), QStringLiteral("в")));
    EXPECT_TRUE(WordParts::StopThenVoiced(QStringLiteral("«Спит,"), QStringLiteral("«На")));
    EXPECT_FALSE(WordParts::StopThenVoiced(QStringLiteral("ждёт"), QStringLiteral("за")));
    EXPECT_TRUE(WordParts::StopThenVoiced(QStringLiteral("поёт"), QStringLiteral("у")));
    EXPECT_FALSE(WordParts::StopThenVoiced(QStringLiteral("идёт"), QStringLiteral("ему")));
    EXPECT_FALSE(WordParts::StopThenVoiced(QStringLiteral("мать"), QStringLiteral("в")));
}

TEST(WordsTest, AWordAfterARussianGlideOrVowelStartsWithItsVoicedClosure) {
    // "усталый брат": the glide (or a vowel), 200 ms, the reader's voiced closure of "б" (a murmur 10 dB
    // below the glide), 120 ms, and the vowel after.
    TReadParts parts(23);
    parts.Add(2205, 0.0);
    const auto glide = parts.Add(2205, 1.0);
    const auto closure = parts.Add(1323, 0.3);
    const auto vowel = parts.Add(2205, 1.0);
    // "собака думает": the silent closure of "к" (the noise alone), 100 ms, and the vowel after.
    const auto silent = parts.Add(1103, 0.0);
    parts.Add(2205, 1.0);
    const auto recording = parts.Analysed();
    ASSERT_TRUE(recording);
    const TPauseAnalysis& q = recording->Analysis->Quiet;
    // The warp's boundary 70 ms into the closure: the word after starts with it.
    EXPECT_NEAR(BackToVoicedClosure(q, closure + 772, glide), closure, 110);
    // In the glide or the vowel after, the boundary stays.
    EXPECT_EQ(BackToVoicedClosure(q, closure - 441, glide), closure - 441);
    EXPECT_EQ(BackToVoicedClosure(q, vowel + 441, glide), vowel + 441);
    // So too with lo inside the closure: the glide before lo is not weighed, the murmur is the
    // loudest sound from lo on, and nothing falls below it.
    EXPECT_EQ(BackToVoicedClosure(q, closure + 772, closure + 441), closure + 772);
    // Nor in a silent closure: it is the word before's.
    EXPECT_EQ(BackToVoicedClosure(q, silent + 662, vowel), silent + 662);
    // Only from "й" or a vowel to a voiced stop.
    EXPECT_TRUE(WordParts::VowelThenVoicedStop(QStringLiteral("усталый"), QStringLiteral("брат")));
    EXPECT_TRUE(WordParts::VowelThenVoicedStop(QStringLiteral("«Молодой,"), QStringLiteral("«Девочка")));
    EXPECT_TRUE(WordParts::VowelThenVoicedStop(QStringLiteral("долгого"), QStringLiteral("дня")));
    EXPECT_FALSE(WordParts::VowelThenVoicedStop(QStringLiteral("молодой"), QStringLiteral("река")));
    EXPECT_FALSE(WordParts::VowelThenVoicedStop(QStringLiteral("мать"), QStringLiteral("думает")));
}

TEST(WordsTest, AWordAfterTheSameRussianStopStartsInTheMiddleOfTheOneClosure) {
    // "перед дождём": the vowel, 200 ms, the one voiced closure of both "д" (a murmur 10 dB below
    // the vowel), 180 ms, and the vowel after.
    TReadParts parts(29);
    parts.Add(2205, 0.0);
    const auto lead = parts.Add(2205, 1.0);
    const auto closure = parts.Add(1985, 0.3);
    const auto vowel = parts.Add(2205, 1.0);
    const auto recording = parts.Analysed();
    ASSERT_TRUE(recording);
    const TPauseAnalysis& q = recording->Analysis->Quiet;
    const auto end = parts.End;
    // The warp's boundary 130 ms into the closure: the word after starts in its middle.
    EXPECT_NEAR(MiddleOfHeldClosure(q, closure + 1433, lead, end), (closure + vowel) / 2, 110);
    // In a vowel, or where the vowel after rises only past hi, the boundary stays.
    EXPECT_EQ(MiddleOfHeldClosure(q, lead + 1103, lead, end), lead + 1103);
    EXPECT_EQ(MiddleOfHeldClosure(q, closure + 1433, lead, vowel - 220), closure + 1433);
    // Only between the same stops.
    EXPECT_TRUE(WordParts::SameStop(QStringLiteral("перед"), QStringLiteral("дождём")));
    EXPECT_TRUE(WordParts::SameStop(QStringLiteral("«Сад,"), QStringLiteral("«Думает")));
    EXPECT_FALSE(WordParts::SameStop(QStringLiteral("брат"), QStringLiteral("думает")));
    EXPECT_FALSE(WordParts::SameStop(QStringLiteral("дом"), QStringLiteral("мой")));
}

TEST(WordsTest, AVoicedClosureSunkUnderTheNoiseIsItsWordsOwnNotAPause) {
    // The synthesizer's own "bag" after a vowel, its closure voiced (a murmur, not silent): a
    // reader's murmur at a low bitrate or under hum sinks into the quiet, here 30 ms of it
    // replaced by 100 ms of silence, a gap as long as a short pause. It belongs to "bag".
    const QString text = QStringLiteral("He has a heavy bag now.");
    std::vector<int16_t> speech;
    std::vector<TSynthWord> spoken;
    ASSERT_TRUE(TSpeechSynth::Instance().SpeakWords("en", 175, text.toStdString(), speech, spoken));
    ASSERT_EQ(spoken.size(), 6u);
    const auto from = size_t(spoken[4].Start);
    const int32_t lead = SpeechLead;
    TMade m;
    m.Samples = WithSilence(speech, from, 1103, 331);
    const std::vector<TTimedWord> words =
        WordsOf(m, TWordLine{text, lead - 800, int32_t(m.Samples.size()) - 11025 + 800}, 6);
    ASSERT_EQ(words.size(), 6u);
    EXPECT_NEAR(words[4].Start, lead + int32_t(from), Near);
}

TEST(WordsTest, RequestsWithNothingToDo) {
    const std::vector<int16_t> samples(22050, 0);
    TWordsRequest r;
    r.Lines = {{QStringLiteral("Hello there."), 100, 5000}};
    EXPECT_EQ(FindWords(r).Status, TAlignStatus::NoRecording);
    r.Samples = samples.data();
    r.SampleCount = int32_t(samples.size());
    r.Lines = {{QStringLiteral("No segment."), 0, 0}, {QStringLiteral("... !"), 100, 5000}};
    EXPECT_EQ(FindWords(r).Status, TAlignStatus::NoLines);
    r.Lines = {{QStringLiteral("Hello there."), 100, 5000}};
    r.Voice = "no-such-voice";
    const TWordsResult noVoice = FindWords(r);
    EXPECT_EQ(noVoice.Status, TAlignStatus::NoVoice);
    EXPECT_EQ(noVoice.Voice, "no-such-voice");
    r.Voice.clear();
    const std::atomic<bool> cancel{true};
    const TWordsResult cancelled = FindWords(r, {}, &cancel);
    EXPECT_EQ(cancelled.Status, TAlignStatus::Cancelled);
    ASSERT_EQ(cancelled.Lines.size(), 1u);
    EXPECT_FALSE(cancelled.Lines[0].Found);
}

}  // namespace
