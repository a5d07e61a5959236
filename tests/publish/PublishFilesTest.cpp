// Where a publication is written: a failure or a cancel leaves the old output as it was and no
// temporary file or folder behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "../project/ObeyPermissions.h"
#include "EpubCheck.h"
#include "Publish.h"
#include "TestSupport.h"

namespace {

TPublishSource Demo(const QString& folder) {
    TPublishSource s;
    s.TextName = folder + QStringLiteral("/lesson.txt");
    s.Lines = {QStringLiteral("One."), QStringLiteral("Two.")};
    s.Records.resize(500);
    s.Records[0].Flag = 1;
    s.Records[0].Finish = 20000;
    s.RecordingPath = QStringLiteral(SORVELLE_SOURCE_DIR "/demo/lesson.mp3");
    s.ArchivePath = QStringLiteral(SORVELLE_SOURCE_DIR "/demo/lesson.ims");
    s.Records[1].PicCount = 1;
    return s;
}

}  // namespace

TEST(PublishFilesTest, AFailedOrCancelledPublicationLeavesTheOldOutput) {
    QTemporaryDir dir;
    const TPublishSource source = Demo(dir.path());
    for (TPublishFormat format : {TPublishFormat::Epub, TPublishFormat::WebPage}) {
        const QString old =
            dir.filePath(format == TPublishFormat::Epub ? QStringLiteral("old.epub") : QStringLiteral("web"));
        TPublishOptions options;
        options.Format = format;
        options.Output = QFile::encodeName(old);
        ASSERT_EQ(Publish(source, options).Status, TPublishStatus::Done);
        if (format == TPublishFormat::Epub) ExpectCleanEpub(old);
        const QStringList before = FolderEntries(dir.path());
        const QByteArray book =
            format == TPublishFormat::Epub ? ReadAll(old) : ReadAll(old + QStringLiteral("/index.html"));

        std::atomic<bool> cancel{true};
        options.Title = QStringLiteral("New");
        EXPECT_EQ(Publish(source, options, {}, &cancel).Status, TPublishStatus::Cancelled);
        // Cancelled while the pictures are made, or while the container is written.
        int calls = 0;
        cancel = false;
        EXPECT_EQ(Publish(
                      source, options, [&](int, int) { cancel = ++calls > 2; }, &cancel)
                      .Status,
                  TPublishStatus::Cancelled);
        EXPECT_EQ(FolderEntries(dir.path()), before);
        EXPECT_EQ(
            format == TPublishFormat::Epub ? ReadAll(old) : ReadAll(old + QStringLiteral("/index.html")),
            book);

        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
        {
            TObeyPermissions obey;
            if (obey.Active()) {
                const TPublishResult r = Publish(source, options);
                EXPECT_EQ(r.Status, TPublishStatus::Failed);
                EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Cannot write in the folder")))
                    << r.Error.toStdString();
            }
        }
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        EXPECT_EQ(FolderEntries(dir.path()), before);
    }
}

TEST(PublishFilesTest, WhatIsLeftOutIsNamed) {
    QTemporaryDir dir;
    TPublishSource source = Demo(dir.path());
    source.ArchivePath = dir.filePath(QStringLiteral("missing.ims"));
    source.RecordingPath.clear();
    TPublishOptions options;
    options.Output = QFile::encodeName(dir.filePath(QStringLiteral("book.epub")));
    const TPublishResult r = Publish(source, options);
    ASSERT_EQ(r.Status, TPublishStatus::Done) << r.Error.toStdString();
    EXPECT_EQ(r.Warnings,
              (QStringList{QStringLiteral("The lines' pictures are left out: the picture archive is "
                                          "missing, unreadable or empty."),
                           QStringLiteral("No recording: the lines are published without sound.")}));
    EXPECT_EQ(r.Clips, 0);
    EXPECT_EQ(r.Pictures, 0);
    // A book of text alone has no overlays and no media metadata.
    ExpectCleanEpub(dir.filePath(QStringLiteral("book.epub")));
}
