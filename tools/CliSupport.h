#pragma once
// Helpers shared by the project subcommands of sorvelle-cli: argument checks, the project's text
// as the editor's lines, and the segment table read into ItemTable by the editor's own code.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "NativeNames.h"
#include "ProjectLock.h"
#include "TextEncoding.h"
#include "Timeline.h"
#include "TimelineUnits.h"

bool IsHelpOption(const std::string& arg);
// An argument that names an option rather than a file ("-" alone is not one).
bool IsOption(const std::string& arg);

// Prints "sorvelle-cli COMMAND: MESSAGE (USAGE)" on stderr and returns the usage exit code 2.
int UsageError(const char* command, const std::string& message, const char* usage);
// Prints "sorvelle-cli COMMAND: MESSAGE" on stderr and returns code.
int Fail(const char* command, const std::string& message, int code);

// An option of a command. Take gets the name as written and its value (null for an option that
// takes none, and when the value is missing) and returns "" when it took them, otherwise the
// message of a usage error.
struct TCliOption {
    std::vector<std::string> Names;  // a name ending in '=' holds its value: --output=FILE
    bool TakesValue = false;         // the next argument is the value, whatever it looks like
    std::function<std::string(const std::string& name, const std::string* value)> Take;
};

// --language L, as align, words and export take it: the synthesizer's language or voice.
TCliOption LanguageOption(std::string& language);
// --lines A-B (ParseLineRange), as align and words take it.
TCliOption LineRangeOption(int& first, int& last);
// -o FILE or --output FILE, as align and words take it.
TCliOption OutputFileOption(std::string& output);
// A Positional that takes the one PROJECT.txt and refuses a second argument.
std::function<std::string(const std::string&)> OneProjectText(std::string& text);

// What a command accepts. Any other argument starting with '-' (but "-" alone) is an unknown
// option.
struct TCliSyntax {
    const char* Command = "";
    const char* Usage = "";
    void (*Help)() = nullptr;
    // True: -h or --help anywhere, an option's value included, shows the help before anything
    // else is read. False: the arguments are read in order, and one before it may be refused.
    bool HelpFirst = false;
    std::vector<TCliOption> Options{};
    // Takes an argument that is not an option; "" or the message of a usage error.
    std::function<std::string(const std::string& arg)> Positional{};
};

// A Positional that keeps every such argument, in order.
std::function<std::string(const std::string& arg)> CollectArgs(std::vector<std::string>& into);

// Reads a command's arguments in order. An exit code when the command ends here: 0 after the
// help was shown, 2 after a usage error was reported; none when it goes on.
std::optional<int> ReadCommandArgs(const std::vector<std::string>& args, const TCliSyntax& syntax);

// A file name given on the command line, every byte kept (NativeNames.h).
QString PathFromArg(const std::string& arg);
// A file name as the bytes the system holds, for messages and reports.
std::string Printable(const QString& name);

// True when name is a file; false with "no such file: NAME", "is a folder: NAME" or
// "not a file: NAME".
bool IsInputFile(const QString& name, std::string& error);

// The lines of a text as the editor's text pane holds them: split at CR LF; a break at the very
// end starts no further line, and an empty text has no line.
QStringList SplitLines(const QString& crlfText);

struct TProjectText {
    QString name;
    QStringList lines;
    TTextEncoding encoding = TTextEncoding::Utf8;
};

// Loads the project's text; false with a message when the file is missing or unreadable.
bool LoadProjectText(const QString& path, TProjectText& text, std::string& error);

// Puts the editor state back to a fresh start, then reads the segment table named posName into
// ItemTable when it exists, with the editor's reader. False with a message when the file exists
// but cannot be opened: reading nothing would pass off an unreadable table as an empty one.
bool LoadSegmentTable(const QString& posName, std::string& error);

// How far a long task is, as "LABEL:  42%" on stderr, each new percentage written over the last;
// only on a terminal. End wipes the line.
class TPercentLine {
  public:
    explicit TPercentLine(std::string label);
    void Show(int done, int total);
    void End();

  private:
    std::string label_;
    bool terminal_ = false;
    int shown_ = -1;
};

// LoadProjectText, then LoadSegmentTable of the table named after the text; false with the message
// of the first that fails.
bool LoadProject(const QString& textName, TProjectText& text, std::string& error);

// The length of a project's recording on the timeline, as the editor's decoding lays it out.
// TooLong: more positions than the 32-bit timeline holds (the editor runs out of memory on it).
struct TRecordingLength {
    enum class TState { Missing, Unreadable, NoStream, TooLong, Measured };
    TState State = TState::Missing;
    int32_t FrameCount = 0;
    float FrameDuration = 0.0f;
    int64_t Positions = 0;  // fits int32 when State is Measured
};
TRecordingLength MeasureRecording(const QString& mp3Name);

// A segment that reaches past the end of a recording of that many positions; with no recording
// (0 positions) nothing is outside.
inline bool OutsideRecording(int32_t start, int32_t finish, int32_t positions) {
    return positions > 0 && (start > positions || finish > positions);
}

// "A-B" (0 <= A <= B <= 499) or "A" alone (B = A): 0-based line numbers, inclusive.
bool ParseLineRange(const std::string& arg, int& first, int& last);
inline const char* const LineRangeError = "--lines needs A-B with 0 <= A <= B <= 499";

// hh:mm:ss plus the milliseconds after separator, for a position of 0 or more.
QByteArray ClockTime(int32_t position, char separator);
// Seconds with six decimals.
QByteArray SecondsText(int32_t position);
// Text in a WebVTT cue: &, < and > as character references, UTF-8.
QByteArray VttText(QString text);
// An Audacity label row: start and end as SecondsText, the text with tabs made spaces.
QByteArray AudacityLabel(int32_t start, int32_t finish, QString text);

// Writes bytes to output, or to standard output when output is empty (main checks that once the
// command has ended). A file is written whole or not at all, and a device or a pipe is not
// replaced by a file. 0, or 1 after "cannot write OUTPUT" was printed for command.
int WriteOutput(const char* command, const QByteArray& bytes, const QString& output);

// Numbers as a short list of runs: "3", "3, 7", "0-4, 9".
std::string RunList(const std::vector<int>& ascending);

// The file of the project that `output` names, if any (the same file, whatever the path).
enum class TProjectFile { None, Text, SecondText, Recording, SegmentTable, Archive };
TProjectFile ProjectFileNamed(const QString& output, const QString& textName);

// 0 when the file `outName` (given as `output`) may take a command's output, otherwise the exit
// code after the reason was printed: 2 for one of the project's own files (writing over it would
// destroy it), 1 for a folder.
int CheckOutputFile(const char* command,
                    const QString& outName,
                    const QString& textName,
                    const std::string& output);

// An output file that cannot be written, found before any work is done: "cannot write NAME:
// REASON" (a folder, a FIFO, a loop of links, no permission); empty when it may be written.
std::string OutputRefusal(const QString& output);

// The editor keeps a lock on every project open in a window. Before a command writes the
// project's segment table it takes that lock, and holds it in `lock` while it writes: 0 then.
// When a window holds it, the command refuses with a message and exit status 1, or with force
// goes on with a warning (the window asks before its next Save writes over the table). Where no
// lock can be taken (no recovery folder: no window ever opened a project) the command goes on.
int TakeProjectLock(const char* command, const QString& textName, bool force, TProjectLock& lock);
