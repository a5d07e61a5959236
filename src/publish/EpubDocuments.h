#pragma once
// The documents of an EPUB 3 book with Media Overlays, as text: the container, the package
// document, the navigation document, the stylesheet, and per section a content document and its
// overlay. Plain data in and out; the zip writer packs them with the recording and the pictures.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

#include "ReadAlong.h"

struct TEpubDocument {
    QString Name;  // path inside the container
    QByteArray Bytes;
};

struct TEpubMeta {
    QString Identifier;  // "urn:uuid:..."
    QDateTime Modified;  // written in UTC to the second
};

// Inside the container: the folder of the publication and the names of the recording, the
// package document and a picture.
inline constexpr const char* EpubFolder = "EPUB/";
inline constexpr const char* EpubRecordingName = "EPUB/audio/recording.mp3";
QString EpubPictureName(int32_t picture);

// "section-001": the content document of section `index` (0-based) is its name + ".xhtml", its
// overlay its name + ".smil".
QString EpubSectionName(int index);

// The class a reading system gives the element being read aloud.
inline constexpr const char* ActiveClass = "-epub-media-overlay-active";

QByteArray ContainerXml();
QByteArray PackageDocument(const TReadAlong& book, const TEpubMeta& meta);
QByteArray NavigationDocument(const TReadAlong& book);
QByteArray ContentDocument(const TReadAlong& book, int section);
// The overlay of a section that has clips: one <par> per line with a clip, or for a line with
// timed words a <seq> of one <par> per word with a clip.
QByteArray OverlayDocument(const TReadAlong& book, int section);
QByteArray BookStylesheet();

// Every document above, in the order they go into the container after the mimetype.
std::vector<TEpubDocument> EpubDocuments(const TReadAlong& book, const TEpubMeta& meta);

// An identifier that stays the same for a project, so that a reading system takes a book
// published again for a new edition of the same book.
QString BookIdentifier(const QString& textName);
