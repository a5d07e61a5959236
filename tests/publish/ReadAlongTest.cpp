// The read-along model and the documents made from it: sections, clips on a player's clock,
// pictures, and text that markup must not break.
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <set>

#include "EpubDocuments.h"
#include "Markup.h"
#include "ReadAlong.h"
#include "WebPage.h"

namespace {

TItemRec Segment(int32_t start, int32_t finish, std::initializer_list<int16_t> pics = {}) {
    TItemRec rec;
    rec.Flag = 1;
    rec.Start = start;
    rec.Finish = finish;
    rec.PicCount = int16_t(pics.size());
    int k = 0;
    for (int16_t p : pics) rec.Pics[k++] = p;
    return rec;
}

TPublishSource Source(const QStringList& lines) {
    TPublishSource s;
    s.TextName = QStringLiteral("/tmp/lesson.txt");
    s.Lines = lines;
    s.Records.resize(500);
    return s;
}

const TAudioTiming Timing{true, 0.05, 30.0};

std::vector<int> SectionSizes(const TReadAlong& book) {
    std::vector<int> sizes;
    for (const TReadAlongSection& s : book.Sections) sizes.push_back(int(s.Lines.size()));
    return sizes;
}

}  // namespace

TEST(ReadAlongTest, SectionsBeginAtEmptyLinesAndAfterAHundredLines) {
    QStringList lines{QString(), QStringLiteral("  "), QStringLiteral("a"), QStringLiteral("b"), QString(),
                      QString(), QStringLiteral("c")};
    for (int i = 0; i < 250; ++i) lines << QStringLiteral("line %1").arg(i);
    const TReadAlong book = BuildReadAlong(Source(lines), {}, Timing, 0);
    EXPECT_EQ(SectionSizes(book), (std::vector<int>{2, 100, 100, 51}));
    EXPECT_FALSE(book.Sections[0].AfterEmptyLine);
    EXPECT_TRUE(book.Sections[1].AfterEmptyLine);
    EXPECT_FALSE(book.Sections[2].AfterEmptyLine);
    EXPECT_EQ(book.Sections[1].Lines[0].Number, 6);
    EXPECT_EQ(book.Title, QStringLiteral("a"));
    EXPECT_EQ(book.Language, QStringLiteral("en"));
}

