#pragma once
// What a read-along publication is made from: a project as the editor holds it, and the choices
// of the one who publishes it. Plain data; the editor and sorvelle-cli fill it in, each from
// where the project lives for it (the window, or the files).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "EditorState.h"

struct TPublishSource {
    QString TextName;         // the project's text file: the book's identifier is made from it
    QStringList Lines;        // line i of the text, without its break
    QStringList Translation;  // line i of the second text; may be shorter or empty
    // Record i belongs to line i (ItemTable); lines without one have no segment and no picture.
    std::vector<TItemRec> Records;
    QString RecordingPath;  // the MP3; empty or unreadable: the publication has no sound
    QString ArchivePath;    // the picture archive; empty or unreadable: no pictures
};

enum class TPublishFormat { Epub, WebPage };

struct TPublishOptions {
    TPublishFormat Format = TPublishFormat::Epub;
    // The book (a file) or the web page (a folder), as the bytes of its name.
    QByteArray Output;
    QString Title;     // empty: the first line with text
    QString Author;    // empty: none
    QString Language;  // empty: as the aligner chooses it from the text
    bool WithTranslation = false;
    QString TranslationLanguage;  // empty: as the aligner would choose it from the second text
    // Each word of the lines with sound timed and highlighted too, with the word-timing stage of
    // the editor (the synthesizer speaks every line): far slower than publishing lines.
    bool WithWords = false;
};
