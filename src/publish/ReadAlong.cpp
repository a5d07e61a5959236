#include "ReadAlong.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "Aligner.h"
#include "TimelineUnits.h"

namespace {

bool IsEmptyLine(const QString& line) { return line.trimmed().isEmpty(); }

std::string ChosenLanguage(const QStringList& lines) {
    std::vector<TAlignLine> text;
    text.reserve(size_t(lines.size()));
    for (const QString& line : lines) text.push_back(TAlignLine{line});
    return DetectLanguage(text);
}

// The clip of a segment on a player's clock; false when no player plays any of it.
bool ClipOf(const TItemRec& rec, const TAudioTiming& timing, int64_t* beginMs, int64_t* endMs) {
    const double lead = timing.LeadSeconds;
    const double begin = std::max(0.0, double(rec.Start) / PositionsPerSecond - lead);
    const double end = std::min(timing.PlayableSeconds, double(rec.Finish) / PositionsPerSecond - lead);
    *beginMs = std::llround(begin * 1000.0);
    *endMs = std::llround(end * 1000.0);
    return end > begin && *endMs > *beginMs;
}

}  // namespace

bool HasSegment(const TItemRec& rec) { return rec.Flag == 1 && rec.Start >= 0 && rec.Finish > rec.Start; }

QString LineId(int line) { return QStringLiteral("l%1").arg(line); }

QString PictureFileName(int32_t picture) {
    return QStringLiteral("picture-%1.jpg").arg(picture, 3, 10, QLatin1Char('0'));
}

int64_t TReadAlongSection::DurationMs() const {
    int64_t ms = 0;
    for (const TReadAlongLine& line : Lines) ms += line.HasClip ? line.EndMs - line.BeginMs : 0;
    return ms;
}

bool TReadAlongSection::HasClips() const {
    return std::any_of(Lines.begin(), Lines.end(), [](const TReadAlongLine& l) { return l.HasClip; });
}

int64_t TReadAlong::DurationMs() const {
    int64_t ms = 0;
    for (const TReadAlongSection& s : Sections) ms += s.DurationMs();
    return ms;
}

bool TReadAlong::HasClips() const {
    return std::any_of(Sections.begin(), Sections.end(),
                       [](const TReadAlongSection& s) { return s.HasClips(); });
}

TReadAlong BuildReadAlong(const TPublishSource& source,
                          const TPublishOptions& options,
                          const TAudioTiming& timing,
                          int32_t pictureCount) {
    TReadAlong book;
    book.Author = options.Author.trimmed();
    book.Language =
        options.Language.isEmpty() ? QString::fromStdString(ChosenLanguage(source.Lines)) : options.Language;
    if (options.WithTranslation) {
        book.TranslationLanguage = options.TranslationLanguage.isEmpty()
                                       ? QString::fromStdString(ChosenLanguage(source.Translation))
                                       : options.TranslationLanguage;
    }
    book.Title = options.Title.trimmed();
    std::set<int32_t> pictures;
    bool emptyBefore = false;
    for (int i = 0; i < source.Lines.size(); ++i) {
        const QString& text = source.Lines[i];
        if (IsEmptyLine(text)) {
            emptyBefore = true;
            continue;
        }
        if (book.Title.isEmpty()) book.Title = text.trimmed();
        if (book.Sections.empty() || emptyBefore || int(book.Sections.back().Lines.size()) >= SectionLines) {
            book.Sections.emplace_back();
            book.Sections.back().AfterEmptyLine = emptyBefore && book.Sections.size() > 1;
        }
        emptyBefore = false;
        TReadAlongLine line;
        line.Number = i;
        line.Text = text;
        if (options.WithTranslation && i < source.Translation.size() && !IsEmptyLine(source.Translation[i]))
            line.Translation = source.Translation[i];
        if (size_t(i) < source.Records.size()) {
            const TItemRec& rec = source.Records[size_t(i)];
            if (timing.Present && HasSegment(rec)) {
                line.HasClip = ClipOf(rec, timing, &line.BeginMs, &line.EndMs);
                if (!line.HasClip) book.LinesOutsideRecording.push_back(i);
            }
            const int count = std::clamp<int>(rec.PicCount, 0, 5);
            for (int k = 0; k < count; ++k) {
                const int32_t p = rec.Pics[k];
                if (p < 0 || p >= pictureCount) continue;
                if (std::find(line.Pictures.begin(), line.Pictures.end(), p) != line.Pictures.end()) continue;
                line.Pictures.push_back(p);
                pictures.insert(p);
            }
        }
        book.Sections.back().Lines.push_back(std::move(line));
    }
    if (book.Title.isEmpty()) book.Title = QFileInfo(source.TextName).completeBaseName();
    if (book.Title.isEmpty()) book.Title = QStringLiteral("Untitled");
    book.Pictures.assign(pictures.begin(), pictures.end());
    return book;
}

void DropPictures(TReadAlong& book, const std::set<int32_t>& dropped) {
    if (dropped.empty()) return;
    auto gone = [&dropped](int32_t p) { return dropped.count(p) != 0; };
    for (TReadAlongSection& section : book.Sections) {
        for (TReadAlongLine& line : section.Lines) std::erase_if(line.Pictures, gone);
    }
    std::erase_if(book.Pictures, gone);
}