TEST(ReadAlongTest, ClipsAreOnThePlayersClockWithinWhatItPlays) {
    TPublishSource s = Source({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                               QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six")});
    s.Records[0] = Segment(11025, 22050);    // 1 s .. 2 s on the timeline
    s.Records[1] = Segment(100, 2205);       // starts before the player's 0
    s.Records[2] = Segment(320000, 340000);  // ends after 30 s
    s.Records[3] = Segment(400000, 410000);  // wholly after
    s.Records[4] = Segment(5000, 5000);      // empty
    s.Records[5] = Segment(1000, 2000);
    s.Records[5].Flag = 0;
    const TReadAlong book = BuildReadAlong(s, {}, Timing, 0);
    const auto& l = book.Sections[0].Lines;
    EXPECT_TRUE(l[0].HasClip);
    EXPECT_EQ(l[0].BeginMs, 950);
    EXPECT_EQ(l[0].EndMs, 1950);
    EXPECT_EQ(l[1].BeginMs, 0);
    EXPECT_EQ(l[1].EndMs, 150);
    EXPECT_EQ(l[2].BeginMs, 28975);  // 320000 / 11025 = 29.0249 s, less 0.05
    EXPECT_EQ(l[2].EndMs, 30000);
    EXPECT_FALSE(l[3].HasClip);
    EXPECT_FALSE(l[4].HasClip);
    EXPECT_FALSE(l[5].HasClip);
    EXPECT_EQ(book.LinesOutsideRecording, std::vector<int>{3});
    EXPECT_EQ(book.DurationMs(), 1000 + 150 + 1025);
    // Without a recording no line has sound.
    EXPECT_FALSE(BuildReadAlong(s, {}, TAudioTiming{}, 0).HasClips());
}

TEST(ReadAlongTest, PicturesOfTheArchiveOnlyOnceAndLinesBeyondTheRecordsAreText) {
    QStringList lines;
    for (int i = 0; i < 502; ++i) lines << QStringLiteral("\u0441\u043b\u043e\u0432\u043e %1").arg(i);
    TPublishSource s = Source(lines);
    s.Records[0] = Segment(0, 100, {3, 1, 3, 9, -2});
    s.Records[1].PicCount = 7;  // read as 5
    for (int16_t& p : s.Records[1].Pics) p = 2;
    s.Translation = {QStringLiteral("word 0"), QString()};
    TPublishOptions options;
    options.WithTranslation = true;
    const TReadAlong book = BuildReadAlong(s, options, Timing, 4);
    EXPECT_EQ(book.Sections[0].Lines[0].Pictures, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(book.Sections[0].Lines[1].Pictures, (std::vector<int32_t>{2}));
    EXPECT_EQ(book.Pictures, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(book.Language, QStringLiteral("ru"));
    EXPECT_EQ(book.TranslationLanguage, QStringLiteral("en"));
    EXPECT_EQ(book.Sections[0].Lines[0].Translation, QStringLiteral("word 0"));
    EXPECT_TRUE(book.Sections[0].Lines[1].Translation.isEmpty());
    EXPECT_EQ(book.Sections.back().Lines.back().Number, 501);
    EXPECT_TRUE(book.Sections.back().Lines.back().Pictures.empty());
}

TEST(ReadAlongTest, AnyTextMakesWellFormedDocumentsWhoseOverlaysPointAtTheirLines) {
    const QString hostile = QStringLiteral("<b>Tom & \"Jerry\"</b>\x01\x08 \xFFFE end") + QChar(0xD800);
    TPublishSource s = Source({hostile, QStringLiteral("]]> <!-- x"), QStringLiteral("plain")});
    s.Records[0] = Segment(0, 11025, {0});
    s.Records[1] = Segment(11025, 22050);
    TPublishOptions options;
    options.Title = QStringLiteral("A & B");
    options.Author = QStringLiteral("<me>");
    const TReadAlong book = BuildReadAlong(s, options, Timing, 1);
    const TEpubMeta meta{BookIdentifier(s.TextName), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)};
    std::set<QString> ids;
    std::set<QString> targets;
    QString firstLine;
    for (const TEpubDocument& doc : EpubDocuments(book, meta)) {
        if (doc.Name.endsWith(QStringLiteral(".css"))) continue;
        QXmlStreamReader xml(doc.Bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const QString id = xml.attributes().value(QStringLiteral("id")).toString();
            if (!id.isEmpty() && doc.Name.endsWith(QStringLiteral(".xhtml"))) ids.insert(id);
            if (xml.name() == QStringLiteral("text"))
                targets.insert(xml.attributes().value(QStringLiteral("src")).toString());
            if (id == QStringLiteral("l0")) firstLine = xml.readElementText();
        }
        EXPECT_FALSE(xml.hasError()) << doc.Name.toStdString() << ": " << xml.errorString().toStdString();
    }
    EXPECT_EQ(firstLine, QStringLiteral("<b>Tom & \"Jerry\"</b>\uFFFD\uFFFD \uFFFD end\uFFFD"));
    EXPECT_EQ(targets, (std::set<QString>{QStringLiteral("section-001.xhtml#l0"),
                                          QStringLiteral("section-001.xhtml#l1")}));
    for (const QString& id : {QStringLiteral("l0"), QStringLiteral("l1"), QStringLiteral("l2")})
        EXPECT_TRUE(ids.count(id));
    const QString package = QString::fromUtf8(PackageDocument(book, meta));
    EXPECT_TRUE(
        package.contains(QStringLiteral("<meta property=\"dcterms:modified\">2024-05-06T07:08:09Z</meta>")));
    EXPECT_TRUE(package.contains(QStringLiteral("<meta property=\"media:duration\">0:00:01.950</meta>")));
    const QString page = QString::fromUtf8(WebPageIndex(book));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<p class=\"line\" id=\"l1\" data-begin=\"0.950\" data-end=\"1.950\">"
                                     "]]&gt; &lt;!-- x</p>")));
}

TEST(ReadAlongTest, MarkupValues) {
    EXPECT_EQ(ClockText(83456), QStringLiteral("0:01:23.456"));
    EXPECT_EQ(ClockText(3 * 3600000 + 5), QStringLiteral("3:00:00.005"));
    EXPECT_EQ(SecondsText(5), QStringLiteral("0.005"));
    for (const char* good : {"en", "ru", "en-GB", "en-gb-x-rp", "zh-Hant"})
        EXPECT_TRUE(IsLanguageTag(QString::fromLatin1(good)));
    for (const char* bad : {"", "e", "en_GB", "en-", "toolongtag", "en gb", "\"en\""})
        EXPECT_FALSE(IsLanguageTag(QString::fromLatin1(bad)));
    EXPECT_EQ(BookIdentifier(QStringLiteral("/a/b.txt")), BookIdentifier(QStringLiteral("/a/b.txt")));
    EXPECT_NE(BookIdentifier(QStringLiteral("/a/b.txt")), BookIdentifier(QStringLiteral("/a/c.txt")));
}

