#include "AlignProject.h"

#include "LineRecords.h"

TAlignRequest MakeProjectRequest(const QStringList& lines,
                                 const TItemRec* records,
                                 const int16_t* samples,
                                 int32_t sampleCount,
                                 const TAlignSelection& selection,
                                 const std::string& voice) {
    TAlignRequest request;
    request.Samples = samples;
    request.SampleCount = sampleCount;
    request.Voice = voice;
    const int count = std::min<int>(int(lines.size()), ItemTableSize);
    for (int i = 0; i < count; ++i) {
        const TItemRec& rec = records[i];
        TAlignLine line;
        line.Text = lines[i];
        const bool chosen = i >= selection.First && i <= selection.Last;
        // An empty segment (Finish at or before Start) marks nothing: the line is unmarked.
        const bool hasSegment = rec.Flag != 0 && rec.Finish > rec.Start;
        line.Wanted = chosen && (selection.Overwrite || !hasSegment);
        // A stored segment that is not aligned again splits the alignment; one with an unknown
        // Flag is kept too, but trusted for nothing.
        line.Fixed = !line.Wanted && rec.Flag == 1 && hasSegment;
        line.Start = rec.Start;
        line.Finish = rec.Finish;
        request.Lines.push_back(line);
    }
    return request;
}

TAlignOutcome ApplyAlignment(const TAlignResult& result, TItemRec* records) {
    TAlignOutcome outcome;
    if (result.Status != TAlignStatus::Ok) return outcome;
    const int count = std::min<int>(int(result.Lines.size()), ItemTableSize);
    for (int i = 0; i < count; ++i) {
        const TLineSegment& seg = result.Lines[size_t(i)];
        if (seg.HasSegment && seg.Finish > seg.Start) {
            records[i].Flag = 1;
            records[i].Start = seg.Start;
            records[i].Finish = seg.Finish;
            outcome.Aligned.push_back(i);
            if (seg.Confidence < LowConfidence) outcome.LowConfidence.push_back(i);
        } else if (seg.NotFound || seg.HasSegment) {
            records[i].Flag = 0;
            outcome.NotFound.push_back(i);
        }
    }
    return outcome;
}

namespace {

QString CheckLines(const std::vector<int>& lines, const QString& why) {
    QStringList numbers;
    for (int line : lines) numbers << QString::number(line);
    return (lines.size() == 1 ? QStringLiteral(" Check line %1: %2.")
                              : QStringLiteral(" Check lines %1: %2."))
        .arg(numbers.join(QStringLiteral(", ")), why);
}

}  // namespace

QString AlignSummary(const TAlignOutcome& outcome) {
    const qsizetype n = qsizetype(outcome.Aligned.size());
    QString text = n == 1 ? QStringLiteral("Aligned 1 line.") : QStringLiteral("Aligned %1 lines.").arg(n);
    if (!outcome.LowConfidence.empty())
        text += CheckLines(outcome.LowConfidence, QStringLiteral("low confidence"));
    if (!outcome.NotFound.empty())
        text += CheckLines(outcome.NotFound, QStringLiteral("not found in the recording"));
    return text;
}

QString NotFoundWarning(const TAlignResult& result) {
    if (result.Status != TAlignStatus::Ok) return {};
    int found = 0, missing = 0;
    for (const TLineSegment& seg : result.Lines) {
        found += seg.HasSegment && seg.Finish > seg.Start;
        missing += seg.NotFound || (seg.HasSegment && seg.Finish <= seg.Start);
    }
    if (2 * missing <= found + missing) return {};
    return QStringLiteral("Most of the text was not found in the recording: %1 of %2 lines.")
        .arg(missing)
        .arg(found + missing);
}

QString NotFoundLine(int line) {
    return QStringLiteral("line %1: not found in the recording, check it").arg(line);
}

TAlignResult MoveAlignResult(const TAlignResult& result,
                             const QStringList& linesThen,
                             const std::vector<TItemRec>& recordsThen,
                             const QStringList& linesNow,
                             const std::vector<TItemRec>& recordsNow) {
    const auto sameSegment = [](const TItemRec& a, const TItemRec& b) {
        return a.Flag == b.Flag && a.Start == b.Start && a.Finish == b.Finish;
    };
    const std::vector<int> lineNow = LineMapByText(linesThen, linesNow);
    TAlignResult moved = result;
    moved.Lines.assign(size_t(linesNow.size()), TLineSegment{});
    for (size_t line = 0; line < result.Lines.size() && line < lineNow.size(); ++line) {
        const int now = lineNow[line];
        if (now < 0 || size_t(now) >= moved.Lines.size() || size_t(now) >= recordsNow.size()) continue;
        if (line < recordsThen.size() && !sameSegment(recordsNow[size_t(now)], recordsThen[line])) continue;
        moved.Lines[size_t(now)] = result.Lines[line];
    }
    return moved;
}
