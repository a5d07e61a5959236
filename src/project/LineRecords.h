#pragma once
// The records of all text lines of Memo1, as one sequence: line i < 500 owns record i of ItemTable,
// the file's table; a line from 500 on owns an entry of LateRecords, which lives in memory only, so
// that records pushed past line 499 by inserted lines come back when lines are deleted again.
//
// How records follow their lines through an edit of the text, worked out from what the lines say
// before and after it (never from how the editor reported the edit):
// - a line whose text is unchanged keeps its record: the lines both texts have in common are a
//   longest common subsequence, as `diff` finds it (LineDiff.h), also after a select-all paste;
// - between two such lines, a block of k changed lines became m lines: with k = m the lines take
//   the old lines' records in order; otherwise each record goes to the new line that holds the
//   most of its old line's characters (as a character diff of the block finds them), in order
//   and never one record for two lines, and a record whose text went entirely goes to the line
//   in its own place of the block, if the block still has one;
// - a record whose line was deleted is not handed to a neighbour: it leaves the table, and undo
//   brings it back (the caller keeps the change); it is also set aside with its line's text, and
//   a later edit that brings in new lines of that very text (the paste after a cut) gives it back;
// - records past the text's last line (a segment table written for a longer text) stay where they
//   are; a line that comes to stand at such a number takes that record unless it brings one of its
//   own.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "EditorState.h"

// Records of lines 500 and beyond, in line order from line 500 on; trailing empty records are
// not kept. Not saved: the segment table holds 500 records.
extern std::vector<TItemRec> LateRecords;

bool IsEmptyRecord(const TItemRec& rec);

// ItemTable followed by LateRecords: every record a line owns.
std::vector<TItemRec> AllLineRecords();
// Puts records back: the first 500 into ItemTable, the rest into LateRecords. Fewer than 500
// leaves the table's later records empty.
void SetAllLineRecords(const std::vector<TItemRec>& records);

// Records of lines 500 .. lines - 1 that are not empty: what a save of a text of `lines` lines
// cannot keep.
int LateRecordCount(int lines);

// One change of a text, as seen from the text after it: from character From on, the text Removed
// was replaced by the Added characters that stand there now. Lines are separated by U+2029.
struct TTextEdit {
    qsizetype From = 0;
    QString Removed;
    qsizetype Added = 0;
    int FromLine = -1;  // line breaks before From; -1 when not known (then counted)
    int Lines = -1;     // lines of the text after the change; -1 when not known (then counted)
};

// A copy of an editor's text, kept up to date change by change at the cost of the change (and of
// moving what follows it), so that each change can be seen against the text before it.
class TTrackedText {
  public:
    void Reset(QString text) { text_ = std::move(text); }
    const QString& Text() const { return text_; }
    // `removed` characters at `from` became `inserted`. False, with nothing changed, when that
    // does not fit the text.
    bool Replace(qsizetype from, qsizetype removed, QStringView inserted, TTextEdit* edit);
    // The text became `text`; the change is what lies between their common start and end.
    TTextEdit ReplaceAll(QString text);

  private:
    QString text_;
};

// A record whose line an edit deleted, with the line's text.
struct TSetAsideRecord {
    QString Text;
    TItemRec Record;
};
// The records the last edit that deleted lines with records set aside, less those given back
// since. Its owner empties it whenever records come back another way (undo, redo, a new text).
struct TSetAside {
    std::vector<TSetAsideRecord> Records;
};

// The records after an edit (see the head of this file), from those before it and the text after.
// With setAside, new lines take back records set aside, and the records of deleted lines go there.
std::vector<TItemRec> FollowTextEdit(const std::vector<TItemRec>& records,
                                     QStringView after,
                                     const TTextEdit& edit,
                                     TSetAside* setAside = nullptr);

// Records before and after a change, for the ones that differ; index in AllLineRecords order.
struct TRecordChange {
    int Index = 0;
    TItemRec Before;
    TItemRec After;
};
using TRecordChanges = std::vector<TRecordChange>;

TRecordChanges DiffRecords(const std::vector<TItemRec>& before, const std::vector<TItemRec>& after);
// Folds a later change into an earlier one: the earliest Before, the latest After of each record.
void MergeRecordChanges(TRecordChanges& into, const TRecordChanges& later);
// Writes the After (or Before) side of each change into ItemTable and LateRecords.
void ApplyRecordChanges(const TRecordChanges& changes, bool after);

// Where each line of `before` stands in `after`, or -1 where it is gone: lines whose text is
// unchanged keep their place relative to each other (the common lines of LineDiff.h), and a run
// of changed lines between two such lines maps one to one when the run kept its length. Work that
// was done on a text as it was (an alignment) reaches the lines it was done for, after edits.
std::vector<int> LineMapByText(const QStringList& before, const QStringList& after);
