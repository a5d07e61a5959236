// sorvelle-cli align PROJECT.txt: segments for the project's lines found automatically in its
// recording, written to the segment table as the editor's Save writes it.
#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "AlignProject.h"
#include "Aligner.h"
#include "CliSupport.h"
#include "Commands.h"
#include "EditorState.h"
#include "ProjectFiles.h"
#include "TMyPlayer0802.h"
#include "Timeline.h"

namespace {

const char* const AlignUsage =
    "usage: sorvelle-cli align PROJECT.txt [--language L] [--overwrite] [--lines A-B] [-o FILE.pos] "
    "[--force]";

void PrintAlignHelp() {
    std::printf(
        "%s\n\n"
        "Finds the segment of every line of PROJECT.txt in its recording PROJECT.mp3: each line is\n"
        "spoken by the eSpeak NG speech synthesizer, the synthesized speech is warped onto the\n"
        "recording, and each boundary is put into the recording's pause between two lines, with at\n"
        "most about 50 ms of silence around a line's speech. Speech before the first line (an intro,\n"
        "a title) and after the last is passed over.\n\n"
        "Every line among the first 500 that has text and no segment yet (Flag 0) is aligned;\n"
        "lines whose segment is set (Flag 1) keep it, and the alignment is fitted between them. An\n"
        "aligned line gets Flag 1 and its new Start and Finish; every other field of every record\n"
        "(pictures included) and the bytes of the segment table from offset 12004 on stay as they\n"
        "were. The table is replaced in one step, so a failed run leaves it untouched. Line numbers\n"
        "are 0-based, as the editor lists them.\n\n"
        "options:\n"
        "  --language L        the synthesizer's language or voice (en, ru, de, en-us, ...); by\n"
        "                      default ru when the text holds Cyrillic letters, otherwise en\n"
        "  --overwrite         align lines that have a segment too\n"
        "  --lines A-B         align only lines A to B (0-based, inclusive; A alone for one line)\n"
        "  -o FILE.pos, --output FILE.pos\n"
        "                      write the segment table to FILE.pos instead of PROJECT.pos; the\n"
        "                      project's other files are refused\n"
        "  --force             write even when most of the text was not found, or when the\n"
        "                      project is open in a Sorvelle window\n"
        "  -h, --help          show this help\n\n"
        "A line that is not spoken in the recording (or lies past the end of its speech) gets no\n"
        "segment and Flag 0; speech that no line holds is left out of both of its neighbours.\n\n"
        "Prints what was aligned, one line for each line of low confidence, to be checked by\n"
        "listening (\"line 17: confidence 0.31, check it\"), and one for each line not found\n"
        "(\"line 11: not found in the recording, check it\"); shows progress on stderr when that\n"
        "is a terminal.\n\n"
        "Nothing is written without --force when most of the lines were not found, or when the\n"
        "project is open in a Sorvelle window (its next Save would replace the table). An output\n"
        "that cannot be written (a folder, a FIFO, a loop of links) is refused before the alignment\n"
        "runs.\n\n"
        "Exit status: 0 when the segment table was written; 1, with nothing written, when there is\n"
        "no recording, no MPEG audio stream in it, no line to align, no voice for the language,\n"
        "most of the text was not found or the project is open in a Sorvelle window (without\n"
        "--force), the work ran out of memory, or the table cannot be written; 2 on a usage error,\n"
        "when -o names another file of the project, or when PROJECT.txt or its segment table cannot\n"
        "be read.\n",
        AlignUsage);
}

struct TAlignArgs {
    std::string text;
    std::string language;
    std::string output;
    bool force = false;
    TAlignSelection selection;
};

// None when parsed, otherwise the exit code (help shown, or a usage error reported).
std::optional<int> ParseArgs(const TArgs& args, TAlignArgs& out) {
    using TValue = const std::string*;
    const TCliSyntax syntax{.Command = "align",
                            .Usage = AlignUsage,
                            .Help = PrintAlignHelp,
                            .HelpFirst = true,
                            .Options =
                                {
                                    {{"--overwrite"},
                                     false,
                                     [&](const std::string&, TValue) {
                                         out.selection.Overwrite = true;
                                         return std::string();
                                     }},
                                    {{"--force"},
                                     false,
                                     [&](const std::string&, TValue) {
                                         out.force = true;
                                         return std::string();
                                     }},
                                    LanguageOption(out.language),
                                    LineRangeOption(out.selection.First, out.selection.Last),
                                    OutputFileOption(out.output),
                                },
                            .Positional = OneProjectText(out.text)};
    if (const std::optional<int> end = ReadCommandArgs(args, syntax)) return end;
    if (out.text.empty()) return UsageError("align", "missing PROJECT.txt", AlignUsage);
    return std::nullopt;
}

// The recording decoded as the editor decodes it into `owner`; 0, or the exit code after the
// reason is told.
int DecodeRecording(const QString& recordingName, TSamplesOwner& owner, int32_t* sampleCount) {
    if (!FileExists(recordingName))
        return Fail("align", "no recording " + Printable(recordingName) + "; nothing written", 1);
    // About 9 MiB of fixed buffers: too large for the stack.
    auto player = std::make_unique<TMyPlayer0802>();
    player->FileName = recordingName;
    if (!player->Open())
        return Fail("align", "no MPEG audio stream in " + Printable(recordingName) + "; nothing written", 1);
    int16_t* samples = nullptr;
    try {
        player->Decode(&samples, nullptr, sampleCount);
    } catch (const std::bad_alloc&) {
        return Fail("align", Printable(recordingName) + ": out of memory; nothing written", 1);
    }
    owner.reset(samples);
    if (!samples || *sampleCount <= 0)
        return Fail("align", "no MPEG audio stream in " + Printable(recordingName) + "; nothing written", 1);
    return 0;
}

// 0 when the alignment found something to write, otherwise the exit code after the reason.
int StatusFailure(const TAlignResult& result, const QString& recordingName) {
    switch (result.Status) {
        case TAlignStatus::Ok:
            break;
        case TAlignStatus::NoRecording:
            return Fail("align", "the recording " + Printable(recordingName) + " is empty; nothing written",
                        1);
        case TAlignStatus::NoLines:
            return Fail("align", "no line to align (every line is empty or has a segment); nothing written",
                        1);
        case TAlignStatus::NoVoice:
            return Fail("align",
                        "no speech synthesizer voice for language '" + result.Voice + "'; nothing written",
                        1);
        case TAlignStatus::Cancelled:
            return Fail("align", "cancelled; nothing written", 1);
        case TAlignStatus::Failed:
            return Fail("align", result.Error + "; nothing written", 1);
    }
    return 0;
}

void PrintOutcome(const TAlignResult& result,
                  const TAlignOutcome& outcome,
                  const QString& warning,
                  const QString& outName,
                  qint64 elapsedMs) {
    std::printf("%s\n", Printable(AlignSummary(outcome)).c_str());
    std::printf("voice %s, %.1f s; segment table written to %s\n", result.Voice.c_str(),
                double(elapsedMs) / 1000.0, Printable(outName).c_str());
    if (!warning.isEmpty()) std::printf("%s\n", Printable(warning).c_str());
    for (int line : outcome.LowConfidence) {
        std::printf("line %d: confidence %.2f, check it\n", line,
                    double(result.Lines[size_t(line)].Confidence));
    }
    for (int line : outcome.NotFound) std::printf("%s\n", Printable(NotFoundLine(line)).c_str());
}

int RunAlign(const TArgs& args) {
    TAlignArgs a;
    if (const std::optional<int> end = ParseArgs(args, a)) return *end;
    const QString textName = PathFromArg(a.text);
    TProjectText text;
    std::string error;
    if (!LoadProjectText(textName, text, error)) return Fail("align", error, 2);
    const QString posName = CompanionName(textName, QStringLiteral("pos"));
    const QString outName = a.output.empty() ? posName : PathFromArg(a.output);
    const QString recordingName = CompanionName(textName, QStringLiteral("mp3"));
    if (!LoadSegmentTable(posName, error)) return Fail("align", error + "; nothing written", 2);
    // Refused before the alignment runs: writing over the project's other files would destroy
    // them, and an output that cannot be written would throw the work away.
    const TProjectFile target = ProjectFileNamed(outName, textName);
    if (target != TProjectFile::None && target != TProjectFile::SegmentTable) {
        return Fail(
            "align",
            "refusing to write over the project's own file " + Printable(outName) + "; nothing written", 2);
    }
    if (const std::string refusal = OutputRefusal(outName); !refusal.empty())
        return Fail("align", refusal + "; nothing written", 1);
    // The project's own table is written only where no window has the project open; that is
    // looked at now, so that a refusal costs no alignment, and again as the table is written.
    const bool projectTable = target == TProjectFile::SegmentTable;
    if (projectTable && !a.force) {
        TProjectLock probe;
        if (const int code = TakeProjectLock("align", textName, false, probe); code != 0) return code;
    }

    TSamplesOwner owner;
    int32_t sampleCount = 0;
    if (const int code = DecodeRecording(recordingName, owner, &sampleCount); code != 0) return code;
    const int16_t* samples = owner.get();

    TAlignRequest request =
        MakeProjectRequest(text.lines, ItemTable, samples, sampleCount, a.selection, a.language);
    TPercentLine percent("aligning");
    QElapsedTimer timer;
    timer.start();
    const TAlignResult result = AlignLines(request, [&](int done, int total) { percent.Show(done, total); });
    percent.End();
    if (const int code = StatusFailure(result, recordingName); code != 0) return code;
    const QString warning = NotFoundWarning(result);
    if (!warning.isEmpty() && !a.force) {
        return Fail("align",
                    Printable(warning) +
                        " Is it the right recording? (--force writes the lines found); nothing written",
                    1);
    }
    TProjectLock lock;
    if (projectTable) {
        if (const int code = TakeProjectLock("align", textName, a.force, lock); code != 0) return code;
    }
    const TAlignOutcome outcome = ApplyAlignment(result, ItemTable);
    if (!WritePosFile(outName)) return Fail("align", "cannot write " + Printable(outName), 1);

    PrintOutcome(result, outcome, warning, outName, timer.elapsed());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

extern const TCommand AlignCommand;
const TCommand AlignCommand = {"align", "find the lines' segments in the recording automatically", RunAlign};
