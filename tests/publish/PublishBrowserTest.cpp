// Published web pages in real headless Chromium and Firefox (tests/publish/browser_check.py): a click plays
// a line and stops at its end, Play reads on with the highlight, a click on a word plays that word
// and highlights it, the keys and the translation switch work, nothing is fetched from a network. The
// browser's own decoder measures where its clock begins on the timeline, and every clip of the page and of
// the book must land within 20 ms of the sound the editor's decoding has at the line's segment.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <vector>

#include "EditorState.h"
#include "EpubCheck.h"
#include "ProjectFiles.h"
#include "StreamLead.h"
#include "TMyPlayer0802.h"
#include "TestSupport.h"
#include "Timeline.h"

namespace {

struct TClip {
    int line = 0;
    double begin = 0;  // seconds on the player's clock
    double end = 0;
};

struct TProject {
    QString name;                                       // folder and stem
    QString mp3;                                        // the recording it was made from
    int rate = 0;                                       // of the recording
    std::vector<std::pair<int32_t, int32_t>> segments;  // of lines 0, 1, ...
};

// The recording on the timeline, as the editor decodes it, and where a player's clock begins.
struct TTimeline {
    std::vector<int16_t> samples;
    double leadPositions = 0;
};

TTimeline EditorTimeline(const QString& mp3) {
    auto player = std::make_unique<TMyPlayer0802>();
    player->FileName = mp3;
    EXPECT_TRUE(player->Open());
    int16_t* samples = nullptr;
    int32_t count = 0;
    player->Decode(&samples, nullptr, &count);
    TTimeline t;
    t.samples.assign(samples, samples + count);
    ReleaseSamples(samples);
    const int64_t first = player->FrameOffsets[0];
    t.leadPositions =
        ReadStreamLead(player->FileData + first, player->DataSize() - first).LeadSeconds() * 11025.0;
    return t;
}

std::vector<float> ReadFloats(const QString& path) {
    const QByteArray bytes = ReadAll(path);
    std::vector<float> v(size_t(bytes.size()) / sizeof(float));
    std::memcpy(v.data(), bytes.constData(), v.size() * sizeof(float));
    return v;
}

// The lag, in timeline positions within +-maxLag, at which the browser's sound from `seconds` on
// best matches the timeline from `position` on (normalised correlation over `length` positions).
int BestLag(const TTimeline& t,
            int32_t position,
            const std::vector<float>& pcm,
            int rate,
            double seconds,
            int length,
            int maxLag) {
    double best = -2;
    int bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int j = 0; j < length; ++j) {
            const int64_t p = int64_t(position) + j;
            const int64_t i = std::llround((seconds + double(j + lag) / 11025.0) * rate);
            if (p < 0 || p >= int64_t(t.samples.size()) || i < 0 || i >= int64_t(pcm.size())) continue;
            const double x = t.samples[size_t(p)] / 32768.0;
            const double y = pcm[size_t(i)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        const double r = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : -1;
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    EXPECT_GT(best, 0.8) << "the sounds do not match at any lag";
    return bestLag;
}

std::vector<TClip> PageClips(const QString& index) {
    static const QRegularExpression clip(
        QStringLiteral("id=\"l(\\d+)\" data-begin=\"([0-9.]+)\" data-end=\"([0-9.]+)\""));
    std::vector<TClip> clips;
    for (auto it = clip.globalMatch(QString::fromUtf8(ReadAll(index))); it.hasNext();) {
        const auto m = it.next();
        clips.push_back({m.captured(1).toInt(), m.captured(2).toDouble(), m.captured(3).toDouble()});
    }
    return clips;
}

// The clips of the book's overlays, read from the container with libzip; the pars of a line's words
// together make its clip.
std::vector<TClip> BookClips(const QString& book) {
    std::vector<TClip> clips;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(book).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr) return clips;
    zip_stat_t st;
    if (zip_stat(archive, "EPUB/section-001.smil", 0, &st) == 0) {
        QByteArray smil(qsizetype(st.size), '\0');
        zip_file_t* file = zip_fopen(archive, "EPUB/section-001.smil", 0);
        zip_fread(file, smil.data(), st.size);
        zip_fclose(file);
        static const QRegularExpression par(QStringLiteral(
            "#l(\\d+)(w\\d+)?\"/>\\s*<audio src=\"[^\"]+\" clipBegin=\"([0-9.]+)s\" clipEnd=\"([0-9.]+)s\""));
        for (auto it = par.globalMatch(QString::fromUtf8(smil)); it.hasNext();) {
            const auto m = it.next();
            const TClip c{m.captured(1).toInt(), m.captured(3).toDouble(), m.captured(4).toDouble()};
            if (!clips.empty() && clips.back().line == c.line && m.hasCaptured(2)) {
                EXPECT_EQ(clips.back().end, c.begin)
                    << "a gap or an overlap between the words of line " << c.line;
                clips.back().end = c.end;
            } else {
                clips.push_back(c);
            }
        }
    }
    zip_close(archive);
    return clips;
}

class PublishBrowserTest : public FreshFolderTest {
  protected:
    QString Stem(const TProject& p) const { return dir.filePath(p.name + QStringLiteral("/lesson.")); }

