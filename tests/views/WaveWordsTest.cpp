// A line's words over the waveform, without a window: ticks at the columns of the boundaries
// (worked out from the view: ten positions per pixel), texts only where they fit, and the word
// under a click.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "PixelColours.h"
#include "WaveWords.h"

namespace {

TWaveView TenPerPixel() {
    TWaveView v;
    v.Width = 857;
    v.Height = 80;
    v.ViewStart = 0.0f;
    v.ViewSpan = 8570.0f;
    return v;
}

const std::vector<TWaveWord> Words{{1000, 2000, QStringLiteral("one")},
                                   {2000, 3500, QStringLiteral("two")},
                                   {4000, 4200, QStringLiteral("xylophone")}};

TEST(WaveWordsTest, TicksAtTheBoundariesAndTheTextsThatFit) {
    QImage bitmap(857, 80, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    DrawWaveWords(bitmap, TenPerPixel(), Words);
    const int top = WordStripTop(80);
    EXPECT_EQ(top, 80 - 1 - QFontMetrics(QFont()).height() - 6);
    // One tick where "one" ends and "two" begins; both ends of the others.
    for (const int x : {100, 200, 350, 400, 420}) {
        for (int y = top; y < top + 6; ++y) EXPECT_EQ(At(bitmap, x, y), WordTick) << x << ", " << y;
        EXPECT_EQ(At(bitmap, x, top - 1), White) << x;
        EXPECT_EQ(At(bitmap, x + 1, top + 2), White) << x;
    }
    auto dark = [&](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = top + 6; y < 80; ++y) n += qGray(At(bitmap, x, y)) < 128;
        return n;
    };
    EXPECT_GT(dark(101, 200), 5);  // "one"
    EXPECT_GT(dark(201, 350), 5);  // "two"
    EXPECT_EQ(dark(401, 420), 0);  // "xylophone" does not fit in 20 pixels
    EXPECT_EQ(dark(0, 100), 0);
}

TEST(WaveWordsTest, AClickFindsTheWordUnderItInTheStripOnly) {
    const TWaveView v = TenPerPixel();
    EXPECT_EQ(WaveWordAt(v, Words, 150, 78), 0);
    EXPECT_EQ(WaveWordAt(v, Words, 200, 78), 1);
    EXPECT_EQ(WaveWordAt(v, Words, 410, WordStripTop(80)), 2);
    EXPECT_EQ(WaveWordAt(v, Words, 370, 78), -1);  // between two words
    EXPECT_EQ(WaveWordAt(v, Words, 150, WordStripTop(80) - 1), -1);
    EXPECT_EQ(WaveWordAt(v, Words, 150, 80), -1);
}

}  // namespace
