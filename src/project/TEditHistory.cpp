#include "TEditHistory.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>
#include <utility>

// One edit of a document, as the document's own undo holds it, and the records it moved.
class TEditHistory::TTextStep : public QUndoCommand {
  public:
    TTextStep(TEditHistory& history, const TWatched& text)
        : QUndoCommand(QStringLiteral("Typing")), history_(history), text_(text) {}

    const QTextDocument* Document() const { return text_.Document; }
    void AddRecordChanges(const TRecordChanges& changes) { MergeRecordChanges(records_, changes); }

    void undo() override { Replay(false); }
    void redo() override {
        // Pushed after the document made the edit: the first redo has nothing left to do.
        if (done_) return;
        Replay(true);
    }

  private:
    void Replay(bool forward) {
        QTextDocument* doc = text_.Document;
        const int stepsBefore = doc->availableUndoSteps();
        history_.replaying_ = true;
        struct TEnd {
            bool& flag;
            ~TEnd() { flag = false; }
        } end{history_.replaying_};
        // Through the editor where there is one, so that its caret goes to the edit.
        if (text_.Replay) {
            text_.Replay(forward);
        } else if (forward) {
            doc->redo();
        } else {
            doc->undo();
        }
        done_ = forward;
        history_.BreakMerging(nullptr);
        // Records move only with the text they belong to.
        if (doc->availableUndoSteps() == stepsBefore || records_.empty()) return;
        ApplyRecordChanges(records_, forward);
        history_.RecordsChanged();
    }

    TEditHistory& history_;
    const TWatched& text_;
    TRecordChanges records_;
    bool done_ = true;
};

// A change of records made by one command (SetText, an erase, a picture, an alignment).
class TEditHistory::TRecordsStep : public QUndoCommand {
  public:
    TRecordsStep(TEditHistory& history,
                 const QString& text,
                 TRecordChanges changes,
                 std::optional<std::pair<TEditPlace, TEditPlace>> place)
        : QUndoCommand(text), history_(history), changes_(std::move(changes)), place_(std::move(place)) {}

    void undo() override { Apply(false); }
    void redo() override {
        if (done_) return;
        Apply(true);
    }

  private:
    void Apply(bool forward) {
        ApplyRecordChanges(changes_, forward);
        if (place_ && history_.RestorePlace) history_.RestorePlace(forward ? place_->second : place_->first);
        done_ = forward;
        history_.RecordsChanged();
    }

    TEditHistory& history_;
    TRecordChanges changes_;
    std::optional<std::pair<TEditPlace, TEditPlace>> place_;  // before and after
    bool done_ = true;
};

namespace {

// Brings the copy of a text up to date with a change the document reported, reading only
// the new characters when the report fits the copy, and the whole text when it does not.
TTextEdit TrackChange(TTrackedText& text, QTextDocument* doc, int from, int removed, int added) {
    const qsizetype size = doc->characterCount() - 1;  // without the document's own last break
    TTextEdit edit;
    bool tracked = false;
    if (from >= 0 && removed >= 0 && added >= 0 && qsizetype(from) + added <= size &&
        text.Text().size() - removed + added == size) {
        QTextCursor cursor(doc);
        cursor.setPosition(from);
        cursor.setPosition(from + added, QTextCursor::KeepAnchor);
        tracked = text.Replace(from, removed, cursor.selectedText(), &edit);
        if (tracked) edit.FromLine = doc->findBlock(from).blockNumber();
    }
    if (!tracked) edit = text.ReplaceAll(doc->toRawText());
    edit.Lines = doc->blockCount();
    return edit;
}

}  // namespace

TEditHistory::TEditHistory(QObject* parent) : QObject(parent) {}

void TEditHistory::Watch(QTextDocument* doc, bool recordsFollowLines, TReplay replay) {
    watched_.push_back(
        std::make_unique<TWatched>(TWatched{doc, recordsFollowLines, std::move(replay), {}, {}}));
    TWatched& watched = *watched_.back();
    // A document reports what an edit changed only once it has a layout (an editor gives it one).
    doc->documentLayout();
    if (recordsFollowLines) watched.Text.Reset(doc->toRawText());
    connect(doc, &QTextDocument::undoCommandAdded, this, [this, &watched] { TextStepAdded(watched); });
    connect(doc, &QTextDocument::contentsChange, this, [this, &watched](int from, int removed, int added) {
        TextChanged(watched, from, removed, added);
    });
}

void TEditHistory::BreakMerging(const QTextDocument* except) {
    // A document merges typing into its last step while it counts as modified; unmarked, its next
    // edit makes a step of its own, in its place in the history.
    for (const auto& w : watched_) {
        if (w->Document != except) w->Document->setModified(false);
    }
}

