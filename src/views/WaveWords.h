#pragma once
// The words of one line in its band on the waveform: a short tick at each boundary between words,
// just above a strip along the view's bottom where each word's text stands between its ticks when
// it fits. The geometry comes from the same view values as the waveform's (WaveRenderer.h), so a
// click can be mapped back to the word under it.

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

#include "WaveRenderer.h"

struct TWaveWord {
    int32_t Start = 0;  // positions on the timeline; Start <= Finish
    int32_t Finish = 0;
    QString Text;
};

inline constexpr int WordTickLength = 6;            // pixels
inline constexpr QRgb WordTickColour = 0xff006400;  // dark green on the caret line's light green

// The first row of the strip the words take: the ticks, then a row of text along the bottom.
int WordStripTop(int height);

// Draws the ticks and the texts that fit over what bitmap holds, for view (clipped to the bitmap).
void DrawWaveWords(QImage& bitmap, const TWaveView& view, const std::vector<TWaveWord>& words);

// The word under pixel (x, y) of the view: in the strip, between its start's and its finish's
// columns; -1 for none.
int WaveWordAt(const TWaveView& view, const std::vector<TWaveWord>& words, int x, int y);
