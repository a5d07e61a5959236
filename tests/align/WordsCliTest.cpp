// sorvelle-cli words and export --words end to end on the "three" narration with segments marked
// by hand: the JSON's exact form and its promises, the same words in every export, and failures.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "AlignTestSupport.h"
#include "CliTestSupport.h"

namespace {

class WordsCliTest : public TTestProject {
  protected:
    // Project p: the narration, lines 0 and 2 marked by hand with 150 ms of quiet either side, line 1
    // not stored, and a record past the text's end.
    void SetUp() override {
        TTestProject::SetUp();
        narration_ = LoadNarration("three");
        WriteText(ReadAll(FixturePath(QStringLiteral("align/three.txt"))));
        QFile::copy(FixturePath(QStringLiteral("align/three.mp3")), Path(QStringLiteral("mp3")));
        const std::vector<TSpan>& t = narration_.Truth;
        WritePos({{0, 1, t[0].Start - 1654, t[0].Finish + 1654, {}},
                  {1, 0, t[1].Start, t[1].Finish, {}},
                  {2, 1, t[2].Start - 1654, t[2].Finish + 1654, {2}},
                  {7, 1, 100, 200, {}}});
    }

    TCliResult Cli(const QStringList& args) {
        QStringList all = args;
        all.insert(args.first() == QStringLiteral("export") ? 2 : 1, Text());
        return RunCli(all);
    }

