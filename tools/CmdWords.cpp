// sorvelle-cli words PROJECT.txt: where each word of the lines with a segment is spoken in the
// recording, as JSON.
#include <cstdio>
#include <optional>
#include <string>

#include "CliSupport.h"
#include "CliWords.h"
#include "Commands.h"
#include "EditorState.h"
#include "ProjectFiles.h"
#include "SafeSave.h"

namespace {

const char* const WordsUsage =
    "usage: sorvelle-cli words PROJECT.txt [--lines A-B] [--language L] [-o FILE.json]";

void PrintWordsHelp() {
    std::printf(
        "%s\n\n"
        "Finds where each word of the lines of PROJECT.txt is spoken in PROJECT.mp3, within the line's\n"
        "segment, as the editor shows them: the line is spoken by the eSpeak NG speech synthesizer,\n"
        "which tells where each of its words begins; that speech is warped onto the segment, and each\n"
        "boundary goes to the recording's pause between two words or to the nearest dip or rise of\n"
        "its level. Segments marked by hand and aligned ones alike. A word is a run of characters\n"
        "between spaces that holds a letter or a digit, with the punctuation that clings to it (a\n"
        "number the synthesizer reads as several words stays one).\n\n"
        "Prints JSON: one entry for each line among the first 500 whose record has Flag 1, in line\n"
        "order, with its number (0-based), text, segment and words:\n"
        "  [{\"line\": 0, \"text\": \"...\", \"start\": 1.234, \"end\": 3.456,\n"
        "    \"words\": [{\"text\": \"The\", \"start\": 1.234, \"end\": 1.402}, ...]}, ...]\n"
        "Times are seconds on the timeline (position / 11025) to the millisecond. Each word's start\n"
        "lies at or after its line's start and its end at or before the line's end, the words in the\n"
        "order of the text and not overlapping. A line without anything to speak has no words. A\n"
        "line whose segment ends before it starts or begins before 0 is left out with a warning.\n\n"
        "options:\n"
        "  --lines A-B         only lines A to B (0-based, inclusive; A alone for one line)\n"
        "  --language L        the synthesizer's language or voice (en, ru, de, en-us, ...); by\n"
        "                      default ru when the text holds Cyrillic letters, otherwise en\n"
        "  -o FILE.json, --output FILE.json\n"
        "                      write to FILE.json instead of stdout; the project's own files are\n"
        "                      refused\n"
        "  -h, --help          show this help\n\n"
        "Shows progress on stderr when that is a terminal.\n\n"
        "Exit status: 0 on success; 1 when there is no recording, no MPEG audio stream in it, no voice\n"
        "for the language, or the output cannot be written; 2 on a usage error or when PROJECT.txt or\n"
        "its segment table cannot be read.\n",
        WordsUsage);
}

struct TWordsArgs {
    std::string text;
    std::string language;
    std::string output;
    int first = 0;
    int last = ItemTableSize - 1;
};

std::optional<int> ParseArgs(const TArgs& args, TWordsArgs& out) {
    const TCliSyntax syntax{.Command = "words",
                            .Usage = WordsUsage,
                            .Help = PrintWordsHelp,
                            .HelpFirst = true,
                            .Options =
                                {
                                    LineRangeOption(out.first, out.last),
                                    LanguageOption(out.language),
                                    OutputFileOption(out.output),
                                },
                            .Positional = OneProjectText(out.text)};
    if (const std::optional<int> end = ReadCommandArgs(args, syntax)) return end;
    if (out.text.empty()) return UsageError("words", "missing PROJECT.txt", WordsUsage);
    return std::nullopt;
}

int RunWords(const TArgs& args) {
    TWordsArgs a;
    if (const std::optional<int> end = ParseArgs(args, a)) return *end;
    const QString textName = PathFromArg(a.text);
    TProjectText text;
    std::string error;
    if (!LoadProject(textName, text, error)) return Fail("words", error, 2);
    const QString outName = !a.output.empty() ? PathFromArg(a.output) : QString();
    if (!a.output.empty()) {
        if (const int code = CheckOutputFile("words", outName, textName, a.output)) return code;
    }
    std::vector<int> skipped;
    std::vector<TWordEntry> entries = LinesWithSegments(text, a.first, a.last, skipped);
    WarnSkippedLines("words", skipped);
    if (const int code = FindEntryWords("words", textName, text, a.language, entries)) return code;
    return WriteOutput("words", WordsJson(entries), outName);
}

}  // namespace

extern const TCommand WordsCommand;
const TCommand WordsCommand = {"words", "find where each word of the lines is spoken, as JSON", RunWords};
