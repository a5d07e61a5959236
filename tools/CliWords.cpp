#include "CliWords.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "EditorState.h"
#include "ProjectFiles.h"
#include "TMyPlayer0802.h"
#include "Timeline.h"

std::vector<TWordEntry> LinesWithSegments(const TProjectText& text,
                                          int first,
                                          int last,
                                          std::vector<int>& skipped) {
    std::vector<TWordEntry> entries;
    const int lines = std::min<int>(int(text.lines.size()), ItemTableSize);
    for (int i = std::max(0, first); i < lines && i <= last; ++i) {
        const TItemRec& rec = ItemTable[i];
        if (rec.Flag != 1) continue;
        if (rec.Start < 0 || rec.Finish < rec.Start) {
            skipped.push_back(i);
            continue;
        }
        entries.push_back({i, text.lines[i], rec.Start, rec.Finish, {}});
    }
    return entries;
}

void WarnSkippedLines(const char* command, const std::vector<int>& skipped) {
    if (skipped.empty()) return;
    std::fprintf(stderr,
                 "sorvelle-cli %s: warning: lines %s left out: their segments end before they start or "
                 "begin before 0\n",
                 command, RunList(skipped).c_str());
}

int FindEntryWords(const char* command,
                   const QString& textName,
                   const TProjectText& text,
                   const std::string& voice,
                   std::vector<TWordEntry>& entries) {
    if (entries.empty()) return 0;
    const QString recordingName = CompanionName(textName, QStringLiteral("mp3"));
    if (!FileExists(recordingName)) return Fail(command, "no recording " + Printable(recordingName), 1);
    // About 9 MiB of fixed buffers: too large for the stack.
    auto player = std::make_unique<TMyPlayer0802>();
    player->FileName = AccessPath(recordingName);
    int16_t* samples = nullptr;
    int32_t sampleCount = 0;
    if (player->Open()) player->Decode(&samples, nullptr, &sampleCount);
    const TSamplesOwner owner(samples);
    if (!samples || sampleCount <= 0)
        return Fail(command, "no MPEG audio stream in " + Printable(recordingName), 1);

    // Every line of the text, so that the language is chosen from all of it; only the entries have
    // a segment.
    TWordsRequest request;
    request.Samples = samples;
    request.SampleCount = sampleCount;
    request.Voice = voice;
    for (const QString& line : text.lines) request.Lines.push_back({line, 0, 0});
    for (const TWordEntry& e : entries) request.Lines[size_t(e.Line)] = {e.Text, e.Start, e.Finish};
    TPercentLine percent("finding words");
    const TWordsResult result = FindWords(request, [&](int done, int total) { percent.Show(done, total); });
    percent.End();
    switch (result.Status) {
        case TAlignStatus::Ok:
            break;
        case TAlignStatus::NoRecording:
            return Fail(command, "the recording " + Printable(recordingName) + " is empty", 1);
        case TAlignStatus::NoLines:
            // Lines with a segment but nothing to speak: they have no words.
            return 0;
        case TAlignStatus::NoVoice:
            return Fail(command, "no speech synthesizer voice for language '" + result.Voice + "'", 1);
        case TAlignStatus::Cancelled:
            return Fail(command, "cancelled", 1);
        case TAlignStatus::Failed:
            return Fail(command, "finding the words failed: " + result.Error, 1);
    }
    for (TWordEntry& e : entries) e.Words = result.Lines[size_t(e.Line)];
    return 0;
}

namespace {

QByteArray JsonString(const QString& s) {
    QByteArray out = "\"";
    for (const char c : s.toUtf8()) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + '"';
}

// Seconds to the millisecond, as the nearest millisecond of the position.
QByteArray JsonSeconds(int32_t position) {
    const int64_t ms = PositionsToMilliseconds(position);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return QByteArray(buffer);
}

QString WordText(const TWordEntry& e, const TTimedWord& w) { return e.Text.mid(w.TextFrom, w.TextLength); }

}  // namespace

QByteArray WordsJson(const std::vector<TWordEntry>& entries) {
    QByteArray out = "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const TWordEntry& e = entries[i];
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"line\": " + QByteArray::number(e.Line) + ", \"text\": " + JsonString(e.Text) +
               ", \"start\": " + JsonSeconds(e.Start) + ", \"end\": " + JsonSeconds(e.Finish) +
               ", \"words\": [";
        for (size_t k = 0; k < e.Words.Words.size(); ++k) {
            const TTimedWord& w = e.Words.Words[k];
            out += (k == 0 ? "{\"text\": " : ", {\"text\": ") + JsonString(WordText(e, w)) +
                   ", \"start\": " + JsonSeconds(w.Start) + ", \"end\": " + JsonSeconds(w.Finish) + '}';
        }
        out += "]}";
    }
    return out + (entries.empty() ? "]\n" : "\n]\n");
}

QByteArray WordsVtt(const std::vector<TWordEntry>& entries) {
    QByteArray out = "WEBVTT\n\n";
    for (const TWordEntry& e : entries) {
        // An empty cue ends at its own blank line.
        if (e.Text.trimmed().isEmpty()) continue;
        out += ClockTime(e.Start, '.') + " --> " + ClockTime(e.Finish, '.') + '\n';
        // A timestamp must lie after the cue's start, after the one before it and before the
        // cue's end, to the millisecond it is written in.
        int64_t last = PositionsToMilliseconds(e.Start);
        const int64_t end = PositionsToMilliseconds(e.Finish);
        int done = 0;
        for (const TTimedWord& w : e.Words.Words) {
            out += VttText(e.Text.mid(done, w.TextFrom - done));
            const int64_t at = PositionsToMilliseconds(w.Start);
            if (at > last && at < end) {
                out += '<' + ClockTime(w.Start, '.') + '>';
                last = at;
            }
            out += VttText(WordText(e, w));
            done = w.TextFrom + w.TextLength;
        }
        out += VttText(e.Text.mid(done)) + "\n\n";
    }
    return out;
}

QByteArray WordsAudacity(const std::vector<TWordEntry>& entries) {
    QByteArray out;
    for (const TWordEntry& e : entries) {
        for (const TTimedWord& w : e.Words.Words) out += AudacityLabel(w.Start, w.Finish, WordText(e, w));
    }
    return out;
}