    void Make(const TProject& p, const QStringList& lines, bool demo) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(p.name));
        const QString stem = Stem(p);
        WriteAll(stem + QStringLiteral("txt"), lines.join(u'\n').toUtf8());
        ASSERT_TRUE(QFile::copy(p.mp3, stem + QStringLiteral("mp3")));
        ResetEditorState();
        for (size_t i = 0; i < p.segments.size(); ++i) {
            ItemTable[i].Flag = 1;
            ItemTable[i].Start = p.segments[i].first;
            ItemTable[i].Finish = p.segments[i].second;
        }
        if (demo) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(SORVELLE_SOURCE_DIR "/demo/lesson.txr"),
                                    stem + QStringLiteral("txr")));
            ASSERT_TRUE(QFile::copy(QStringLiteral(SORVELLE_SOURCE_DIR "/demo/lesson.ims"),
                                    stem + QStringLiteral("ims")));
            ItemTable[1].PicCount = 2;
            ItemTable[1].Pics[0] = 1;
            ItemTable[1].Pics[1] = 2;
        }
        ASSERT_TRUE(WritePosFile(stem + QStringLiteral("pos")));
        ResetEditorState();
    }

    void Publish(const TProject& p, const char* format, const QString& output, bool words) {
        QProcess cli;
        cli.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("publish"),
                         QString::fromLatin1(format),
                         Stem(p) + QStringLiteral("txt"),
                         QStringLiteral("-o"),
                         output,
                         QStringLiteral("--translation")};
        if (words) args << QStringLiteral("--words");
        cli.start(QStringLiteral(SORVELLE_CLI), args);
        ASSERT_TRUE(cli.waitForFinished(120000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAll().constData();
    }

    // Every clip within 20 ms of the editor's sound at its line's segment.
    void ExpectClipsOnTheirSound(const TProject& p,
                                 const std::vector<TClip>& clips,
                                 const TTimeline& t,
                                 const std::vector<float>& pcm) {
        ASSERT_EQ(clips.size(), p.segments.size()) << p.name.toStdString();
        for (const TClip& c : clips) {
            const auto [start, finish] = p.segments[size_t(c.line)];
            EXPECT_NEAR(c.end - c.begin, double(finish - start) / 11025.0, 0.002);
            const int length = std::min<int>(finish - start, 5512);
            const int lag = BestLag(t, start, pcm, p.rate, c.begin, length, 551);
            EXPECT_LE(std::abs(lag), 220)
                << p.name.toStdString() << " line " << c.line << ": off by " << lag / 11.025 << " ms";
        }
    }

    // The demo with its words timed and two sweeps with a LAME tag (players skip 51 ms and 76 ms of
    // them), published as pages.
    std::vector<TProject> PublishPages() {
        std::vector<TProject> projects{
            {QStringLiteral("demo"),
             QStringLiteral(SORVELLE_SOURCE_DIR "/demo/lesson.mp3"),
             22050,
             {{3574, 34321},
              {55439, 91246},
              {112694, 138766},
              {159774, 192391},
              {213784, 247501},
              {268674, 298101}}},
            {QStringLiteral("sweep44"),
             FixturePath(QStringLiteral("mp3/mpeg1-l3-44100-stereo-cbr.mp3")),
             44100,
             {{2205, 8820}, {8820, 15435}, {15435, 20947}}},
            {QStringLiteral("sweep22"),
             FixturePath(QStringLiteral("mp3/mpeg2-l3-22050-mono.mp3")),
             22050,
             {{2205, 8820}, {8820, 15435}, {15435, 20947}}},
        };
        const QStringList demoText =
            QString::fromUtf8(ReadAll(QStringLiteral(SORVELLE_SOURCE_DIR "/demo/lesson.txt")))
                .split(QStringLiteral("\r\n"))
                .mid(0, 6);
        for (const TProject& p : projects) {
            Make(p, p.name == QStringLiteral("demo") ? demoText : QStringList{"one", "two", "three"},
                 p.name == "demo");
            Publish(p, "html", dir.filePath(p.name + QStringLiteral("/web")), p.name == "demo");
        }
        return projects;
    }

    // What browser_check.py saw in BROWSER: the demo's page played from line 1 and its word "boy"
    // (l1w2) clicked, each recording decoded by the browser's own decoder.
    QJsonObject RunBrowser(const QString& browser, const std::vector<TProject>& projects) {
        QStringList args{QStringLiteral(SORVELLE_SOURCE_DIR "/tests/publish/browser_check.py"),
                         QStringLiteral("--browser"),
                         browser,
                         QStringLiteral("--page"),
                         dir.filePath(QStringLiteral("demo/web/index.html")),
                         QStringLiteral("--line"),
                         QStringLiteral("1"),
                         QStringLiteral("--word"),
                         QStringLiteral("l1w2")};
        for (const TProject& p : projects) {
            args << QStringLiteral("--decode")
                 << QStringLiteral("%1:%2:%3")
                        .arg(Stem(p) + QStringLiteral("mp3"))
                        .arg(p.rate)
                        .arg(dir.filePath(p.name + QStringLiteral(".f32")));
        }
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"), args);
        EXPECT_TRUE(process.waitForStarted(10000)) << "python3 is missing";
        EXPECT_TRUE(process.waitForFinished(240000));
        const QByteArray errors = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 0) << errors.constData()
                                         << "\n(needs chromium, chromium-driver and python3-selenium, or "
                                            "firefox-esr and python3-websockets: scripts/packages-test.txt)";
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    }

    // The demo's page as a learner uses it: a click on line 1 plays it and stops at its end, Play
    // reads on to line 2, the keys, the pictures and the translation switch work, a click on a word
    // plays that word alone; nothing comes from a network. Gives where the word begins.
    double ExpectPagePlays(const QJsonObject& report) {
        EXPECT_EQ(report[QStringLiteral("network")].toArray(), QJsonArray()) << "the page used the network";
        const QJsonObject page = report[QStringLiteral("page")].toObject();
        const double begin = page[QStringLiteral("begin")].toDouble();
        const double end = page[QStringLiteral("end")].toDouble();
        EXPECT_NEAR(begin, 55439 / 11025.0, 0.0006);
        EXPECT_NEAR(page[QStringLiteral("time_at_playing")].toDouble(-1), begin, 0.05);
        EXPECT_TRUE(page[QStringLiteral("stopped")].toBool());
        EXPECT_NEAR(page[QStringLiteral("stop_time")].toDouble(), end, 0.05);
        EXPECT_EQ(page[QStringLiteral("highlight_while_playing")].toArray(),
                  QJsonArray{QStringLiteral("l1")});
        EXPECT_EQ(page[QStringLiteral("highlight_order")].toArray(),
                  (QJsonArray{QStringLiteral("l1"), QStringLiteral("l2")}));
        EXPECT_GE(page[QStringLiteral("next_line_time")].toDouble(), 112694 / 11025.0 - 0.05);
        EXPECT_TRUE(page[QStringLiteral("space_pauses")].toBool());
        EXPECT_TRUE(page[QStringLiteral("left_plays_line")].toBool());
        EXPECT_NEAR(page[QStringLiteral("left_time")].toDouble(-1), begin, 0.05);
        const QJsonArray pictures = page[QStringLiteral("pictures")].toArray();
        EXPECT_EQ(pictures.size(), 2);
        if (pictures.size() == 2) {
            EXPECT_EQ(pictures[0].toArray()[0].toString(), QStringLiteral("pictures/picture-001.jpg"));
            EXPECT_EQ(pictures[1].toArray()[0].toString(), QStringLiteral("pictures/picture-002.jpg"));
            EXPECT_GT(pictures[1].toArray()[1].toInt(), 0) << "the picture did not load";
        }
        EXPECT_EQ(page[QStringLiteral("translation_display")].toArray(),
                  (QJsonArray{QStringLiteral("block"), QStringLiteral("none")}))
            << QJsonDocument(page).toJson().constData();
        // The words of the line are highlighted in turn as it plays ("A small boy walks to the river
        // with his dog.": 10 words; the page is sampled every few milliseconds, a short word may be
        // missed).
        QStringList spokenWords;
        for (const QJsonValue& id : page[QStringLiteral("words_while_playing")].toArray())
            spokenWords << id.toString();
        EXPECT_GE(spokenWords.size(), 6) << spokenWords.join(u' ').toStdString();
        for (int n = 1; n < spokenWords.size(); ++n)
            EXPECT_GT(spokenWords[n].mid(3).toInt(), spokenWords[n - 1].mid(3).toInt())
                << spokenWords.join(u' ').toStdString();
        // A click on a word plays that word alone, highlighted.
        const QJsonObject word = report[QStringLiteral("word")].toObject();
        const double wordBegin = word[QStringLiteral("begin")].toDouble();
        EXPECT_GE(wordBegin, begin);
        EXPECT_LT(word[QStringLiteral("end")].toDouble(), end + 0.0005);
        EXPECT_NEAR(word[QStringLiteral("time_at_playing")].toDouble(-1), wordBegin, 0.05);
        EXPECT_EQ(word[QStringLiteral("highlight_while_playing")].toArray(),
                  QJsonArray{QStringLiteral("l1w2")});
        EXPECT_TRUE(word[QStringLiteral("stopped")].toBool());
        EXPECT_NEAR(word[QStringLiteral("stop_time")].toDouble(), word[QStringLiteral("end")].toDouble(),
                    0.05);
        return wordBegin;
    }

    // Where the browser's decoder begins on each timeline, against what the LAME tag says, and every
    // clip of the pages (and of the book, when given) on the browser's sound.
    void ExpectClipsOnTheBrowsersSound(const QJsonObject& report,
                                       const std::vector<TProject>& projects,
                                       double wordBegin,
                                       double boyStart,
                                       const QString& book) {
        const QJsonArray decoded = report[QStringLiteral("decode")].toArray();
        ASSERT_EQ(decoded.size(), int(projects.size()));
        for (size_t k = 0; k < projects.size(); ++k) {
            const TProject& p = projects[k];
            SCOPED_TRACE(p.name.toStdString());
            EXPECT_EQ(decoded[int(k)].toObject()[QStringLiteral("rate")].toInt(), p.rate);
            const TTimeline t = EditorTimeline(Stem(p) + QStringLiteral("mp3"));
            const std::vector<float> pcm = ReadFloats(dir.filePath(p.name + QStringLiteral(".f32")));
            // Where the browser's clock begins: the lag at which its whole sound matches the timeline
            // from 0.25 s on.
            const int measured = -BestLag(t, 2756, pcm, p.rate, 2756 / 11025.0, 11025, 1103);
            EXPECT_NEAR(measured, t.leadPositions, 22)
                << "the browser begins " << measured / 11.025 << " ms into the timeline";
            // The page's word is the words command's, on the player's clock.
            if (k == 0) {
                EXPECT_NEAR(wordBegin, boyStart - t.leadPositions / 11025.0, 0.0015);
            }
            ExpectClipsOnTheirSound(p, PageClips(dir.filePath(p.name + QStringLiteral("/web/index.html"))), t,
                                    pcm);
            if (k == 0 && !book.isEmpty()) ExpectClipsOnTheirSound(p, BookClips(book), t, pcm);
        }
    }

    // Where the words command puts "boy" of line 1 on the timeline.
    double BoyStart(const TProject& demo) {
        QProcess words;
        words.start(QStringLiteral(SORVELLE_CLI),
                    {QStringLiteral("words"), Stem(demo) + QStringLiteral("txt")});
        EXPECT_TRUE(words.waitForFinished(120000));
        const QJsonArray lineList = QJsonDocument::fromJson(words.readAllStandardOutput()).array();
        EXPECT_EQ(lineList.size(), 6);
        if (lineList.size() < 2) return -1;
        EXPECT_EQ(lineList[1].toObject()[QStringLiteral("line")].toInt(), 1);
        const QJsonArray wordList = lineList[1].toObject()[QStringLiteral("words")].toArray();
        EXPECT_GE(wordList.size(), 3);
        if (wordList.size() < 3) return -1;
        EXPECT_EQ(wordList[2].toObject()[QStringLiteral("text")].toString(), QStringLiteral("boy"));
        return wordList[2].toObject()[QStringLiteral("start")].toDouble(-1);
    }
};

}  // namespace

