// sorvelle-cli publish: a book that the real validator accepts and a web page, both made of the
// project's own bytes, and failures that leave nothing behind.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QtEndian>

#include "CliTestSupport.h"
#include "EpubCheck.h"
#include "JpegDecoder.h"
#include "JpegEncoder.h"

namespace {

// The entries of a zip file by name, in their order, read with libzip.
struct TZipEntries {
    QStringList names;
    QMap<QString, QByteArray> bytes;
    QMap<QString, int> methods;
};

TZipEntries ReadZip(const QString& path) {
    TZipEntries entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "not a zip file: " << path.toStdString();
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        const QString name = QString::fromUtf8(st.name);
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        EXPECT_EQ(zip_fread(file, data.data(), st.size), zip_int64_t(st.size));
        zip_fclose(file);
        entries.names << name;
        entries.bytes[name] = data;
        entries.methods[name] = st.comp_method;
    }
    zip_close(archive);
    return entries;
}

QByteArray PlainJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(30, 120, 200));
    QPainter(&image).fillRect(0, 0, width / 3, height, Qt::yellow);
    QString error;
    return EncodeJpeg(image, 85, &error);
}

QSize JpegSize(const QByteArray& jpeg) {
    return ScaledJpegSize(reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()),
                          QSize());
}

// Hidden files a publication could leave behind.
QStringList Leftovers(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

class PublishCliTest : public TTestProject {
  protected:
    void SetUp() override {
        TTestProject::SetUp();
        WriteText(Utf8(u8"First line\nSecond & <last>\n\nThird, after a pause\n"));
        WriteAll(Path(QStringLiteral("txr")), Utf8(u8"Первая\nВторая\n\nТретья\n"));
        // 2 s, with a LAME tag: players skip 1152 + 576 + 529 samples at 44.1 kHz before time 0.
        CopyRecording(QStringLiteral("mpeg1-l3-44100-stereo-cbr.mp3"));
        WriteArchive({PlainJpeg(3000, 2000), Jpeg(QStringLiteral("gradient.jpg")),
                      Jpeg(QStringLiteral("not-a-jpeg.jpg"))});
        WritePos({{0, 1, 0, 8000, {0, 1}}, {1, 1, 8000, 16000, {}}, {3, 1, 16000, 21000, {2}}});
    }

    TCliResult Publish(const char* format, const QString& output, const QStringList& extra = {}) {
        return RunCli(QStringList{QStringLiteral("publish"), QString::fromLatin1(format), Text(),
                                  QStringLiteral("-o"), output} +
                      extra);
    }
    QString Out(const QString& name) const { return dir_.filePath(name); }
};

// Seconds on the player's clock of a timeline position, to the millisecond, as text.
QString PlayerSeconds(int32_t position) {
    const double seconds = std::max(0.0, position / 11025.0 - 2257.0 / 44100.0);
    return QString::number(std::llround(seconds * 1000) / 1000.0, 'f', 3);
}

}  // namespace

