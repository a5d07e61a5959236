// The window's one undo history: text edits of both panes and every change of the records, with
// the place (marks, selection, caret) each step puts back. Open, Save, Align, the binding and the
// picture handlers record their changes here; the keys that undo and redo are in
// TAddItemsFormReview.cpp.
#include <QTextBlock>
#include <algorithm>

#include "EditorState.h"
#include "LateRecordsDialog.h"
#include "LineRecords.h"
#include "TAddItemsForm.h"
#include "TDesktop.h"
#include "TEditHistory.h"

void TAddItemsForm::UndoStep() {
    history_->Undo();
    RefreshList();
}

void TAddItemsForm::RedoStep() {
    history_->Redo();
    RefreshList();
}

void TAddItemsForm::EditSegments(const QString& text, const std::function<void()>& apply, bool keepPlace) {
    RecordItemsChange(text, apply, keepPlace);
    RefreshList();
}

TEditPlace TAddItemsForm::Place() const {
    const QTextCursor cursor = Memo1->textCursor();
    return {EditorState.SelStart, EditorState.SelEnd, EditorState.MarkA,
            EditorState.MarkB,    cursor.anchor(),    cursor.position()};
}

void TAddItemsForm::PutPlace(const TEditPlace& place) {
    EditorState.SelStart = place.SelStart;
    EditorState.SelEnd = place.SelEnd;
    EditorState.MarkA = place.MarkA;
    EditorState.MarkB = place.MarkB;
    const int end = Memo1->document()->characterCount() - 1;
    QTextCursor cursor(Memo1->document());
    cursor.setPosition(std::clamp(place.Anchor, 0, end));
    cursor.setPosition(std::clamp(place.Position, 0, end), QTextCursor::KeepAnchor);
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
    DrawWave();
    SoundView->update();
}

void TAddItemsForm::RecordItemsChange(const QString& text,
                                      const std::function<void()>& apply,
                                      bool keepPlace) {
    history_->RecordItemsChange(text, apply, keepPlace);
    // With the overlay the changed bands show at once; the plain view repaints nothing for it.
    if (OverlayShown()) {
        DrawWave();
        SoundView->repaint();
    }
}

void TAddItemsForm::RecordsChangedOutsideHandlers() {
    SntImsView->update();
    if (OverlayShown()) {
        DrawWave();
        SoundView->update();
    }
}

void TAddItemsForm::ForgetEditHistory() {
    history_->Clear();
    Doubtful.Clear();
    LateRecords.clear();
}

bool TAddItemsForm::MaySaveWithoutLateRecords() {
    const int lines = LateRecordCount(Memo1->document()->blockCount());
    return lines == 0 || desktop_->AskSaveWithoutLateRecords(this, LateRecordsMessage(lines));
}
