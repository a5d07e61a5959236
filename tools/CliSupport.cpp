#include "CliSupport.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <memory>

#include "EditorState.h"
#include "FileError.h"
#include "NativeNames.h"
#include "NumberRuns.h"
#include "ProjectFiles.h"
#include "RecoverySnapshot.h"
#include "SafeSave.h"
#include "TMyPlayer0802.h"

bool IsHelpOption(const std::string& arg) { return arg == "--help" || arg == "-h"; }

bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

int UsageError(const char* command, const std::string& message, const char* usage) {
    std::fprintf(stderr, "sorvelle-cli %s: %s (%s)\n", command, message.c_str(), usage);
    return 2;
}

int Fail(const char* command, const std::string& message, int code) {
    std::fprintf(stderr, "sorvelle-cli %s: %s\n", command, message.c_str());
    return code;
}

namespace {

// The option `arg` names, and where its value starts in it (0: the value, if any, follows).
const TCliOption* FindOption(const TCliSyntax& syntax, const std::string& arg, size_t& valueAt) {
    for (const TCliOption& option : syntax.Options) {
        for (const std::string& name : option.Names) {
            const bool joined = !name.empty() && name.back() == '=';
            if (joined ? arg.rfind(name, 0) == 0 : arg == name) {
                valueAt = joined ? name.size() : 0;
                return &option;
            }
        }
    }
    return nullptr;
}

}  // namespace

std::function<std::string(const std::string& arg)> CollectArgs(std::vector<std::string>& into) {
    return [&into](const std::string& arg) {
        into.push_back(arg);
        return std::string();
    };
}

std::optional<int> ReadCommandArgs(const std::vector<std::string>& args, const TCliSyntax& syntax) {
    auto help = [&]() -> std::optional<int> {
        syntax.Help();
        return 0;
    };
    if (syntax.HelpFirst) {
        for (const std::string& a : args) {
            if (IsHelpOption(a)) return help();
        }
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (IsHelpOption(a)) return help();
        std::string error;
        size_t valueAt = 0;
        if (const TCliOption* option = FindOption(syntax, a, valueAt)) {
            if (valueAt > 0) {
                const std::string value = a.substr(valueAt);
                error = option->Take(a.substr(0, valueAt), &value);
            } else if (option->TakesValue) {
                error = option->Take(a, i + 1 < args.size() ? &args[++i] : nullptr);
            } else {
                error = option->Take(a, nullptr);
            }
        } else if (IsOption(a)) {
            error = "unknown option '" + a + "'";
        } else {
            error = syntax.Positional(a);
        }
        if (!error.empty()) return UsageError(syntax.Command, error, syntax.Usage);
    }
    return std::nullopt;
}

QString PathFromArg(const std::string& arg) { return NameFromNative(QByteArray::fromStdString(arg)); }

std::string Printable(const QString& name) { return NativeFromName(name).toStdString(); }

bool IsInputFile(const QString& name, std::string& error) {
    switch (KindOf(name)) {
        case TFileKind::File:
            return true;
        case TFileKind::Missing:
            error = "no such file: " + Printable(name);
            return false;
        case TFileKind::Folder:
            error = "is a folder: " + Printable(name);
            return false;
        case TFileKind::Other:
            break;
    }
    error = "not a file: " + Printable(name);
    return false;
}

QStringList SplitLines(const QString& crlfText) {
    if (crlfText.isEmpty()) return {};
    QStringList lines = crlfText.split(QStringLiteral("\r\n"));
    if (crlfText.endsWith(QStringLiteral("\r\n"))) lines.removeLast();
    return lines;
}

bool LoadProjectText(const QString& path, TProjectText& text, std::string& error) {
    if (!IsInputFile(path, error)) return false;
    try {
        const TLoadedText loaded = LoadTextFile(AccessPath(path));
        text.name = path;
        text.lines = SplitLines(loaded.text);
        text.encoding = loaded.encoding;
        return true;
    } catch (const EFileError&) {
        // Its message names the path Qt was given, which may be a descriptor's.
        error = "cannot read " + Printable(path);
        return false;
    }
}

bool LoadSegmentTable(const QString& posName, std::string& error) {
    ResetEditorState();
    const QString path = AccessPath(posName);
    if (!FileExists(path)) return true;
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        error = "cannot read " + Printable(posName);
        return false;
    }
    probe.close();
    ReadPosFile(path);
    return true;
}

TPercentLine::TPercentLine(std::string label)
    : label_(std::move(label)), terminal_(isatty(STDERR_FILENO) == 1) {}

void TPercentLine::Show(int done, int total) {
    const int percent = total > 0 ? done * 100 / total : 0;
    if (!terminal_ || percent == shown_) return;
    shown_ = percent;
    std::fprintf(stderr, "\r%s: %3d%%", label_.c_str(), percent);
    std::fflush(stderr);
}

void TPercentLine::End() {
    // As wide as "LABEL: 100%", and one more.
    if (terminal_ && shown_ >= 0) std::fprintf(stderr, "\r%s\r", std::string(label_.size() + 7, ' ').c_str());
}

bool LoadProject(const QString& textName, TProjectText& text, std::string& error) {
    return LoadProjectText(textName, text, error) &&
           LoadSegmentTable(CompanionName(textName, QStringLiteral("pos")), error);
}

