#include "EpubDocuments.h"

#include <QFileInfo>
#include <QUuid>

#include "Markup.h"

namespace {

QString Esc(const QString& text) { return EscapeMarkup(text); }

QString LanguageAttributes(const QString& language) {
    return QStringLiteral(" xml:lang=\"%1\" lang=\"%1\"").arg(Esc(language));
}

QString XhtmlHead(const TReadAlong& book, const QString& title, bool stylesheet) {
    QString out =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"%1>\n"
            "<head>\n<meta charset=\"UTF-8\"/>\n<title>%2</title>\n")
            .arg(LanguageAttributes(book.Language), Esc(title));
    if (stylesheet)
        out += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n");
    return out + QStringLiteral("</head>\n");
}

// A <par> playing [beginMs, endMs) of the recording for the element `id` of content document
// `name`.xhtml.
QString Par(const QString& id, const QString& name, int64_t beginMs, int64_t endMs) {
    return QStringLiteral(
               "<par id=\"par-%1\">\n<text src=\"%2.xhtml#%1\"/>\n"
               "<audio src=\"audio/recording.mp3\" clipBegin=\"%3s\" clipEnd=\"%4s\"/>\n</par>\n")
        .arg(id, name, SecondsText(beginMs), SecondsText(endMs));
}

// A short label for a section in the table of contents: its first line.
QString SectionLabel(const TReadAlongSection& section) {
    QString label = section.Lines.front().Text.simplified();
    if (label.size() > 60) label = label.left(59).trimmed() + QChar(0x2026);
    return label;
}

}  // namespace

QString EpubPictureName(int32_t picture) { return QStringLiteral("EPUB/images/") + PictureFileName(picture); }

QString EpubSectionName(int index) {
    return QStringLiteral("section-%1").arg(index + 1, 3, 10, QLatin1Char('0'));
}

QByteArray ContainerXml() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
        "<rootfiles>\n"
        "<rootfile full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/>\n"
        "</rootfiles>\n"
        "</container>\n");
}

QByteArray PackageDocument(const TReadAlong& book, const TEpubMeta& meta) {
    const bool overlays = book.HasClips();
    QString out = QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
                      "unique-identifier=\"book-id\" xml:lang=\"%1\">\n"
                      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                      "<dc:identifier id=\"book-id\">%2</dc:identifier>\n"
                      "<dc:title>%3</dc:title>\n")
                      .arg(Esc(book.Language), Esc(meta.Identifier), Esc(book.Title));
    if (!book.Author.isEmpty()) out += QStringLiteral("<dc:creator>%1</dc:creator>\n").arg(Esc(book.Author));
    out += QStringLiteral("<dc:language>%1</dc:language>\n").arg(Esc(book.Language));
    out += QStringLiteral("<meta property=\"dcterms:modified\">%1</meta>\n")
               .arg(meta.Modified.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    if (overlays) {
        for (size_t s = 0; s < book.Sections.size(); ++s) {
            if (!book.Sections[s].HasClips()) continue;
            out += QStringLiteral("<meta property=\"media:duration\" refines=\"#overlay-%1\">%2</meta>\n")
                       .arg(EpubSectionName(int(s)).mid(8), ClockText(book.Sections[s].DurationMs()));
        }
        out +=
            QStringLiteral("<meta property=\"media:duration\">%1</meta>\n").arg(ClockText(book.DurationMs()));
        out += QStringLiteral("<meta property=\"media:active-class\">%1</meta>\n")
                   .arg(QLatin1String(ActiveClass));
    }
    out += QStringLiteral(
        "</metadata>\n<manifest>\n"
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
        "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n");
    for (size_t s = 0; s < book.Sections.size(); ++s) {
        const QString name = EpubSectionName(int(s));
        const QString number = name.mid(8);
        out += QStringLiteral("<item id=\"%1\" href=\"%1.xhtml\" media-type=\"application/xhtml+xml\"")
                   .arg(name);
        if (book.Sections[s].HasClips()) {
            out += QStringLiteral(" media-overlay=\"overlay-%1\"/>\n").arg(number);
            out += QStringLiteral(
                       "<item id=\"overlay-%1\" href=\"%2.smil\" media-type=\"application/smil+xml\"/>\n")
                       .arg(number, name);
        } else {
            out += QStringLiteral("/>\n");
        }
    }
    if (overlays)
        out += QStringLiteral(
            "<item id=\"recording\" href=\"audio/recording.mp3\" media-type=\"audio/mpeg\"/>\n");
    for (int32_t p : book.Pictures) {
        const QString file = PictureFileName(p);
        out += QStringLiteral("<item id=\"%1\" href=\"images/%2\" media-type=\"image/jpeg\"/>\n")
                   .arg(file.chopped(4), file);
    }
    out += QStringLiteral("</manifest>\n<spine>\n");
    for (size_t s = 0; s < book.Sections.size(); ++s)
        out += QStringLiteral("<itemref idref=\"%1\"/>\n").arg(EpubSectionName(int(s)));
    out += QStringLiteral("</spine>\n</package>\n");
    return out.toUtf8();
}