TEST_F(PublishBrowserTest, PagesPlayTheirLinesAndEveryClipLandsOnItsSound) {
    const std::vector<TProject> projects = PublishPages();
    // The demo with its words timed: a <par> per word in the book, a span per word on the page.
    const QString book = dir.filePath(QStringLiteral("demo/lesson.epub"));
    Publish(projects[0], "epub", book, true);
    ExpectCleanEpub(book);
    const double boyStart = BoyStart(projects[0]);
    const QJsonObject report = RunBrowser(QStringLiteral("chromium"), projects);
    const double wordBegin = ExpectPagePlays(report);
    ExpectClipsOnTheBrowsersSound(report, projects, wordBegin, boyStart, book);
}

// The same page in Firefox, driven through its own WebDriver BiDi server: the same clicks, keys and
// clips on Firefox's decoder.
TEST_F(PublishBrowserTest, PagesPlayTheirLinesInFirefoxToo) {
    const std::vector<TProject> projects = PublishPages();
    const double boyStart = BoyStart(projects[0]);
    const QJsonObject report = RunBrowser(QStringLiteral("firefox"), projects);
    const double wordBegin = ExpectPagePlays(report);
    ExpectClipsOnTheBrowsersSound(report, projects, wordBegin, boyStart, QString());
}
