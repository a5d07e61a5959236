// sorvelle-cli publish FORMAT PROJECT.txt -o OUTPUT: the project as read-along material, an EPUB 3
// book with Media Overlays or an offline web page, made by the editor's own publishing code.

#include <cstdio>
#include <optional>
#include <string>

#include "CliSupport.h"
#include "Commands.h"
#include "EditorState.h"
#include "Markup.h"
#include "ProjectFiles.h"
#include "Publish.h"
#include "TextFile.h"

namespace {

const char* const PublishUsage =
    "usage: sorvelle-cli publish epub|html PROJECT.txt -o OUTPUT [--title T] [--author A] [--language L]\n"
    "       [--translation] [--translation-language L] [--words]";

void PrintPublishHelp() {
    std::printf(
        "%s\n\n"
        "Publishes PROJECT.txt with its recording, segments, pictures and second text as read-along\n"
        "material:\n"
        "  epub   an EPUB 3 book (OUTPUT, a file) with Media Overlays: reading systems highlight the\n"
        "         line being read aloud and play a line that is tapped\n"
        "  html   an offline web page (OUTPUT, a folder: index.html, style.css, script.js, the\n"
        "         recording and the pictures) that works from file:// in any current browser\n\n"
        "Every line with text is an element of its own; a line whose record has Flag 1 and a\n"
        "segment plays that part of the recording. A new section begins at every empty line and\n"
        "after 100 lines. A line's pictures follow it; in a book those larger than 1600 pixels\n"
        "are scaled down. Lines from 500 on have no record and are text only. OUTPUT is written\n"
        "under a temporary name and renamed when complete: a failure leaves nothing behind. A\n"
        "book replaces a file of that name; a web page goes into a new or empty folder or over a\n"
        "web page published before.\n\n"
        "options:\n"
        "  -o OUTPUT, --output OUTPUT   where to write (required)\n"
        "  --title T                    the title; by default the first line with text\n"
        "  --author A                   the author\n"
        "  --language L                 the text's language (en, ru, en-GB, ...); by default ru\n"
        "                               when the text holds Cyrillic letters, otherwise en\n"
        "  --translation                the second text's line of the same number under each line\n"
        "  --translation-language L     its language; by default chosen like --language\n"
        "  --words                      highlight each word being spoken too, and play a word that\n"
        "                               is clicked: the words are timed as the editor times them\n"
        "                               (the speech synthesizer speaks every line with sound), which\n"
        "                               takes far longer; a line whose words cannot be followed is\n"
        "                               highlighted as a whole\n"
        "  -h, --help                   show this help\n\n"
        "Exit status: 0 when OUTPUT was written (warnings name what was left out); 1 when it could\n"
        "not be written; 2 on a usage error or when PROJECT.txt or its segment table cannot be read.\n",
        PublishUsage);
}

struct TPublishArgs {
    std::string format;
    std::string text;
    std::string output;
    TPublishOptions options;
};

// None when parsed; otherwise the exit code: 0 after the help, 2 after a usage error.
std::optional<int> ParsePublishArgs(const TArgs& args, TPublishArgs& out) {
    std::vector<std::string> positional;
    auto text = [](QString& into) {
        return [&into](const std::string& name, const std::string* value) {
            if (!value || value->empty()) return name + " needs a value";
            into = QString::fromStdString(*value);
            return std::string();
        };
    };
    const TCliSyntax syntax{.Command = "publish",
                            .Usage = PublishUsage,
                            .Help = PrintPublishHelp,
                            .Options = {{{"-o", "--output", "--output="},
                                         true,
                                         [&](const std::string& name, const std::string* value) {
                                             if (!value || value->empty()) return name + " needs a name";
                                             out.output = *value;
                                             return std::string();
                                         }},
                                        {{"--title", "--title="}, true, text(out.options.Title)},
                                        {{"--author", "--author="}, true, text(out.options.Author)},
                                        {{"--language", "--language="}, true, text(out.options.Language)},
                                        {{"--translation-language", "--translation-language="},
                                         true,
                                         text(out.options.TranslationLanguage)},
                                        {{"--words"},
                                         false,
                                         [&](const std::string&, const std::string*) {
                                             out.options.WithWords = true;
                                             return std::string();
                                         }},
                                        {{"--translation"},
                                         false,
                                         [&](const std::string&, const std::string*) {
                                             out.options.WithTranslation = true;
                                             return std::string();
                                         }}},
                            .Positional = [&](const std::string& a) {
                                positional.push_back(a);
                                return std::string();
                            }};
    if (const std::optional<int> end = ReadCommandArgs(args, syntax)) return end;
    if (positional.empty()) return UsageError("publish", "missing FORMAT (epub or html)", PublishUsage);
    out.format = positional[0];
    if (out.format != "epub" && out.format != "html")
        return UsageError("publish", "unknown format '" + out.format + "' (epub or html)", PublishUsage);
    if (positional.size() < 2) return UsageError("publish", "missing PROJECT.txt", PublishUsage);
    if (positional.size() > 2)
        return UsageError("publish", "unexpected argument '" + positional[2] + "'", PublishUsage);
    out.text = positional[1];
    if (out.output.empty()) return UsageError("publish", "missing -o OUTPUT", PublishUsage);
    for (const QString& tag : {out.options.Language, out.options.TranslationLanguage}) {
        if (!tag.isEmpty() && !IsLanguageTag(tag))
            return UsageError("publish", "not a language tag: '" + tag.toStdString() + "'", PublishUsage);
    }
    out.options.Format = out.format == "epub" ? TPublishFormat::Epub : TPublishFormat::WebPage;
    return std::nullopt;
}

int RunPublish(const TArgs& args) {
    TPublishArgs a;
    if (const std::optional<int> end = ParsePublishArgs(args, a)) return *end;
    const QString textName = PathFromArg(a.text);
    TProjectText text;
    std::string error;
    if (!LoadProject(textName, text, error)) return Fail("publish", error, 2);

    TPublishSource source;
    source.TextName = textName;
    source.Lines = text.lines;
    source.Records.assign(ItemTable, ItemTable + ItemTableSize);
    const QString txr = AccessPath(CompanionName(textName, QStringLiteral("txr")));
    if (a.options.WithTranslation && FileExists(txr)) {
        try {
            source.Translation = SplitLines(LoadTextFile(txr).text);
        } catch (...) {
            return Fail("publish", "cannot read " + Printable(CompanionName(textName, QStringLiteral("txr"))),
                        2);
        }
    }
    source.RecordingPath = AccessPath(CompanionName(textName, QStringLiteral("mp3")));
    source.ArchivePath = AccessPath(CompanionName(textName, QStringLiteral("ims")));
    for (const char* ext : {"txt", "txr", "mp3", "pos", "ims"}) {
        const QString own =
            ext == std::string("txt") ? textName : CompanionName(textName, QString::fromLatin1(ext));
        if (SameFile(own, PathFromArg(a.output)))
            return Fail("publish", "refusing to write over the project's own file " + a.output, 2);
    }
    a.options.Output = QByteArray::fromStdString(a.output);

    const TPublishResult result = Publish(source, a.options);
    for (const QString& warning : result.Warnings)
        std::fprintf(stderr, "sorvelle-cli publish: warning: %s\n", warning.toLocal8Bit().constData());
    if (result.Status != TPublishStatus::Done) return Fail("publish", result.Error.toStdString(), 1);
    std::printf("%s: %d lines (%d with sound", a.output.c_str(), result.Lines, result.Clips);
    if (a.options.WithWords) std::printf(", %d with timed words", result.TimedLines);
    std::printf(") in %d sections, %d pictures (%d scaled)\n", result.Sections, result.Pictures,
                result.ScaledPictures);
    return 0;
}

}  // namespace

extern const TCommand PublishCommand;
const TCommand PublishCommand = {
    "publish", "publish a project as an EPUB 3 book with audio or an offline web page", RunPublish};