QByteArray NavigationDocument(const TReadAlong& book) {
    QString out = XhtmlHead(book, book.Title, false);
    out += QStringLiteral("<body>\n<nav epub:type=\"toc\" id=\"toc\">\n<h1>%1</h1>\n<ol>\n")
               .arg(Esc(book.Title));
    for (size_t s = 0; s < book.Sections.size(); ++s) {
        out += QStringLiteral("<li><a href=\"%1.xhtml\">%2</a></li>\n")
                   .arg(EpubSectionName(int(s)), Esc(SectionLabel(book.Sections[s])));
    }
    out += QStringLiteral("</ol>\n</nav>\n</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray ContentDocument(const TReadAlong& book, int section) {
    const TReadAlongSection& sec = book.Sections[size_t(section)];
    QString out = XhtmlHead(book, book.Title, true);
    out += QStringLiteral("<body>\n");
    // A title of its own heads the book; one taken from the first line is that line already.
    if (section == 0 && book.Title != sec.Lines.front().Text.trimmed()) {
        out += QStringLiteral("<h1 class=\"title\">%1</h1>\n").arg(Esc(book.Title));
    }
    if (section == 0 && !book.Author.isEmpty())
        out += QStringLiteral("<p class=\"author\">%1</p>\n").arg(Esc(book.Author));
    for (const TReadAlongLine& line : sec.Lines) {
        const QString text = Esc(line.Text);
        out += QStringLiteral("<p class=\"line\" id=\"%1\">%2</p>\n")
                   .arg(LineId(line.Number), LineContentMarkup(line, false));
        if (!line.Translation.isEmpty()) {
            out += QStringLiteral("<p class=\"translation\"%1>%2</p>\n")
                       .arg(LanguageAttributes(book.TranslationLanguage), Esc(line.Translation));
        }
        if (line.Pictures.empty()) continue;
        out += QStringLiteral("<div class=\"pictures\">\n");
        for (int32_t p : line.Pictures)
            out += QStringLiteral("<img src=\"images/%1\" alt=\"%2\"/>\n").arg(PictureFileName(p), text);
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray OverlayDocument(const TReadAlong& book, int section) {
    const QString name = EpubSectionName(section);
    QString out = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<smil xmlns=\"http://www.w3.org/ns/SMIL\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
        "version=\"3.0\">\n<body>\n");
    for (const TReadAlongLine& line : book.Sections[size_t(section)].Lines) {
        if (!line.HasClip) continue;
        const QString id = LineId(line.Number);
        if (line.Words.empty()) {
            out += Par(id, name, line.BeginMs, line.EndMs);
            continue;
        }
        // A <par> per word with sound, their clips end to end over the line's: the reader plays
        // the line's sound whole, pauses included, and each word stays highlighted until the next.
        out += QStringLiteral("<seq id=\"seq-%1\" epub:textref=\"%2.xhtml#%1\">\n").arg(id, name);
        std::vector<int> timed;
        for (size_t k = 0; k < line.Words.size(); ++k) {
            if (line.Words[k].HasClip) timed.push_back(int(k));
        }
        for (size_t n = 0; n < timed.size(); ++n) {
            const int64_t begin = n == 0 ? line.BeginMs : line.Words[size_t(timed[n])].BeginMs;
            const int64_t end = n + 1 == timed.size() ? line.EndMs : line.Words[size_t(timed[n + 1])].BeginMs;
            out += Par(WordId(line.Number, timed[n]), name, begin, end);
        }
        out += QStringLiteral("</seq>\n");
    }
    out += QStringLiteral("</body>\n</smil>\n");
    return out.toUtf8();
}

QByteArray BookStylesheet() {
    return QByteArrayLiteral(
        "body { line-height: 1.5; }\n"
        "h1.title { font-size: 1.4em; margin: 0.5em 0 0.2em; }\n"
        "p.author { font-style: italic; margin: 0 0 1.5em; }\n"
        "p.line { margin: 0.4em 0 0.1em; }\n"
        "p.translation { margin: 0 0 0.4em 1.2em; font-style: italic; color: #555555; }\n"
        "div.pictures { margin: 0.5em 0 1em; text-align: center; }\n"
        "div.pictures img { max-width: 100%; }\n"
        ".-epub-media-overlay-active { background-color: #ffeb80; color: #000000; }\n");
}

std::vector<TEpubDocument> EpubDocuments(const TReadAlong& book, const TEpubMeta& meta) {
    std::vector<TEpubDocument> docs;
    docs.push_back({QStringLiteral("META-INF/container.xml"), ContainerXml()});
    const QString folder = QLatin1String(EpubFolder);
    docs.push_back({folder + QStringLiteral("package.opf"), PackageDocument(book, meta)});
    docs.push_back({folder + QStringLiteral("nav.xhtml"), NavigationDocument(book)});
    docs.push_back({folder + QStringLiteral("style.css"), BookStylesheet()});
    for (size_t s = 0; s < book.Sections.size(); ++s) {
        const QString name = folder + EpubSectionName(int(s));
        docs.push_back({name + QStringLiteral(".xhtml"), ContentDocument(book, int(s))});
        if (book.Sections[s].HasClips())
            docs.push_back({name + QStringLiteral(".smil"), OverlayDocument(book, int(s))});
    }
    return docs;
}

QString BookIdentifier(const QString& textName) {
    // Version 5 (name-based): the same project gives the same identifier on every machine that
    // names it alike.
    static const QUuid ns(QStringLiteral("{7d5d3f0e-2b8a-4f43-9a57-3c1f6f1c0b55}"));
    const QString name = QFileInfo(textName).absoluteFilePath();
    return QStringLiteral("urn:uuid:") +
           QUuid::createUuidV5(ns, name.toUtf8()).toString(QUuid::WithoutBraces);
}
