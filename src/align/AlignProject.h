#pragma once
// The alignment of a project's lines as the editor and sorvelle-cli run it: which lines are
// aligned, which stay fixed, and how the result goes into the item records.

#include <QString>
#include <QStringList>
#include <vector>

#include "Aligner.h"
#include "EditorState.h"

struct TAlignSelection {
    bool Overwrite = false;  // also lines that have a segment already
    int First = 0;           // lines First .. Last only (0-based, inclusive)
    int Last = ItemTableSize - 1;
};

// A line has a segment when its Flag is not 0 and its Finish lies after its Start; a segment with
// Flag 1 that is not aligned again stays fixed. Lines from ItemTableSize on have no record and are left out.
// Lines without text are never aligned.
TAlignRequest MakeProjectRequest(const QStringList& lines,
                                 const TItemRec* records,
                                 const int16_t* samples,
                                 int32_t sampleCount,
                                 const TAlignSelection& selection,
                                 const std::string& voice);

// Lines aligned and, among them, those below LowConfidence; lines looked for and not found;
// 0-based, ascending.
struct TAlignOutcome {
    std::vector<int> Aligned;
    std::vector<int> LowConfidence;
    std::vector<int> NotFound;
};

// The one step from records before to records after: Flag 1, Start and Finish for every line
// the result gives a segment (never one of no length); Flag 0 for a line not found (its Start
// and Finish stay); every other field and record stays.
TAlignOutcome ApplyAlignment(const TAlignResult& result, TItemRec* records);

// "Aligned 478 lines. Check lines 17, 203: low confidence. Check lines 11, 12: not found in the
// recording."
QString AlignSummary(const TAlignOutcome& outcome);

// Most of the lines looked for were not found: the recording holds little or none of the text
// (another recording, noise, a recording cut short), and its result is not to be taken as it is.
// Then the warning to show: "Most of the text was not found in the recording: 25 of 30 lines.";
// otherwise empty.
QString NotFoundWarning(const TAlignResult& result);

// "line 11: not found in the recording, check it"
QString NotFoundLine(int line);

// A result for the lines `linesThen` (their records `recordsThen` as the alignment began) moved to
// the lines as they stand now, `linesNow` with their records `recordsNow`: lines typed or deleted
// meanwhile moved the records with their lines, so each segment goes to the line it was found for,
// wherever that stands now (LineMapByText). One entry per line now; a line that is new, or whose
// segment changed meanwhile (stored by hand, erased, undone), gets none and keeps what the user did.
TAlignResult MoveAlignResult(const TAlignResult& result,
                             const QStringList& linesThen,
                             const std::vector<TItemRec>& recordsThen,
                             const QStringList& linesNow,
                             const std::vector<TItemRec>& recordsNow);
