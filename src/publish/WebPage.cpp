#include "WebPage.h"

#include <QFile>

#include "Markup.h"
#include "OutputPlace.h"

namespace {

QByteArray Asset(const char* name) {
    QFile file(QStringLiteral(":/publish/web/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QByteArray WebPageScript() { return Asset("script.js"); }
QByteArray WebPageStylesheet() { return Asset("style.css"); }

QByteArray WebPageIndex(const TReadAlong& book) {
    bool translations = false;
    bool words = false;
    for (const TReadAlongSection& section : book.Sections) {
        for (const TReadAlongLine& line : section.Lines) {
            translations = translations || !line.Translation.isEmpty();
            words = words || !line.Words.empty();
        }
    }
    QString out = QStringLiteral(
                      "<!DOCTYPE html>\n<html lang=\"%1\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n")
                      .arg(EscapeMarkup(book.Language));
    out += QLatin1String(WebPageGeneratorMark) + QLatin1Char('\n');
    out += QStringLiteral(
               "<title>%1</title>\n<link rel=\"icon\" href=\"data:,\">\n"
               "<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n<header>\n<h1>%1</h1>\n")
               .arg(EscapeMarkup(book.Title));
    if (!book.Author.isEmpty())
        out += QStringLiteral("<p class=\"author\">%1</p>\n").arg(EscapeMarkup(book.Author));
    out += QStringLiteral("<div class=\"controls\">\n");
    if (book.HasClips()) out += QStringLiteral("<button type=\"button\" id=\"play\">Play</button>\n");
    if (translations) {
        out += QStringLiteral(
            "<label><input type=\"checkbox\" id=\"translation\" checked> Translation</label>\n");
    }
    if (book.HasClips()) {
        out +=
            QStringLiteral(
                "<span class=\"keys\">%1 Space: play or pause; "
                "\u2190 \u2192: previous or next line; R: repeat the line.</span>\n")
                .arg(words ? QStringLiteral("Click a word to hear it, beside a line's text to hear the line.")
                           : QStringLiteral("Click a line to hear it."));
    }
    out += QStringLiteral("</div>\n</header>\n<main>\n<div id=\"text\">\n");
    bool open = false;
    for (const TReadAlongSection& section : book.Sections) {
        if (!open || section.AfterEmptyLine) {
            if (open) out += QStringLiteral("</div>\n");
            out += QStringLiteral("<div class=\"paragraph\">\n");
            open = true;
        }
        for (const TReadAlongLine& line : section.Lines) {
            out += QStringLiteral("<p class=\"line\" id=\"%1\"").arg(LineId(line.Number));
            if (line.HasClip) {
                out += QStringLiteral(" data-begin=\"%1\" data-end=\"%2\"")
                           .arg(SecondsText(line.BeginMs), SecondsText(line.EndMs));
            }
            if (!line.Pictures.empty()) {
                QStringList files;
                for (int32_t p : line.Pictures)
                    files << QLatin1String(WebPictureFolder) + QLatin1Char('/') + PictureFileName(p);
                out += QStringLiteral(" data-pictures=\"%1\"").arg(files.join(QLatin1Char(' ')));
            }
            out += QStringLiteral(">%1</p>\n").arg(LineContentMarkup(line, true));
            if (!line.Translation.isEmpty()) {
                out += QStringLiteral("<p class=\"translation\" lang=\"%1\">%2</p>\n")
                           .arg(EscapeMarkup(book.TranslationLanguage), EscapeMarkup(line.Translation));
            }
        }
    }
    if (open) out += QStringLiteral("</div>\n");
    out += QStringLiteral("</div>\n<aside id=\"pictures\" class=\"empty\"></aside>\n</main>\n");
    if (book.HasClips()) {
        out += QStringLiteral("<audio id=\"recording\" src=\"%1\" preload=\"auto\"></audio>\n")
                   .arg(QLatin1String(WebRecordingName));
    } else {
        out += QStringLiteral("<audio id=\"recording\"></audio>\n");
    }
    out += QStringLiteral("<script src=\"script.js\"></script>\n</body>\n</html>\n");
    return out.toUtf8();
}
