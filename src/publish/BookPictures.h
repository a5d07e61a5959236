#pragma once
// The pictures of a published book: at most MaxBookPictureSide pixels on the longer side, as
// reading systems lay them out on a page, upright as the camera meant them.

#include <QByteArray>
#include <QSize>
#include <QString>

inline constexpr int MaxBookPictureSide = 1600;
// Quality of a scaled picture: no visible loss at the size a page shows it.
inline constexpr int BookPictureQuality = 85;

struct TBookPicture {
    QByteArray Jpeg;  // empty when the picture cannot be read
    QSize Size;       // of Jpeg, as it is shown (after its orientation)
    bool Scaled = false;
    QString Error;  // why Jpeg is empty
};

// A JPEG no larger than maxSide keeps its bytes (a browser turns it by its Exif orientation);
// a larger one is decoded at the largest libjpeg scale that fits, turned upright by its Exif
// orientation, made to fit maxSide when even 1/8 is larger, and encoded again.
TBookPicture BookPicture(const QByteArray& jpeg, int maxSide = MaxBookPictureSide);

// Exif orientation of a JPEG file (1 .. 8); 1 when it has none or it cannot be read.
int JpegOrientation(const QByteArray& jpeg);
