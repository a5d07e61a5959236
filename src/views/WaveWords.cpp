#include "WaveWords.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "PixelLine.h"

namespace {

// The row of text: as high as the default font's lines, one pixel above the bottom.
int TextRowHeight() { return QFontMetrics(QFont()).height(); }

}  // namespace

int WordStripTop(int height) { return height - 1 - TextRowHeight() - WordTickLength; }

void DrawWaveWords(QImage& bitmap, const TWaveView& view, const std::vector<TWaveWord>& words) {
    if (bitmap.isNull() || words.empty() || !(view.ViewSpan > 0.0f)) return;
    const int32_t first = FirstSample(view.ViewStart);
    const int W = view.Width;
    const int tickTop = WordStripTop(view.Height);
    const int tickBottom = tickTop + WordTickLength - 1;
    // Every boundary once: a word's start, and its finish where the next word does not start.
    std::vector<int64_t> ticks;
    for (size_t i = 0; i < words.size(); ++i) {
        ticks.push_back(ColumnAt(words[i].Start, first, W, view.ViewSpan));
        if (i + 1 == words.size() || words[i + 1].Start != words[i].Finish)
            ticks.push_back(ColumnAt(words[i].Finish, first, W, view.ViewSpan));
    }
    for (const int64_t x : ticks) {
        if (x >= 0 && x < W) DrawPixelLine(bitmap, x, tickTop, x, tickBottom, WordTickColour);
    }
    QPainter p(&bitmap);
    p.setPen(QPen(Qt::black));
    const QFontMetrics metrics(p.font());
    const int baseline = view.Height - 2 - metrics.descent();
    for (const TWaveWord& w : words) {
        const int64_t a = ColumnAt(w.Start, first, W, view.ViewSpan);
        const int64_t z = ColumnAt(w.Finish, first, W, view.ViewSpan);
        // Only words wholly in view and wide enough for their text, a pixel clear of each tick.
        if (a < 0 || z >= W || z - a < 4) continue;
        const int width = metrics.horizontalAdvance(w.Text);
        if (width + 2 > z - a - 1) continue;
        p.drawText(int(a + (z - a - width) / 2) + 1, baseline, w.Text);
    }
}

int WaveWordAt(const TWaveView& view, const std::vector<TWaveWord>& words, int x, int y) {
    if (y < WordStripTop(view.Height) || y >= view.Height || !(view.ViewSpan > 0.0f)) return -1;
    const int32_t first = FirstSample(view.ViewStart);
    for (size_t i = 0; i < words.size(); ++i) {
        const int64_t a = ColumnAt(words[i].Start, first, view.Width, view.ViewSpan);
        const int64_t z = ColumnAt(words[i].Finish, first, view.Width, view.ViewSpan);
        if (x >= a && x < std::max(z, a + 1)) return int(i);
    }
    return -1;
}