TEST_F(PublishCliTest, BookAndWebPageAreMadeOfTheProjectsOwnBytes) {
    const TCliResult book =
        Publish("epub", Out(QStringLiteral("p.epub")),
                {QStringLiteral("--translation"), QStringLiteral("--author"), QStringLiteral("Ann")});
    ASSERT_EQ(book.exitCode, 0) << book.err.constData();
    EXPECT_EQ(
        ErrLines(book),
        QStringList{QStringLiteral(
            "sorvelle-cli publish: warning: These pictures are left out, damaged or not JPEG data: 2.")});
    ExpectCleanEpub(Out(QStringLiteral("p.epub")));

    // The container: "mimetype" first, stored, with no extra field, as readers look for it.
    const QByteArray raw = ReadAll(Out(QStringLiteral("p.epub")));
    ASSERT_GT(raw.size(), 58);
    EXPECT_EQ(raw.left(4), QByteArray("PK\x03\x04"));
    EXPECT_EQ(qFromLittleEndian<quint16>(raw.constData() + 8), 0);   // stored
    EXPECT_EQ(qFromLittleEndian<quint16>(raw.constData() + 26), 8);  // name length
    EXPECT_EQ(qFromLittleEndian<quint16>(raw.constData() + 28), 0);  // extra field length
    EXPECT_EQ(raw.mid(30, 28), QByteArray("mimetypeapplication/epub+zip"));

    const TZipEntries zip = ReadZip(Out(QStringLiteral("p.epub")));
    EXPECT_EQ(zip.names.value(0), QStringLiteral("mimetype"));
    EXPECT_EQ(zip.bytes.value(QStringLiteral("EPUB/audio/recording.mp3")),
              ReadAll(Path(QStringLiteral("mp3"))));
    EXPECT_EQ(zip.methods.value(QStringLiteral("EPUB/audio/recording.mp3")), ZIP_CM_STORE);
    // The camera-sized picture is scaled by 4/8 to fit 1600; the small one is kept as it is.
    EXPECT_EQ(JpegSize(zip.bytes.value(QStringLiteral("EPUB/images/picture-000.jpg"))), QSize(1500, 1000));
    EXPECT_EQ(zip.bytes.value(QStringLiteral("EPUB/images/picture-001.jpg")),
              Jpeg(QStringLiteral("gradient.jpg")));
    EXPECT_FALSE(zip.names.contains(QStringLiteral("EPUB/images/picture-002.jpg")));
    // The empty line begins a second section with an overlay of its own.
    EXPECT_TRUE(zip.names.contains(QStringLiteral("EPUB/section-002.smil")));
    const QString first = QString::fromUtf8(zip.bytes.value(QStringLiteral("EPUB/section-001.smil")));
    EXPECT_TRUE(first.contains(
        QStringLiteral("clipBegin=\"%1s\" clipEnd=\"%2s\"").arg(PlayerSeconds(0), PlayerSeconds(8000))));
    EXPECT_TRUE(first.contains(
        QStringLiteral("clipBegin=\"%1s\" clipEnd=\"%2s\"").arg(PlayerSeconds(8000), PlayerSeconds(16000))));
    const QString content = QString::fromUtf8(zip.bytes.value(QStringLiteral("EPUB/section-001.xhtml")));
    EXPECT_TRUE(
        content.contains(QStringLiteral("<p class=\"line\" id=\"l1\">Second &amp; &lt;last&gt;</p>")));
    EXPECT_TRUE(content.contains(
        QString::fromUtf8(u8"<p class=\"translation\" xml:lang=\"ru\" lang=\"ru\">Вторая</p>")));

    const TCliResult page = Publish("html", Out(QStringLiteral("web")));
    ASSERT_EQ(page.exitCode, 0) << page.err.constData();
    const QString web = Out(QStringLiteral("web"));
    EXPECT_EQ(QDir(web).entryList(QDir::Files),
              (QStringList{QStringLiteral("index.html"), QStringLiteral("recording.mp3"),
                           QStringLiteral("script.js"), QStringLiteral("style.css")}));
    EXPECT_EQ(ReadAll(web + QStringLiteral("/recording.mp3")), ReadAll(Path(QStringLiteral("mp3"))));
    EXPECT_EQ(JpegSize(ReadAll(web + QStringLiteral("/pictures/picture-000.jpg"))), QSize(3000, 2000));
    EXPECT_TRUE(ReadAll(web + QStringLiteral("/index.html"))
                    .contains(QStringLiteral("id=\"l3\" data-begin=\"%1\" data-end=\"%2\"")
                                  .arg(PlayerSeconds(16000), PlayerSeconds(21000))
                                  .toUtf8()));
    // Published again over itself: the previous page is replaced.
    ASSERT_EQ(Publish("html", web, {QStringLiteral("--title"), QStringLiteral("Again")}).exitCode, 0);
    EXPECT_TRUE(ReadAll(web + QStringLiteral("/index.html")).contains("<title>Again</title>"));
    EXPECT_TRUE(Leftovers(dir_.path()).isEmpty()) << Leftovers(dir_.path()).join(u' ').toStdString();
}

TEST_F(PublishCliTest, FailuresLeaveEverythingAsItWas) {
    const auto before = Snapshot();
    TCliResult r = Publish("html", dir_.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("holds other files")) << r.err.constData();
    r = Publish("epub", Out(QStringLiteral("missing/p.epub")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("does not exist")) << r.err.constData();
    r = Publish("epub", Path(QStringLiteral("pos")));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("project's own file")) << r.err.constData();
    EXPECT_EQ(Snapshot().keys(), before.keys());
    for (const QString& name : before.keys())
        EXPECT_EQ(Snapshot()[name].bytes, before[name].bytes) << name.toStdString();

    EXPECT_TRUE(Leftovers(dir_.path()).isEmpty());
}

TEST_F(PublishCliTest, UsageErrors) {
    EXPECT_EQ(RunCli({QStringLiteral("publish"), QStringLiteral("epub"), Text()}).exitCode, 2);
    EXPECT_EQ(Publish("pdf", Out(QStringLiteral("x"))).exitCode, 2);
    EXPECT_EQ(Publish("epub", Out(QStringLiteral("x.epub")),
                      {QStringLiteral("--language"), QStringLiteral("en_GB")})
                  .exitCode,
              2);
    EXPECT_EQ(RunCli({QStringLiteral("publish"), QStringLiteral("epub"), Path(QStringLiteral("none")),
                      QStringLiteral("-o"), Out(QStringLiteral("x.epub"))})
                  .exitCode,
              2);
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("x.epub"))));
}

TEST_F(PublishCliTest, WithoutAVoiceForTheLanguageTheWordsAreLeftAndTheLinesPublished) {
    const TCliResult r =
        Publish("html", Out(QStringLiteral("web")),
                {QStringLiteral("--words"), QStringLiteral("--language"), QStringLiteral("zz")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(ErrLines(r).contains(QStringLiteral(
        "sorvelle-cli publish: warning: No speech synthesizer voice for the language \"zz\": the lines are "
        "highlighted, not their words.")))
        << r.err.constData();
    EXPECT_TRUE(r.out.contains("(3 with sound, 0 with timed words)")) << r.out.constData();
    const QByteArray index = ReadAll(Out(QStringLiteral("web/index.html")));
    EXPECT_TRUE(index.contains("<p class=\"line\" id=\"l1\" data-begin=")) << index.constData();
    EXPECT_FALSE(index.contains("class=\"word\""));
}
