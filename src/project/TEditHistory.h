#pragma once
// One undo history for the window: the text edits of its texts (each text document's own undo
// steps, brought in as they are made) and every change of the item records, undone and redone in
// the order they were made. When a text whose lines own records changes, the records follow their
// lines (LineRecords.h), within the same step as the edit, so that undoing the edit puts every
// record back where it was. It knows documents only, no editor widget: whoever shows a text may
// replay its steps through the editor, so that the editor's caret goes to the edit.
//
// A change made while a document's own undo is off (loading a text into it) is not an edit: it
// moves no record and makes no step.

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "LineRecords.h"

class QTextDocument;

// Where the user works: the waveform's selection and click marks (timeline positions), and the
// text selection of the text whose lines own records (character positions).
struct TEditPlace {
    int32_t SelStart = 0;
    int32_t SelEnd = 0;
    int32_t MarkA = 0;
    int32_t MarkB = 0;
    int Anchor = 0;
    int Position = 0;
};

class TEditHistory : public QObject {
  public:
    explicit TEditHistory(QObject* parent);

    // Undoes (false) or redoes (true) one step of a document's own undo.
    using TReplay = std::function<void(bool redo)>;

    // Brings the document's edits into the history; with recordsFollowLines its lines own the
    // records. replay undoes and redoes its steps (through the editor that shows it); without
    // one, the document does it itself.
    void Watch(QTextDocument* text, bool recordsFollowLines, TReplay replay = {});

    // Runs apply, which changes any number of records of ItemTable (and LateRecords), and keeps
    // what it changed as one step called `text`. A change of nothing makes no step. If apply
    // throws, what it changed until then is still one step, and the exception goes on. With
    // keepPlace, undo and redo of the step also put the place back as it was before and after.
    void RecordItemsChange(const QString& text, const std::function<void()>& apply, bool keepPlace = false);

    void Undo();
    void Redo();
    bool CanUndo() const { return stack_.canUndo(); }
    bool CanRedo() const { return stack_.canRedo(); }
    // Forgets every step, also the documents' own: the texts and records as they are now are
    // where undo stops.
    void Clear();
    const QUndoStack& Stack() const { return stack_; }

    // Called after an undo, a redo or a text edit has changed records.
    std::function<void()> OnRecordsChanged;
    // Read and put back the place, for steps that keep it; set by the window.
    std::function<TEditPlace()> CapturePlace;
    std::function<void(const TEditPlace&)> RestorePlace;

  private:
    class TTextStep;
    class TRecordsStep;
    struct TWatched {
        QTextDocument* Document = nullptr;
        bool RecordsFollowLines = false;
        TReplay Replay;
        TTrackedText Text;   // the document's raw text as of the last change seen
        TSetAside SetAside;  // records of lines deleted by the last edit that deleted any
    };

    // Every step after `step` is undone first: a document must not add later typing to a step
    // made before another one (or before an undo). The one whose step it is may go on merging.
    void BreakMerging(const QTextDocument* except);
    void Push(QUndoCommand* step);
    void TextStepAdded(TWatched& watched);
    void TextChanged(TWatched& watched, int from, int removed, int added);
    void RecordsChanged() const;
    void ForgetSetAside();
    // One undo (forward false) or redo that changes something.
    void Step(bool forward);
    // The documents' texts as the history last saw them.
    std::vector<QString> Texts() const;

    QUndoStack stack_;
    std::vector<std::unique_ptr<TWatched>> watched_;  // not moved: the connections refer to them
    // True while a step is undone or redone: the documents' changes then are the step's own.
    bool replaying_ = false;
    // The step a document's edit has just become, until the document reports the change itself.
    TTextStep* pendingStep_ = nullptr;
};
