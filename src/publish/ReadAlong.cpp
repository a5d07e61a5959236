#include "ReadAlong.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "Aligner.h"
#include "Markup.h"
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

// Milliseconds on a player's clock of a timeline position, kept within the line's clip.
int64_t ClockMs(int32_t position, const TAudioTiming& timing, const TReadAlongLine& line) {
    const int64_t ms = std::llround((double(position) / PositionsPerSecond - timing.LeadSeconds) * 1000.0);
    return std::clamp(ms, line.BeginMs, line.EndMs);
}

// The line's words on the player's clock; none when they do not fit its text in order or none of
// them has sound of its own (the line is then highlighted as a whole).
std::vector<TReadAlongWord> ClockWords(const TLineWords& found,
                                       const TAudioTiming& timing,
                                       const TReadAlongLine& line) {
    std::vector<TReadAlongWord> words;
    if (!found.Found) return words;
    int textEnd = 0;
    int64_t soundEnd = line.BeginMs;  // no word's clip begins before the one before it ends
    bool sound = false;
    for (const TTimedWord& w : found.Words) {
        if (w.TextFrom < textEnd || w.TextLength <= 0 || w.TextFrom + w.TextLength > line.Text.size())
            return {};
        textEnd = w.TextFrom + w.TextLength;
        TReadAlongWord word{w.TextFrom, w.TextLength, false, ClockMs(w.Start, timing, line),
                            ClockMs(w.Finish, timing, line)};
        word.BeginMs = std::max(word.BeginMs, soundEnd);
        word.HasClip = word.EndMs > word.BeginMs;
        if (word.HasClip) soundEnd = word.EndMs;
        sound = sound || word.HasClip;
        words.push_back(word);
    }
    if (!sound) words.clear();
    return words;
}

}  // namespace

bool HasSegment(const TItemRec& rec) { return rec.Flag == 1 && rec.Start >= 0 && rec.Finish > rec.Start; }

QString LineId(int line) { return QStringLiteral("l%1").arg(line); }

QString WordId(int line, int word) { return QStringLiteral("l%1w%2").arg(line).arg(word); }

QString PictureFileName(int32_t picture) {
    return QStringLiteral("picture-%1.jpg").arg(picture, 3, 10, QLatin1Char('0'));
}

QString LineContentMarkup(const TReadAlongLine& line, bool withTimes) {
    if (line.Words.empty()) return EscapeMarkup(line.Text);
    QString out;
    int at = 0;
    for (size_t k = 0; k < line.Words.size(); ++k) {
        const TReadAlongWord& w = line.Words[k];
        out += EscapeMarkup(line.Text.mid(at, w.TextFrom - at));
        out += QStringLiteral("<span class=\"word\" id=\"%1\"").arg(WordId(line.Number, int(k)));
        if (withTimes && w.HasClip) {
            out += QStringLiteral(" data-begin=\"%1\" data-end=\"%2\"")
                       .arg(SecondsText(w.BeginMs), SecondsText(w.EndMs));
        }
        out += QLatin1Char('>') + EscapeMarkup(line.Text.mid(w.TextFrom, w.TextLength)) +
               QStringLiteral("</span>");
        at = w.TextFrom + w.TextLength;
    }
    return out + EscapeMarkup(line.Text.mid(at));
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
                          int32_t pictureCount,
                          const std::vector<TLineWords>* words) {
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
                if (line.HasClip && words && size_t(i) < words->size())
                    line.Words = ClockWords((*words)[size_t(i)], timing, line);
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
