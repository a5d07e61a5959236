// The caret line's words on the waveform: with the overlay down they arrive from the background and
// stand as ticks in the line's band with the words under them; a click on a word plays it; an edit
// of the line finds them again; with the overlay up the waveform is as before.
#include <algorithm>
#include <cmath>

#include "PixelColours.h"
#include "PosBytes.h"
#include "ReviewFixture.h"
#include "WaveWords.h"
#include "Words.h"

namespace {

class WordsOverlayTest : public ReviewTest {
  protected:
    // The "three" narration as project p, its lines 0 and 2 marked by hand with 150 ms of quiet
    // either side, opened through the window; the view on line 0.
    void SetUp() override {
        ReviewTest::SetUp();
        QFile::copy(FixturePath(QStringLiteral("align/three.txt")), Path(QStringLiteral("p.txt")));
        QFile::copy(FixturePath(QStringLiteral("align/three.mp3")), Path(QStringLiteral("p.mp3")));
        // Seconds before encoding, as the fixture's truth gives them, on the decoded timeline.
        auto at = [](double seconds) { return int32_t(std::lround((seconds + 1105.0 / 22050.0) * 11025.0)); };
        start_ = at(0.6) - 1654;
        finish_ = at(3.0922) + 1654;
        QByteArray pos;
        AddInt32(pos, 3);
        for (const int32_t v : {1, start_, finish_, 0, 0, 0, 1, at(6.7133) - 1654, at(9.0546) + 1654})
            AddInt32(pos, v);
        for (int i = 0; i < 18; ++i) AddInt16(pos, 0);
        QFile file(Path(QStringLiteral("p.pos")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pos);
        file.close();
        Open(Path(QStringLiteral("p.txt")));
        ASSERT_EQ(ItemTable[0].Start, start_);
        EditorState.ViewStart = float(start_ - 1000);
        EditorState.ViewSpan = float(finish_ - start_ + 2000);
        EditorState.SelStart = EditorState.SelEnd = 0;
        CaretAt(0);
        form->CheckBox1Click(form->CheckBox1);
    }
    const QImage& Bitmap() const { return *EditorState.WaveBitmap; }
    TWaveView View() const {
        TWaveView v;
        v.Width = 857;
        v.Height = 80;
        v.ViewStart = EditorState.ViewStart;
        v.ViewSpan = EditorState.ViewSpan;
        return v;
    }
    int Column(int32_t position) const {
        return int(ColumnAt(position, FirstSample(EditorState.ViewStart), 857, EditorState.ViewSpan));
    }
    // The columns of the ticks in the band's word strip.
    std::vector<int> Ticks() const {
        std::vector<int> x;
        for (int c = 0; c < 857; ++c) {
            if (At(Bitmap(), c, WordStripTop(80) + 2) == WordTick) x.push_back(c);
        }
        return x;
    }
    // A tick within 50 ms (14 columns of this view) of column x: the synthesizer's speech of a
    // line depends a little on what it spoke before (it never speaks the same line twice exactly
    // alike), and a boundary in running speech can move by some tens of milliseconds with it.
    static constexpr int Slack = 14;
    bool TickNear(int x) const {
        for (const int t : Ticks()) {
            if (std::abs(t - x) <= Slack) return true;
        }
        return false;
    }
    // The words of line 0 as the stage finds them, with the text it has now, in the voice the
    // window chooses from the whole text (the other lines, without a segment, only tell it).
    TLineWords Expected() const {
        TWordsRequest r;
        r.Samples = EditorState.Samples;
        r.SampleCount = EditorState.SampleCount;
        const QTextDocument* text = form->Memo1->document();
        r.Lines = {{text->findBlockByNumber(0).text(), start_, finish_}};
        for (int i = 1; i < text->blockCount(); ++i)
            r.Lines.push_back({text->findBlockByNumber(i).text(), 0, 0});
        return FindWords(r).Lines[0];
    }

    int32_t start_ = 0;
    int32_t finish_ = 0;
};

TEST_F(WordsOverlayTest, TicksAndWordsArriveInTheCaretLinesBand) {
    const QImage plain = Bitmap();
    Click(form->SpeedButton8);
    const TLineWords words = Expected();
    ASSERT_EQ(words.Words.size(), 9u);
    ASSERT_TRUE(Eventually([&] { return Ticks().size() == words.Words.size() + 1; }, 60000, 20));
    for (const TTimedWord& w : words.Words) EXPECT_TRUE(TickNear(Column(w.Start))) << Column(w.Start);
    EXPECT_TRUE(TickNear(Column(words.Words.back().Finish)));
    // Only the ticks: the band's green a little beside them (before the last, at the
    // band's end).
    for (const int t : Ticks()) {
        const int beside = t == Ticks().back() ? t - 3 : t + 3;
        EXPECT_EQ(At(Bitmap(), beside, WordStripTop(80) + 2), CaretBand) << t;
    }
    // "farmer" fits between its ticks: its text stands in the row under them.
    const int a = Column(words.Words[1].Start), z = Column(words.Words[1].Finish);
    int dark = 0;
    for (int x = a + 1; x < z; ++x) {
        for (int y = WordStripTop(80) + WordTickLength; y < 80; ++y) dark += qGray(At(Bitmap(), x, y)) < 100;
    }
    EXPECT_GT(dark, 10);
    // Above the strip the band is as it was.
    EXPECT_EQ(At(Bitmap(), a + 3, 20), CaretBand);

    // Up: exactly the plain waveform again.
    Click(form->SpeedButton8);
    EXPECT_EQ(Bitmap(), plain);
}

TEST_F(WordsOverlayTest, AClickOnAWordPlaysItAndAnEditFindsThemAgain) {
    Click(form->SpeedButton8);
    const TLineWords words = Expected();
    ASSERT_TRUE(Eventually([&] { return Ticks().size() == words.Words.size() + 1; }, 60000, 20));
    // Above the strip a click marks as before, and plays nothing.
    ClickView(Column(words.Words[3].Start) + 5);
    EXPECT_EQ(output.plays, 0);
    // The word under the click, between two of the window's ticks, is selected and played.
    const int x = (Column(words.Words[3].Start) + Column(words.Words[3].Finish)) / 2;
    const std::vector<int> ticks = Ticks();
    const auto after = std::upper_bound(ticks.begin(), ticks.end(), x);
    ASSERT_TRUE(after != ticks.begin() && after != ticks.end());
    QTest::mouseClick(form->SoundView, Qt::LeftButton, {}, QPoint(x, 76));
    TTimedWord w;
    w.Start = EditorState.SelStart;
    w.Finish = EditorState.SelEnd;
    EXPECT_EQ(Column(w.Start), *(after - 1));
    EXPECT_EQ(Column(w.Finish), *after);
    EXPECT_NEAR(w.Start, words.Words[3].Start, 551);  // 50 ms, as Slack
    EXPECT_NEAR(w.Finish, words.Words[3].Finish, 551);
    ASSERT_EQ(output.plays, 1);
    // The word alone: as long as it is, and its sound is the timeline's there (the PCM brought to
    // the timeline's rate and one channel follows the decoded samples closely).
    const int channels = Player.Channels, rate = Player.SampleRate;
    const auto frames = qsizetype(output.pcm.size() / (2 * channels));
    EXPECT_NEAR(double(frames), double(w.Finish - w.Start) * rate / 11025.0, 1.0);
    const auto* pcm = reinterpret_cast<const int16_t*>(output.pcm.constData());
    const int step = rate / 11025;
    double xy = 0, xx = 0, yy = 0;
    for (int32_t p = 0; p + 1 < w.Finish - w.Start && (p + 1) * step < frames; ++p) {
        double x = 0;
        for (int c = 0; c < channels; ++c) x += pcm[qsizetype(p) * step * channels + c];
        const double y = EditorState.Samples[w.Start + p];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    EXPECT_GT(xy / std::sqrt(xx * yy + 1), 0.8);

    // Another text on the line: its old words go at once, its new ones arrive.
    form->Memo1->setFocus();
    QTest::keyClick(form->Memo1, Qt::Key_End);
    QTest::keyClicks(form->Memo1, QStringLiteral(" Yes"));
    EXPECT_NE(Ticks(), ticks);
    const TLineWords edited = Expected();
    ASSERT_EQ(edited.Words.size(), 10u);
    EXPECT_TRUE(Eventually([&] { return Ticks().size() == 11u && TickNear(Column(edited.Words[9].Start)); },
                           60000, 20));
}

}  // namespace
