// The caret line's words on the waveform, with the overlay down: found in the background on
// demand, drawn as ticks in the line's band with the words under them, and a click on a word plays
// it.
#include <QTextBlock>

#include "AlignLanguageBox.h"
#include "Aligner.h"
#include "EditorState.h"
#include "ExceptionDialog.h"
#include "LineBinding.h"
#include "SoundMain.h"
#include "SoundOutput.h"
#include "Synthesis.h"
#include "TAddItemsForm.h"
#include "TWordTimings.h"

void TAddItemsForm::SetUpWords() {
    wordTimings_ = new TWordTimings(this);
    wordTimings_->OnFound = [this] {
        ShowExceptionsOf([this] {
            if (!OverlayShown()) return;
            DrawWave();
            SoundView->update();
        });
    };
    // The voice follows the whole text, as Align chooses it: found again after each change. An
    // edit of the caret line takes its words away until those of its new text arrive.
    connect(Memo1->document(), &QTextDocument::contentsChanged, this, [this] {
        wordsVoice_.clear();
        if (!OverlayShown()) return;
        DrawWave();
        SoundView->update();
    });
}

const std::string& TAddItemsForm::WordsVoice() {
    // A language chosen beside "Align" holds for the words too.
    const auto* language = findChild<TAlignLanguageBox*>(QStringLiteral("AlignLanguage"));
    if (language && !language->Chosen().empty()) {
        wordsVoice_ = language->Chosen();
        return wordsVoice_;
    }
    if (wordsVoice_.empty()) {
        std::vector<TAlignLine> lines;
        for (QTextBlock b = Memo1->document()->begin(); b.isValid(); b = b.next())
            lines.push_back({b.text()});
        wordsVoice_ = DetectLanguage(lines);
    }
    return wordsVoice_;
}

bool TAddItemsForm::CaretWords(std::vector<TWaveWord>& words) {
    words.clear();
    const int line = CaretLine(Memo1);
    if (!HasRecord(line) || !EditorState.Samples) return false;
    const TItemRec& rec = ItemTable[line];
    if (rec.Flag != 1 || rec.Finish <= rec.Start) return false;
    const QString text = Memo1->document()->findBlockByNumber(line).text();
    const TLineWords* known = wordTimings_->Known(text, rec.Start, rec.Finish, WordsVoice());
    if (!known) {
        if (!SpeechCache) SpeechCache = std::make_shared<TSpeechCache>();
        wordTimings_->UseSpeech(SpeechCache);
        wordTimings_->Request(text, rec.Start, rec.Finish, WordsVoice(), EditorState.Samples,
                              EditorState.SampleCount);
        return false;
    }
    for (const TTimedWord& w : known->Words)
        words.push_back({w.Start, w.Finish, text.mid(w.TextFrom, w.TextLength)});
    return !words.empty();
}

bool TAddItemsForm::PlayWordAt(int X, int Y) {
    std::vector<TWaveWord> words;
    if (!OverlayShown() || !CaretWords(words)) return false;
    TWaveView view;
    view.Width = SoundView->width();
    view.Height = SoundView->height();
    view.ViewStart = EditorState.ViewStart;
    view.ViewSpan = EditorState.ViewSpan;
    const int word = WaveWordAt(view, words, X, Y);
    if (word < 0) return false;
    // The word becomes the selection, as a line's segment does after a Shift click on it, and plays.
    EditorState.SelStart = EditorState.MarkA = words[size_t(word)].Start;
    EditorState.SelEnd = EditorState.MarkB = words[size_t(word)].Finish;
    DrawWave();
    SoundView->repaint();
    // The word alone, whatever played before.
    Player.Output().Stop();
    Player.PlayRange(EditorState.SelStart, EditorState.SelEnd);
    FollowSound();
    return true;
}
