// Pictures of a book: larger ones scaled by libjpeg to fit 1600 pixels and turned upright by
// their Exif orientation, smaller ones kept byte for byte, damaged ones refused.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "BookPictures.h"
#include "JpegDecoder.h"
#include "JpegEncoder.h"
#include "TestSupport.h"

namespace {

// Left half red, right half blue.
QByteArray TwoColourJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    painter.end();
    QString error;
    const QByteArray jpeg = EncodeJpeg(image, 90, &error);
    EXPECT_FALSE(jpeg.isEmpty()) << error.toStdString();
    return jpeg;
}

// The same JPEG with an Exif block (big-endian TIFF) giving that orientation.
QByteArray WithOrientation(const QByteArray& jpeg, uint8_t orientation) {
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                          // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);  // Orientation, SHORT, 1
    tiff += QByteArray(1, '\0') + char(orientation) + QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');  // no next IFD
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xFF);
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

QImage Decoded(const QByteArray& jpeg) {
    return DecodeJpeg(reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()), QSize())
        .image;
}

QByteArray Jpeg(const char* fixture) {
    return ReadAll(FixturePath(QStringLiteral("jpeg/") + QLatin1String(fixture)));
}

bool Reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
bool Bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

}  // namespace

TEST(BookPicturesTest, LargePicturesAreScaledToFitAndKeepTheirLook) {
    const TBookPicture picture = BookPicture(TwoColourJpeg(4000, 2000));
    ASSERT_TRUE(picture.Error.isEmpty()) << picture.Error.toStdString();
    EXPECT_TRUE(picture.Scaled);
    // 3/8 is the largest eighth that fits 1600.
    EXPECT_EQ(picture.Size, QSize(1500, 750));
    const QImage image = Decoded(picture.Jpeg);
    EXPECT_EQ(image.size(), QSize(1500, 750));
    EXPECT_TRUE(Reddish(image.pixel(10, 375)));
    EXPECT_TRUE(Bluish(image.pixel(1490, 375)));
}

TEST(BookPicturesTest, OrientationTurnsThePictureUpright) {
    EXPECT_EQ(JpegOrientation(WithOrientation(TwoColourJpeg(16, 8), 6)), 6);
    // Orientation 6: the camera was turned right; the top of the picture is its left side.
    const TBookPicture turned = BookPicture(WithOrientation(TwoColourJpeg(4000, 2000), 6));
    EXPECT_EQ(turned.Size, QSize(750, 1500));
    const QImage image = Decoded(turned.Jpeg);
    EXPECT_TRUE(Reddish(image.pixel(375, 10)));
    EXPECT_TRUE(Bluish(image.pixel(375, 1490)));
    // Small enough: kept as it is, its orientation left to the browser.
    const QByteArray small = WithOrientation(TwoColourJpeg(1600, 900), 8);
    const TBookPicture kept = BookPicture(small);
    EXPECT_FALSE(kept.Scaled);
    EXPECT_EQ(kept.Jpeg, small);
    EXPECT_EQ(kept.Size, QSize(900, 1600));
}

TEST(BookPicturesTest, DamagedPicturesAndExifAreRefusedSafely) {
    EXPECT_TRUE(BookPicture(Jpeg("not-a-jpeg.jpg")).Jpeg.isEmpty());
    EXPECT_TRUE(BookPicture(Jpeg("cut-header.jpg")).Jpeg.isEmpty());
    EXPECT_FALSE(BookPicture(Jpeg("cut-header.jpg")).Error.isEmpty());
    EXPECT_EQ(BookPicture(Jpeg("cmyk.jpg")).Jpeg, Jpeg("cmyk.jpg"));
    const QByteArray exif = WithOrientation(TwoColourJpeg(16, 8), 3);
    for (int cut = 0; cut < 60; ++cut) EXPECT_LE(JpegOrientation(exif.left(cut)), 8);
    QByteArray wild = exif;
    wild[2 + 2 + 2 + 6 + 4] = char(0x7F);  // the IFD offset points far outside
    EXPECT_EQ(JpegOrientation(wild), 1);
}