TEST(ReadAlongTest, TimedWordsAreSpansOfTheirLineAndParsEndToEndOverItsClip) {
    TPublishSource s = Source({QStringLiteral("Hello, <big> world."), QStringLiteral("Two words"),
                               QStringLiteral("Not followed"), QStringLiteral("Out of range")});
    s.Records[0] = Segment(11025, 33075);  // clip 950 .. 2950 ms
    s.Records[1] = Segment(44100, 55125);  // clip 3950 .. 4950 ms
    s.Records[2] = Segment(55125, 66150);
    s.Records[3] = Segment(66150, 77175);
    std::vector<TLineWords> words(4);
    // Positions of 1.2, 1.5, 1.8, 2.0 and 2.2 s; the last word runs past the segment.
    words[0] = {true, {{0, 6, 13230, 16538}, {7, 5, 19845, 22050}, {13, 6, 24255, 35000}}};
    words[1] = {true, {{0, 3, 45000, 50000}, {4, 5, 50000, 50000}}};  // the second has no length
    words[2] = {false, {}};
    words[3] = {true, {{0, 3, 66150, 70000}, {4, 30, 70000, 77000}}};  // beyond the text
    const TReadAlong book = BuildReadAlong(s, {}, Timing, 0, &words);
    const auto& l = book.Sections[0].Lines;
    ASSERT_EQ(l[0].Words.size(), 3u);
    EXPECT_EQ(l[0].Words[0].BeginMs, 1150);
    EXPECT_EQ(l[0].Words[0].EndMs, 1450);
    EXPECT_EQ(l[0].Words[2].EndMs, 2950);
    EXPECT_FALSE(l[1].Words[1].HasClip);
    EXPECT_TRUE(l[2].Words.empty());
    EXPECT_TRUE(l[3].Words.empty());

    const TEpubMeta meta{BookIdentifier(s.TextName), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)};
    QXmlStreamReader content(ContentDocument(book, 0));
    QStringList wordIds;
    QString line0;
    while (!content.atEnd()) {
        if (content.readNext() != QXmlStreamReader::StartElement) continue;
        const QString id = content.attributes().value(QStringLiteral("id")).toString();
        if (id == QStringLiteral("l0"))
            line0 = content.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (content.name() == QStringLiteral("span"))
            wordIds << id;
    }
    EXPECT_FALSE(content.hasError());
    EXPECT_EQ(line0, QStringLiteral("Hello, <big> world."));
    // l0's spans were read with its text; l1's are its own.
    EXPECT_EQ(wordIds, (QStringList{QStringLiteral("l1w0"), QStringLiteral("l1w1")}));
    const QString smil = QString::fromUtf8(OverlayDocument(book, 0));
    auto par = [](const char* id, const char* begin, const char* end) {
        return QStringLiteral(
                   "<par id=\"par-%1\">\n<text src=\"section-001.xhtml#%1\"/>\n"
                   "<audio src=\"audio/recording.mp3\" clipBegin=\"%2s\" clipEnd=\"%3s\"/>\n</par>\n")
            .arg(QLatin1String(id), QLatin1String(begin), QLatin1String(end));
    };
    EXPECT_TRUE(smil.contains(QStringLiteral("<seq id=\"seq-l0\" epub:textref=\"section-001.xhtml#l0\">\n") +
                              par("l0w0", "0.950", "1.750") + par("l0w1", "1.750", "2.150") +
                              par("l0w2", "2.150", "2.950") + QStringLiteral("</seq>\n")))
        << smil.toStdString();
    EXPECT_TRUE(smil.contains(par("l1w0", "3.950", "4.950")));
    EXPECT_FALSE(smil.contains(QStringLiteral("#l1w1")));
    EXPECT_TRUE(smil.contains(par("l2", "4.950", "5.950")));
    const QString package = QString::fromUtf8(PackageDocument(book, meta));
    EXPECT_TRUE(package.contains(QStringLiteral("<meta property=\"media:duration\">0:00:05.000</meta>")));

    const QString page = QString::fromUtf8(WebPageIndex(book));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<p class=\"line\" id=\"l0\" data-begin=\"0.950\" data-end=\"2.950\">"
        "<span class=\"word\" id=\"l0w0\" data-begin=\"1.150\" data-end=\"1.450\">Hello,</span> "
        "<span class=\"word\" id=\"l0w1\" data-begin=\"1.750\" data-end=\"1.950\">&lt;big&gt;</span> "
        "<span class=\"word\" id=\"l0w2\" data-begin=\"2.150\" data-end=\"2.950\">world.</span></p>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"word\" id=\"l1w1\">words</span></p>")));
}