TRecordingLength MeasureRecording(const QString& mp3Name) {
    TRecordingLength length;
    const QString path = AccessPath(mp3Name);
    if (!FileExists(path)) return length;
    // About 9 MiB of fixed buffers: too large for the stack.
    auto player = std::make_unique<TMyPlayer0802>();
    player->FileName = path;
    if (!player->Open()) {
        length.State =
            player->ReadFailed() ? TRecordingLength::TState::Unreadable : TRecordingLength::TState::NoStream;
        return length;
    }
    // The editor's own measurement of the timeline.
    length.FrameCount = player->FrameCount;
    length.Positions = player->MeasureTimeline();
    length.FrameDuration = player->FrameDuration;
    length.State = length.Positions > std::numeric_limits<int32_t>::max()
                       ? TRecordingLength::TState::TooLong
                       : TRecordingLength::TState::Measured;
    return length;
}

std::string RunList(const std::vector<int>& ascending) { return NumberRuns(ascending).toStdString(); }

QByteArray ClockTime(int32_t position, char separator) {
    const int64_t ms = PositionsToMilliseconds(position);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 "%c%03" PRId64,
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, separator, ms % 1000);
    return QByteArray(buffer);
}

QByteArray SecondsText(int32_t position) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", PositionsToSeconds(position));
    return QByteArray(buffer);
}

QByteArray VttText(QString text) {
    text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    return text.toUtf8();
}

QByteArray AudacityLabel(int32_t start, int32_t finish, QString text) {
    text.replace(u'\t', u' ');
    return SecondsText(start) + '\t' + SecondsText(finish) + '\t' + text.toUtf8() + '\n';
}

bool ParseLineRange(const std::string& arg, int& first, int& last) {
    const size_t dash = arg.find('-');
    auto number = [](const std::string& t, int& out) {
        if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::stoi(t);
        return true;
    };
    if (dash == std::string::npos) {
        if (!number(arg, first)) return false;
        last = first;
    } else if (!number(arg.substr(0, dash), first) || !number(arg.substr(dash + 1), last)) {
        return false;
    }
    return first <= last && last < ItemTableSize;
}

int WriteOutput(const char* command, const QByteArray& bytes, const QString& output) {
    if (output.isEmpty()) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return 0;
    }
    // Written whole or not at all; a device or a pipe is not replaced by a file.
    const bool written =
        WriteNamedFile(output, [&bytes](const QString& path) { return SaveFileSafely(path, bytes); });
    return written ? 0 : Fail(command, "cannot write " + Printable(output), 1);
}

TProjectFile ProjectFileNamed(const QString& output, const QString& textName) {
    if (SameFile(output, textName)) return TProjectFile::Text;
    const std::pair<const char*, TProjectFile> companions[] = {{"txr", TProjectFile::SecondText},
                                                               {"mp3", TProjectFile::Recording},
                                                               {"pos", TProjectFile::SegmentTable},
                                                               {"ims", TProjectFile::Archive}};
    for (const auto& [ext, file] : companions) {
        if (SameFile(output, CompanionName(textName, QString::fromLatin1(ext)))) return file;
    }
    return TProjectFile::None;
}

int CheckOutputFile(const char* command,
                    const QString& outName,
                    const QString& textName,
                    const std::string& output) {
    if (ProjectFileNamed(outName, textName) != TProjectFile::None)
        return Fail(command, "refusing to write over the project's own file " + output, 2);
    if (KindOf(outName) == TFileKind::Folder) return Fail(command, "is a folder: " + output, 1);
    return 0;
}

std::string OutputRefusal(const QString& output) {
    const QString reason = SaveRefusal(AccessPath(output));
    return reason.isEmpty() ? std::string()
                            : "cannot write " + Printable(output) + ": " + reason.toStdString();
}

int TakeProjectLock(const char* command, const QString& textName, bool force, TProjectLock& lock) {
    // Without the folder no window has ever locked a project of this user.
    const QString folder = UserRecoveryFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return 0;
    if (lock.Acquire(ProjectLockPath(folder, AccessPath(textName))) != TLockResult::Busy) return 0;
    const std::string name = Printable(textName);
    if (!force) {
        return Fail(command,
                    name +
                        " is open in a Sorvelle window: save and close it there, or give --force to write "
                        "anyway; nothing written",
                    1);
    }
    std::fprintf(stderr,
                 "sorvelle-cli %s: warning: %s is open in a Sorvelle window; writing anyway (--force): the "
                 "window asks before its next Save writes over it\n",
                 command, name.c_str());
    return 0;
}

TCliOption LanguageOption(std::string& language) {
    return {{"--language"}, true, [&language](const std::string&, const std::string* value) {
                if (!value || value->empty()) return std::string("--language needs a language");
                language = *value;
                return std::string();
            }};
}

TCliOption LineRangeOption(int& first, int& last) {
    return {{"--lines"}, true, [&first, &last](const std::string&, const std::string* value) {
                if (!value || !ParseLineRange(*value, first, last)) return std::string(LineRangeError);
                return std::string();
            }};
}

TCliOption OutputFileOption(std::string& output) {
    return {{"-o", "--output"}, true, [&output](const std::string& name, const std::string* value) {
                if (!value || value->empty()) return name + " needs a file name";
                output = *value;
                return std::string();
            }};
}

std::function<std::string(const std::string&)> OneProjectText(std::string& text) {
    return [&text](const std::string& a) {
        if (!text.empty()) return "unexpected argument '" + a + "'";
        text = a;
        return std::string();
    };
}