    TNarration narration_;
};

// Seconds to the millisecond, as the JSON writes them.
double Ms(int32_t position) { return std::round(position * 1000.0 / 11025.0) / 1000.0; }

TEST_F(WordsCliTest, JsonHasEveryWordInOrderWithinItsLine) {
    const TCliResult r = Cli({QStringLiteral("words")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    // The form of the issue: keys in this order, one line per entry.
    EXPECT_TRUE(
        r.out.startsWith("[\n  {\"line\": 0, \"text\": \"The farmer walks to the market in the morning.\", "
                         "\"start\": "))
        << r.out.left(200).constData();
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QRegularExpression(QStringLiteral(
        "\"words\": \\[\\{\"text\": \"The\", \"start\": \\d+\\.\\d{3}, \"end\": \\d+\\.\\d{3}\\}, "))));
    const QJsonArray entries = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(entries.size(), 2);
    const std::vector<TSpan>& t = narration_.Truth;
    for (int e = 0; e < 2; ++e) {
        const QJsonObject entry = entries[e].toObject();
        const int line = e * 2;
        EXPECT_EQ(entry[QStringLiteral("line")].toInt(), line);
        EXPECT_EQ(entry[QStringLiteral("text")].toString(), narration_.Lines[line]);
        EXPECT_DOUBLE_EQ(entry[QStringLiteral("start")].toDouble(), Ms(t[size_t(line)].Start - 1654));
        EXPECT_DOUBLE_EQ(entry[QStringLiteral("end")].toDouble(), Ms(t[size_t(line)].Finish + 1654));
        QStringList texts;
        double previous = entry[QStringLiteral("start")].toDouble();
        const QJsonArray words = entry[QStringLiteral("words")].toArray();
        for (const QJsonValue& v : words) {
            const QJsonObject w = v.toObject();
            texts << w[QStringLiteral("text")].toString();
            EXPECT_GE(w[QStringLiteral("start")].toDouble(), previous);
            EXPECT_GT(w[QStringLiteral("end")].toDouble(), w[QStringLiteral("start")].toDouble());
            previous = w[QStringLiteral("end")].toDouble();
        }
        EXPECT_LE(previous, entry[QStringLiteral("end")].toDouble());
        EXPECT_EQ(texts.join(u' '), narration_.Lines[line]);
        // The speech, not the quiet marked around it: within 60 ms at both ends.
        EXPECT_NEAR(words.first()[QStringLiteral("start")].toDouble(), Ms(t[size_t(line)].Start), 0.06);
        EXPECT_NEAR(words.last()[QStringLiteral("end")].toDouble(), Ms(t[size_t(line)].Finish), 0.06);
    }

    // One line, to a file; export json --words writes the same.
    const TCliResult one = Cli({QStringLiteral("words"), QStringLiteral("--lines"), QStringLiteral("2"),
                                QStringLiteral("-o"), Path(QStringLiteral("json"))});
    ASSERT_EQ(one.exitCode, 0) << one.err.constData();
    const QJsonArray only = QJsonDocument::fromJson(ReadAll(Path(QStringLiteral("json")))).array();
    ASSERT_EQ(only.size(), 1);
    // The same words; their times within a few milliseconds (the synthesizer spoke line 0 before
    // line 2 in the first run, and its voice carries on from line to line).
    const QJsonArray alone = only[0].toObject()[QStringLiteral("words")].toArray();
    const QJsonArray inRun = entries[1].toObject()[QStringLiteral("words")].toArray();
    ASSERT_EQ(alone.size(), inRun.size());
    for (qsizetype i = 0; i < alone.size(); ++i) {
        for (const char* key : {"start", "end"})
            EXPECT_NEAR(alone[i].toObject()[QLatin1String(key)].toDouble(),
                        inRun[i].toObject()[QLatin1String(key)].toDouble(), 0.03)
                << i;
    }
    const TCliResult json =
        Cli({QStringLiteral("export"), QStringLiteral("json"), QStringLiteral("--words")});
    EXPECT_EQ(json.out, r.out);
}

TEST_F(WordsCliTest, VttAndAudacityCarryTheSameWords) {
    const QJsonArray entries = QJsonDocument::fromJson(Cli({QStringLiteral("words")}).out).array();
    const TCliResult vtt = Cli({QStringLiteral("export"), QStringLiteral("vtt"), QStringLiteral("--words")});
    const TCliResult labels =
        Cli({QStringLiteral("export"), QStringLiteral("audacity"), QStringLiteral("--words")});
    ASSERT_EQ(vtt.exitCode, 0) << vtt.err.constData();
    ASSERT_EQ(labels.exitCode, 0) << labels.err.constData();
    const QStringList rows = QString::fromUtf8(labels.out).split(u'\n', Qt::SkipEmptyParts);
    QStringList cues = QString::fromUtf8(vtt.out).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(cues.takeFirst(), QStringLiteral("WEBVTT"));
    ASSERT_EQ(cues.size(), 2);
    int row = 0;
    for (int e = 0; e < 2; ++e) {
        const QJsonArray words = entries[e].toObject()[QStringLiteral("words")].toArray();
        // Every word after the first has its timestamp (the first starts after the cue too).
        QString expected;
        for (const QJsonValue& v : words) {
            const QJsonObject w = v.toObject();
            const double s = w[QStringLiteral("start")].toDouble();
            const auto ms = qint64(std::llround(s * 1000));
            expected += QStringLiteral("%1<00:00:%2.%3>%4")
                            .arg(expected.isEmpty() ? QString() : QStringLiteral(" "))
                            .arg(ms / 1000, 2, 10, QLatin1Char('0'))
                            .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                            .arg(w[QStringLiteral("text")].toString());
            const QStringList label = rows.value(row++).split(u'\t');
            ASSERT_EQ(label.size(), 3);
            EXPECT_NEAR(label[0].toDouble(), s, 0.0006);
            EXPECT_NEAR(label[1].toDouble(), w[QStringLiteral("end")].toDouble(), 0.0006);
            EXPECT_EQ(label[2], w[QStringLiteral("text")].toString());
        }
        EXPECT_EQ(cues[e].section(u'\n', 1), expected);
    }
    EXPECT_EQ(row, rows.size());
}

TEST_F(WordsCliTest, RefusalsAndFailures) {
    EXPECT_EQ(Cli({QStringLiteral("export"), QStringLiteral("srt"), QStringLiteral("--words")}).exitCode, 2);
    EXPECT_EQ(Cli({QStringLiteral("export"), QStringLiteral("vtt"), QStringLiteral("--language"),
                   QStringLiteral("en")})
                  .exitCode,
              2);
    EXPECT_EQ(Cli({QStringLiteral("words"), QStringLiteral("--lines"), QStringLiteral("3-1")}).exitCode, 2);
    const TCliResult own = Cli({QStringLiteral("words"), QStringLiteral("-o"), Path(QStringLiteral("pos"))});
    EXPECT_EQ(own.exitCode, 2);
    const TCliResult voice =
        Cli({QStringLiteral("words"), QStringLiteral("--language"), QStringLiteral("xx-none")});
    EXPECT_EQ(voice.exitCode, 1);
    EXPECT_EQ(ErrLines(voice),
              QStringList{
                  QStringLiteral("sorvelle-cli words: no speech synthesizer voice for language 'xx-none'")});
    QFile::remove(Path(QStringLiteral("mp3")));
    const TCliResult none = Cli({QStringLiteral("words")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(ErrLines(none).value(0).startsWith(QStringLiteral("sorvelle-cli words: no recording ")));
}

}  // namespace
