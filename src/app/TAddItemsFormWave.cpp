// The waveform view: drawing, painting, clicks, and the view-change notification.
#include <utility>

#include "EditorState.h"
#include "ExceptionDialog.h"
#include "TAddItemsForm.h"
#include "WaveRenderer.h"

namespace {

const QColor PlayCursorColour(0, 0, 255);

}  // namespace

void TAddItemsForm::DrawWave() {
    const int W = SoundView->width();
    const int H = SoundView->height();
    QImage* bitmap = EditorState.WaveBitmap;
    // Without a recording the bitmap keeps what it shows.
    if (!EditorState.Samples || !bitmap) return;
    if (bitmap->size() != QSize(W, H) || bitmap->format() != QImage::Format_RGB32) {
        *bitmap = QImage(W, H, QImage::Format_RGB32);
    }
    TWaveView view;
    view.Width = W;
    view.Height = H;
    view.ViewStart = EditorState.ViewStart;
    view.ViewSpan = EditorState.ViewSpan;
    view.SelStart = EditorState.SelStart;
    view.SelEnd = EditorState.SelEnd;
    std::vector<TWaveWord> words;
    const bool withWords = OverlayShown() && CaretWords(words);
    if (OverlayShown()) view.Bands = ReviewBands(CaretLine(Memo1));
    // The caret line's band shows its words where it shows its number otherwise.
    if (withWords) view.Bands.back().Label.clear();
    RenderWave(*bitmap, EditorState.Samples, EditorState.SampleCount, view);
    if (withWords) DrawWaveWords(*bitmap, view, words);
}

void TAddItemsForm::ClearWave() {
    QImage* bitmap = EditorState.WaveBitmap;
    if (!bitmap) return;
    *bitmap = QImage(SoundView->width(), SoundView->height(), QImage::Format_RGB32);
    bitmap->fill(Qt::white);
}

void TAddItemsForm::SoundViewPaint(QObject*) {
    QPainter* canvas = SoundView->Canvas();
    if (!canvas || !EditorState.WaveBitmap || EditorState.WaveBitmap->isNull()) return;
    canvas->drawImage(0, 0, *EditorState.WaveBitmap);
    // The playback cursor lies over the copy, never in the bitmap, so that moving it repaints
    // two columns and renders nothing.
    if (playCursorX_ >= 0 && OverlayShown()) {
        canvas->setPen(PlayCursorColour);
        canvas->drawLine(playCursorX_, 0, playCursorX_, SoundView->height() - 1);
    }
}

void TAddItemsForm::SoundViewMouseUp(QObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft) return;
    if (PlayWordAt(X, Y)) return;
    // Not limited to the recording: a release outside the view stores a position outside it.
    const int32_t s = PositionAt(X, SoundView->width(), EditorState.ViewSpan, EditorState.ViewStart);
    EditorState.MarkB = EditorState.MarkA;
    EditorState.MarkA = s;
    EditorState.SelStart = EditorState.MarkA;
    EditorState.SelEnd = EditorState.MarkB;
    if (EditorState.SelStart > EditorState.SelEnd) std::swap(EditorState.SelStart, EditorState.SelEnd);
    DrawWave();
    SoundView->repaint();
}

void TAddItemsForm::Panel5Resize(QObject*) {
    DrawWave();
    SoundView->repaint();
}

void TAddItemsForm::CheckBox1Click(QObject*) { ViewChanged(); }

void ViewChanged() {
    ClampView(EditorState.ViewStart, EditorState.ViewSpan);
    if (!AddItemsForm) return;
    AddItemsForm->DrawWave();
    AddItemsForm->SoundView->repaint();
}
