// Recovery snapshots onto a full disk: the write fails without harm (the previous snapshot and
// the project stay, no temporary file is left), and the user is told once, not at every attempt,
// until a snapshot can be written again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "EditorState.h"
#include "ProjectLock.h"
#include "ProjectRecovery.h"
#include "RecoverySnapshot.h"
#include "TAddItemsForm.h"
#include "TOpenDialog.h"
#include "TmpfsMount.h"
#include "WindowTest.h"

TEST(SnapshotFullDisk, FailsWithoutHarmAndSaysSoOnceUntilItWorksAgain) {
    ResetWindowWorld();
    TTmpfsMount disk(128 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.Error().toStdString() << ")";
    QTemporaryDir project;
    const QString text = project.filePath(QStringLiteral("lesson.txt"));
    WriteAll(text, "one\r\n");
    const QString folder = disk.FilePath(QStringLiteral("recovery"));
    QStringList notices;
    TTestDesktop desktop;
    QStringList messages;
    desktop.showError = [&](const QString& message) { messages << message; };
    int written = 0;
    int failed = 0;
    desktop.chooseFile = [text](TOpenDialog& dialog) {
        dialog.FileName = text;
        return true;
    };
    auto host = std::make_unique<TTestRecoveryHost>(folder, 10);
    host->OnNotice = [&](const QString& notice) { notices << notice; };
    host->OnWritten = [&](bool ok) { ++(ok ? written : failed); };

    auto form = std::make_unique<TAddItemsForm>(std::move(host), &desktop);
    form->show();
    QTest::mouseClick(form->OpenBtn, Qt::LeftButton);
    // Pasted, as a long text would be: typing it key by key takes minutes under the sanitizers.
    const auto type = [&](const QString& keys) {
        form->Memo1->moveCursor(QTextCursor::End);
        form->Memo1->insertPlainText(keys);
    };
    type(QStringLiteral("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return written >= 1; }, 10000));
    const QString snapshot = SnapshotPath(folder, RecoveryKey(text));
    const QByteArray good = ReadAll(snapshot);

    // A text larger than what is left: every attempt fails, the user hears of it once.
    ASSERT_GT(disk.FillUp(), 0);
    type(QString(8000, QLatin1Char('w')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed >= 5; }, 20000));
    EXPECT_EQ(notices.size(), 1);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Cannot write the recovery file %1").arg(snapshot)))
        << notices[0].toStdString();
    EXPECT_EQ(ReadAll(snapshot), good) << "the last snapshot that could be written stays";
    QStringList kept{QFileInfo(ProjectLockPath(folder, text)).fileName(), QFileInfo(snapshot).fileName()};
    kept.sort();
    // The attempts go on, on the writer's own thread: one may hold its temporary file at the moment
    // the folder is read, but none may stay.
    const auto files = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return files() == kept; }, 5000))
        << "a temporary file is left: " << files().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ReadAll(text), QByteArray("one\r\n"));

    // Room again: the work is written, and the next failure is news again.
    disk.FreeFillers(1000);
    const int before = written;
    ASSERT_TRUE(QTest::qWaitFor([&] { return written > before; }, 10000));
    TRecoverySnapshot back;
    ASSERT_EQ(ReadSnapshotFile(snapshot, &back), TSnapshotRead::Found);
    EXPECT_TRUE(back.Text.endsWith(QString(8000, QLatin1Char('w'))));
    ASSERT_GT(disk.FillUp(), 0);
    type(QString(40000, QLatin1Char('v')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 2; }, 20000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    form.reset();
    ResetWindowWorld();
}
