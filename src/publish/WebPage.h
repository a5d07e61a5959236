#pragma once
// The offline web page of a read-along publication: index.html with the text, one stylesheet,
// one small script (web/), the recording and the pictures beside them. No framework, nothing
// fetched from the network: it works from file://.

#include <QByteArray>
#include <QString>

#include "ReadAlong.h"

inline constexpr const char* WebRecordingName = "recording.mp3";
inline constexpr const char* WebPictureFolder = "pictures";

// index.html: every line an element with its line's id; a line with a clip carries it in
// data-begin and data-end (seconds), a line with pictures their files in data-pictures.
QByteArray WebPageIndex(const TReadAlong& book);
QByteArray WebPageScript();
QByteArray WebPageStylesheet();
