#pragma once
// The real EPUB validator on a published book: epubcheck from Debian, run as its jar (the
// /usr/bin link is a bare jar that needs a binfmt handler a fresh machine may lack).

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

// A test failure with epubcheck's report unless it finds neither an error nor a warning.
inline void ExpectCleanEpub(const QString& book) {
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    // A short start: the JVM's quick compiler and serial collector suit one small book.
    check.start(QStringLiteral("java"),
                {QStringLiteral("-XX:TieredStopAtLevel=1"), QStringLiteral("-XX:+UseSerialGC"),
                 QStringLiteral("-jar"), QStringLiteral("/usr/share/java/epubcheck.jar"),
                 QStringLiteral("--failonwarnings"), book});
    ASSERT_TRUE(check.waitForStarted(30000)) << "java is missing (scripts/packages-test.txt: epubcheck)";
    ASSERT_TRUE(check.waitForFinished(180000));
    const QString report = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("No errors or warnings detected"))) << report.toStdString();
}
