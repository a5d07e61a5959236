#pragma once
// JPEG encoding through libjpeg's compressor. Safe to call from any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

// The picture as a baseline JPEG of that quality (1 .. 100); empty, with libjpeg's message in
// error, when it cannot be encoded.
QByteArray EncodeJpeg(const QImage& image, int quality, QString* error);
