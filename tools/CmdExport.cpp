// sorvelle-cli export FORMAT PROJECT.txt [-o FILE]: the bound lines of a project as subtitles,
// labels or data, one entry per text line whose record has Flag 1.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveScan.h"
#include "CliSupport.h"
#include "CliWords.h"
#include "Commands.h"
#include "EditorState.h"
#include "ProjectFiles.h"
#include "SafeSave.h"

namespace {

const char* const ExportUsage =
    "usage: sorvelle-cli export FORMAT PROJECT.txt [--words [--language L]] [-o FILE]";

void PrintExportHelp() {
    std::printf(
        "%s\n\n"
        "Writes one entry for every line of PROJECT.txt whose record in PROJECT.pos has Flag 1, in\n"
        "line order, with the line's text and its segment in seconds (position / 11025). Lines from\n"
        "500 on have no record and are never exported. A line whose segment ends before it starts or\n"
        "begins before 0 is left out with a warning that names it ('import audacity' refuses such a\n"
        "label). The text comes out as UTF-8 whatever the encoding of PROJECT.txt.\n\n"
        "FORMAT is one of:\n"
        "  srt       SubRip subtitles; times to the millisecond; lines without visible text are\n"
        "            left out (a cue cannot be empty)\n"
        "  vtt       WebVTT subtitles; as srt, with &, < and > written as character references\n"
        "  audacity  an Audacity label track: start, end and text separated by tabs, seconds with\n"
        "            six decimals (tabs inside the text become spaces); 'import audacity' reads it\n"
        "  csv       a header row, then line,start,end,text; the text always in double quotes\n"
        "  json      an object with \"entries\": line, flag, start, end (seconds), start_position,\n"
        "            end_position (timeline positions), text and pictures: the first PicCount\n"
        "            (0 to 5) picture numbers of the record that name a picture of PROJECT.ims;\n"
        "            numbers outside the archive (or every number, without an archive) are left out\n\n"
        "options:\n"
        "  --words                  with vtt, audacity or json: where each word of each line is spoken,\n"
        "                           as 'sorvelle-cli words' finds it: vtt cues with a timestamp\n"
        "                           (<00:00:01.234>) in front of each word, one audacity label per word,\n"
        "                           or the JSON of 'sorvelle-cli words'\n"
        "  --language L             with --words: the synthesizer's language or voice (en, ru, ...);\n"
        "                           by default ru when the text holds Cyrillic letters, otherwise en\n"
        "  -o FILE, --output FILE   write to FILE instead of stdout; the project's own files are refused\n"
        "  -h, --help               show this help\n\n"
        "Exit status: 0 on success, 1 when the output cannot be written (or, with --words, when there\n"
        "is no recording, no MPEG audio stream in it or no voice for the language), 2 on a usage error\n"
        "or when PROJECT.txt or its segment table cannot be read.\n",
        ExportUsage);
}

struct TEntry {
    int Line = 0;
    int32_t Flag = 0;
    int32_t Start = 0;
    int32_t Finish = 0;
    QString Text;
    std::vector<int> Pictures;
};

// The entries in line order, as the words are found for (LinesWithSegments): a segment that ends
// before it starts or lies before 0 cannot be written as a subtitle and is refused by import, so
// its line goes to skipped instead.
std::vector<TEntry> CollectEntries(const TProjectText& text,
                                   int32_t pictureCount,
                                   std::vector<int>& skipped) {
    std::vector<TEntry> entries;
    for (const TWordEntry& line : LinesWithSegments(text, 0, ItemTableSize - 1, skipped)) {
        const TItemRec& rec = ItemTable[line.Line];
        TEntry entry{line.Line, rec.Flag, rec.Start, rec.Finish, line.Text, {}};
        const int picCount = std::clamp<int>(rec.PicCount, 0, 5);
        for (int k = 0; k < picCount; ++k) {
            if (rec.Pics[k] >= 0 && rec.Pics[k] < pictureCount) entry.Pictures.push_back(rec.Pics[k]);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// An empty cue ends at its own blank line: subtitle readers drop it or take the next cue's
// number for its text.
bool HasVisibleText(const TEntry& e) { return !e.Text.trimmed().isEmpty(); }

QByteArray Srt(const std::vector<TEntry>& entries) {
    QByteArray out;
    int number = 1;
    for (const TEntry& e : entries) {
        if (!HasVisibleText(e)) continue;
        out += QByteArray::number(number++) + '\n';
        out += ClockTime(e.Start, ',') + " --> " + ClockTime(e.Finish, ',') + '\n';
        out += e.Text.toUtf8() + "\n\n";
    }
    return out;
}

QByteArray Vtt(const std::vector<TEntry>& entries) {
    QByteArray out = "WEBVTT\n\n";
    for (const TEntry& e : entries) {
        if (!HasVisibleText(e)) continue;
        out += ClockTime(e.Start, '.') + " --> " + ClockTime(e.Finish, '.') + '\n';
        out += VttText(e.Text) + "\n\n";
    }
    return out;
}

QByteArray Audacity(const std::vector<TEntry>& entries) {
    QByteArray out;
    for (const TEntry& e : entries) {
        out += AudacityLabel(e.Start, e.Finish, e.Text);
    }
    return out;
}

QByteArray Csv(const std::vector<TEntry>& entries) {
    QByteArray out = "line,start,end,text\n";
    for (const TEntry& e : entries) {
        QString text = e.Text;
        text.replace(u'"', QStringLiteral("\"\""));
        out += QByteArray::number(e.Line) + ',' + SecondsText(e.Start) + ',' + SecondsText(e.Finish) + ",\"" +
               text.toUtf8() + "\"\n";
    }
    return out;
}

QByteArray Json(const std::vector<TEntry>& entries, const QString& project) {
    QJsonArray list;
    for (const TEntry& e : entries) {
        QJsonArray pictures;
        for (int p : e.Pictures) pictures.append(p);
        list.append(QJsonObject{
            {QStringLiteral("line"), e.Line},
            {QStringLiteral("flag"), e.Flag},
            {QStringLiteral("start"), PositionsToSeconds(e.Start)},
            {QStringLiteral("end"), PositionsToSeconds(e.Finish)},
            {QStringLiteral("start_position"), e.Start},
            {QStringLiteral("end_position"), e.Finish},
            {QStringLiteral("text"), e.Text},
            {QStringLiteral("pictures"), pictures},
        });
    }
    const QJsonObject root{
        // JSON holds text, not bytes: a name that is not UTF-8 shows U+FFFD for its odd bytes.
        {QStringLiteral("project"), QFileInfo(QFile::decodeName(NativeFromName(project))).fileName()},
        {QStringLiteral("positions_per_second"), PositionsPerSecond},
        {QStringLiteral("entries"), list},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

struct TExportArgs {
    std::string format;
    std::string text;
    std::string output;
    bool haveOutput = false;
    bool words = false;
    std::string language;
};

// None when parsed; otherwise the exit code: 0 after the help, 2 after a usage error.
std::optional<int> ParseExportArgs(const TArgs& args, TExportArgs& out) {
    std::vector<std::string> positional;
    const TCliSyntax syntax{.Command = "export",
                            .Usage = ExportUsage,
                            .Help = PrintExportHelp,
                            .Options = {{{"-o", "--output", "--output="},
                                         true,
                                         [&](const std::string& name, const std::string* value) {
                                             if (!value) return "option " + name + " needs a file name";
                                             out.output = *value;
                                             out.haveOutput = true;
                                             return std::string();
                                         }},
                                        {{"--words"},
                                         false,
                                         [&](const std::string&, const std::string*) {
                                             out.words = true;
                                             return std::string();
                                         }},
                                        LanguageOption(out.language)},
                            .Positional = CollectArgs(positional)};
    if (const std::optional<int> end = ReadCommandArgs(args, syntax)) return end;
    if (positional.empty()) return UsageError("export", "missing FORMAT", ExportUsage);
    if (positional.size() < 2) return UsageError("export", "missing PROJECT.txt", ExportUsage);
    if (positional.size() > 2)
        return UsageError("export", "unexpected argument '" + positional[2] + "'", ExportUsage);
    if (out.haveOutput && out.output.empty())
        return UsageError("export", "empty output file name", ExportUsage);
    out.format = positional[0];
    out.text = positional[1];
    const std::string& format = out.format;
    if (format != "srt" && format != "vtt" && format != "audacity" && format != "csv" && format != "json") {
        return UsageError("export", "unknown format '" + format + "' (srt, vtt, audacity, csv or json)",
                          ExportUsage);
    }
    if (out.words && format != "vtt" && format != "audacity" && format != "json")
        return UsageError("export", "--words writes vtt, audacity or json", ExportUsage);
    if (!out.language.empty() && !out.words)
        return UsageError("export", "--language goes with --words", ExportUsage);
    return std::nullopt;
}

// The entries in one of the formats without words.
QByteArray EntryBytes(const std::string& format,
                      const std::vector<TEntry>& entries,
                      const QString& textName) {
    if (format == "srt") return Srt(entries);
    if (format == "vtt") return Vtt(entries);
    if (format == "audacity") return Audacity(entries);
    if (format == "csv") return Csv(entries);
    return Json(entries, textName);
}

int RunExport(const TArgs& args) {
    TExportArgs a;
    if (const std::optional<int> end = ParseExportArgs(args, a)) return *end;
    const QString textName = PathFromArg(a.text);
    TProjectText text;
    std::string error;
    if (!LoadProject(textName, text, error)) return Fail("export", error, 2);
    const QString outputName = a.haveOutput ? PathFromArg(a.output) : QString();
    if (a.haveOutput) {
        if (const int code = CheckOutputFile("export", outputName, textName, a.output)) return code;
    }

    const TArchiveScan archive = ScanArchive(AccessPath(CompanionName(textName, QStringLiteral("ims"))));
    const int32_t pictureCount =
        archive.State == TArchiveScan::TState::Read && archive.Complete() ? archive.TableCount() : 0;
    std::vector<int> skipped;
    const std::vector<TEntry> entries = CollectEntries(text, pictureCount, skipped);
    WarnSkippedLines("export", skipped);

    if (!a.words) return WriteOutput("export", EntryBytes(a.format, entries, textName), outputName);
    std::vector<TWordEntry> timed;
    for (const TEntry& e : entries) timed.push_back({e.Line, e.Text, e.Start, e.Finish, {}});
    if (const int code = FindEntryWords("export", textName, text, a.language, timed)) return code;
    const QByteArray bytes = a.format == "vtt"        ? WordsVtt(timed)
                             : a.format == "audacity" ? WordsAudacity(timed)
                                                      : WordsJson(timed);
    return WriteOutput("export", bytes, outputName);
}

}  // namespace

extern const TCommand ExportCommand;
const TCommand ExportCommand = {
    "export", "write a project's bound lines as srt, vtt, audacity labels, csv or json", RunExport};
