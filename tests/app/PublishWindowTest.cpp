// "Publish…" in the window: the button and its key, the dialog publishing what the window shows
// (unsaved edits too) in the background, and a failure shown with nothing written.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "EpubCheck.h"
#include "ProjectFiles.h"
#include "PublishDialog.h"
#include "WindowTest.h"

namespace {

class PublishWindowTest : public WindowTest {
  protected:
    QList<std::pair<QString, bool>> published;  // messages, and whether each told of a failure

    void SetUp() override {
        WindowTest::SetUp();
        desktop.showPublishMessage = [this](const QString& m, bool failure) {
            published.append({m, failure});
        };
    }

    // The demo lesson with segments for lines 0 and 2 and a picture on line 2.
    void OpenDemo() {
        for (const char* ext : {"txt", "txr", "mp3", "ims"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(SORVELLE_SOURCE_DIR "/demo/lesson.") + QLatin1String(ext),
                                    Path(QStringLiteral("lesson.") + QLatin1String(ext))));
        }
        ResetEditorState();
        ItemTable[0] = TItemRec();
        SetRecord(0, 1, 3500, 34000);
        SetRecord(2, 1, 112000, 139000);
        ItemTable[2].PicCount = 1;
        ItemTable[2].Pics[0] = 1;
        ASSERT_TRUE(WritePosFile(Path(QStringLiteral("lesson.pos"))));
        ResetEditorState();
        Open(Path(QStringLiteral("lesson.txt")));
        ASSERT_NE(EditorState.Samples, nullptr);
    }

    TPublishDialog* Dialog() const { return form->findChild<TPublishDialog*>(); }

    void PublishAndWait(TPublishDialog* dialog) {
        const qsizetype before = published.size();
        QTest::mouseClick(dialog->PublishButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(published.size() > before, 120000);
    }
};

}  // namespace

TEST_F(PublishWindowTest, ButtonSitsBetweenSaveAndThePictureToggle) {
    EXPECT_EQ(form->PublishBtn->parentWidget(), form->Panel7);
    EXPECT_EQ(form->PublishBtn->geometry(), QRect(176, 9, 75, 25));
    EXPECT_EQ(form->PublishBtn->text(), QStringLiteral("Publish\u2026"));
    EXPECT_TRUE(form->PublishBtn->isVisible());
    EXPECT_TRUE(form->PublishBtn->toolTip().contains(QStringLiteral("(Ctrl+P)")));
    Click(form->PublishBtn);
    EXPECT_EQ(published, (QList<std::pair<QString, bool>>{{QStringLiteral("Open a project first."), true}}));
    EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(PublishWindowTest, PublishesWhatTheWindowShowsAsABookAndAWebPage) {
    OpenDemo();
    PutCaretOnLine(2);
    QTest::keyClicks(form->Memo1, QStringLiteral("Now "));
    QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
    QPointer<TPublishDialog> dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Output->text(), Path(QStringLiteral("lesson.epub")));
    QTest::keyClicks(dialog->Title, QStringLiteral("The village"));
    PublishAndWait(dialog);
    EXPECT_FALSE(published.back().second) << published.back().first.toStdString();
    EXPECT_TRUE(published.back().first.startsWith(QStringLiteral("Published ") +
                                                  Path(QStringLiteral("lesson.epub"))));
    QTRY_VERIFY(dialog.isNull());
    ExpectCleanEpub(Path(QStringLiteral("lesson.epub")));

    Click(form->PublishBtn);
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->Format->setCurrentIndex(1);
    EXPECT_EQ(dialog->Output->text(), Path(QStringLiteral("lesson-web")));
    QTest::mouseClick(dialog->Words, Qt::LeftButton);
    PublishAndWait(dialog);
    EXPECT_FALSE(published.back().second) << published.back().first.toStdString();
    const QByteArray page = ReadAll(Path(QStringLiteral("lesson-web/index.html")));
    EXPECT_TRUE(
        page.contains("id=\"l2\" data-begin=\"10.159\" data-end=\"12.608\" "
                      "data-pictures=\"pictures/picture-001.jpg\"><span class=\"word\" id=\"l2w0\""));
    EXPECT_TRUE(page.contains(">stick</span> <span class=\"word\" id=\"l2w5\""));
    EXPECT_TRUE(
        published.back().first.contains(QStringLiteral(" of them with sound (2 with their words), and ")))
        << published.back().first.toStdString();
    EXPECT_TRUE(page.contains(
        QString::fromUtf8(u8"<p class=\"translation\" lang=\"ru\">Он бросает палку в воду.</p>").toUtf8()));
}

TEST_F(PublishWindowTest, AFailureIsShownAndNothingIsWritten) {
    OpenDemo();
    Click(form->PublishBtn);
    QPointer<TPublishDialog> dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->Output->setText(Path(QStringLiteral("missing/lesson.epub")));
    PublishAndWait(dialog);
    EXPECT_TRUE(published.back().second);
    EXPECT_TRUE(published.back().first.startsWith(QStringLiteral("Cannot publish: The folder ")))
        << published.back().first.toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->PublishButton->isEnabled());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("missing"))));
    QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
}