void TEditHistory::Push(QUndoCommand* step) {
    // Only the edit that has just become a step may take on records; a push may also
    // delete steps that were undone.
    pendingStep_ = nullptr;
    // A new step ends every redo, also the documents' own.
    for (const auto& w : watched_) {
        QTextDocument* doc = w->Document;
        if (doc->isRedoAvailable()) doc->clearUndoRedoStacks(QTextDocument::RedoStack);
    }
    const auto* text = dynamic_cast<const TTextStep*>(step);
    BreakMerging(text ? text->Document() : nullptr);
    stack_.push(step);
}

void TEditHistory::TextStepAdded(TWatched& watched) {
    if (replaying_) return;
    auto* step = new TTextStep(*this, watched);
    Push(step);
    // The document reports the change itself right after the step.
    pendingStep_ = step;
}

void TEditHistory::TextChanged(TWatched& watched, int from, int removed, int added) {
    TTextStep* step = std::exchange(pendingStep_, nullptr);
    // Only a text whose lines own records needs its text as it was before each change.
    if (!watched.RecordsFollowLines) return;
    QTextDocument* doc = watched.Document;
    const TTextEdit edit = TrackChange(watched.Text, doc, from, removed, added);
    if (!doc->isUndoRedoEnabled()) watched.SetAside.Records.clear();
    if (replaying_ || !doc->isUndoRedoEnabled()) return;

    const std::vector<TItemRec> old = AllLineRecords();
    const std::vector<TItemRec> now = FollowTextEdit(old, watched.Text.Text(), edit, &watched.SetAside);
    TRecordChanges changes = DiffRecords(old, now);
    if (changes.empty()) return;
    SetAllLineRecords(now);
    // An edit that the document merged into its last step belongs to that step.
    if (!step && stack_.index() == stack_.count() && stack_.count() > 0) {
        auto* last = dynamic_cast<TTextStep*>(const_cast<QUndoCommand*>(stack_.command(stack_.count() - 1)));
        if (last && last->Document() == doc) step = last;
    }
    if (step && step->Document() == doc) step->AddRecordChanges(changes);
    RecordsChanged();
}

void TEditHistory::RecordItemsChange(const QString& text,
                                     const std::function<void()>& apply,
                                     bool keepPlace) {
    const std::vector<TItemRec> before = AllLineRecords();
    keepPlace = keepPlace && CapturePlace;
    const TEditPlace placeBefore = keepPlace ? CapturePlace() : TEditPlace();
    const auto keep = [&] {
        TRecordChanges changes = DiffRecords(before, AllLineRecords());
        if (changes.empty()) return;
        std::optional<std::pair<TEditPlace, TEditPlace>> place;
        if (keepPlace) place.emplace(placeBefore, CapturePlace());
        Push(new TRecordsStep(*this, text, std::move(changes), std::move(place)));
    };
    try {
        apply();
    } catch (...) {
        // A change cut short stays undoable.
        keep();
        throw;
    }
    keep();
}

void TEditHistory::ForgetSetAside() {
    for (const auto& w : watched_) w->SetAside.Records.clear();
}

std::vector<QString> TEditHistory::Texts() const {
    std::vector<QString> texts;
    for (const auto& w : watched_) {
        texts.push_back(w->RecordsFollowLines ? w->Text.Text() : w->Document->toRawText());
    }
    return texts;
}

void TEditHistory::Step(bool forward) {
    // Records come back with the steps now; one set aside could come back twice.
    ForgetSetAside();
    pendingStep_ = nullptr;
    // An editor may make two steps of one key (Enter on an empty line: a format of its own, then
    // the break): a step that changes neither text nor record goes with its neighbour, so that
    // every undo and redo changes what the user sees.
    while (forward ? stack_.canRedo() : stack_.canUndo()) {
        const std::vector<QString> texts = Texts();
        const std::vector<TItemRec> records = AllLineRecords();
        forward ? stack_.redo() : stack_.undo();
        if (Texts() != texts || !DiffRecords(records, AllLineRecords()).empty()) break;
    }
}

void TEditHistory::Undo() { Step(false); }

void TEditHistory::Redo() { Step(true); }

void TEditHistory::Clear() {
    ForgetSetAside();
    stack_.clear();
    pendingStep_ = nullptr;
    for (const auto& w : watched_) w->Document->clearUndoRedoStacks();
}

void TEditHistory::RecordsChanged() const {
    if (OnRecordsChanged) OnRecordsChanged();
}
