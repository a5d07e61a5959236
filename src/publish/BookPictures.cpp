#include "BookPictures.h"

#include <QTransform>
#include <algorithm>

#include "JpegDecoder.h"
#include "JpegEncoder.h"

namespace {

uint32_t Read16(const unsigned char* p, bool big) {
    return big ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
}

uint32_t Read32(const unsigned char* p, bool big) {
    return big ? (Read16(p, true) << 16) | Read16(p + 2, true)
               : (Read16(p + 2, false) << 16) | Read16(p, false);
}

// Orientation tag (0x0112) of IFD0 in a TIFF block; 1 when absent or out of bounds.
int TiffOrientation(const unsigned char* tiff, size_t size) {
    if (size < 8) return 1;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
    if (Read16(tiff + 2, big) != 42) return 1;
    const uint32_t ifd = Read32(tiff + 4, big);
    if (ifd > size - 2) return 1;
    const uint32_t entries = Read16(tiff + ifd, big);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = size_t(ifd) + 2 + 12 * size_t(i);
        if (at + 12 > size) break;
        if (Read16(tiff + at, big) != 0x0112) continue;
        // A SHORT, held in the first two bytes of the value field.
        const uint32_t value = Read16(tiff + at + 8, big);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

// The picture as the camera meant it to be seen.
QImage Upright(const QImage& image, int orientation) {
    QTransform turn;
    switch (orientation) {
        case 2:
            return image.mirrored(true, false);
        case 3:
            return image.mirrored(true, true);
        case 4:
            return image.mirrored(false, true);
        case 5:
            return image.transformed(turn.rotate(90)).mirrored(true, false);
        case 6:
            return image.transformed(turn.rotate(90));
        case 7:
            return image.transformed(turn.rotate(270)).mirrored(true, false);
        case 8:
            return image.transformed(turn.rotate(270));
        default:
            return image;
    }
}

}  // namespace

int JpegOrientation(const QByteArray& jpeg) {
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const size_t size = size_t(jpeg.size());
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8) return 1;
    size_t at = 2;
    // Markers up to the start of the scan; Exif sits in an APP1 segment near the start.
    while (at + 4 <= size && b[at] == 0xFF) {
        const unsigned char marker = b[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const size_t length = (size_t{b[at + 2]} << 8) | b[at + 3];
        if (length < 2 || at + 2 + length > size) break;
        const unsigned char* segment = b + at + 4;
        const size_t segmentSize = length - 2;
        if (marker == 0xE1 && segmentSize >= 6 && std::equal(segment, segment + 6, "Exif\0\0"))
            return TiffOrientation(segment + 6, segmentSize - 6);
        at += 2 + length;
    }
    return 1;
}

TBookPicture BookPicture(const QByteArray& jpeg, int maxSide) {
    TBookPicture picture;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const QSize full = ScaledJpegSize(data, size_t(jpeg.size()), QSize());
    if (!full.isValid()) {
        picture.Error = QStringLiteral("damaged or not JPEG data");
        return picture;
    }
    const int orientation = JpegOrientation(jpeg);
    const bool turned = orientation >= 5;
    if (std::max(full.width(), full.height()) <= maxSide) {
        picture.Jpeg = jpeg;
        picture.Size = turned ? full.transposed() : full;
        return picture;
    }
    TJpegResult decoded = DecodeJpegWithin(data, size_t(jpeg.size()), maxSide);
    if (decoded.image.isNull()) {
        picture.Error = decoded.error;
        return picture;
    }
    QImage image = Upright(decoded.image, orientation);
    decoded.image = QImage();
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.Jpeg = EncodeJpeg(image, BookPictureQuality, &picture.Error);
    if (picture.Jpeg.isEmpty()) return picture;
    picture.Size = image.size();
    picture.Scaled = true;
    return picture;
}
