#include "WindowTest.h"

#include <QScrollBar>
#include <QTextBlock>

#include "SoundMain.h"
#include "SoundOutput.h"

void ResetWindowWorld() {
    // An output may belong to a test that has ended: set back before the real output is stopped.
    Player.SetOutput(nullptr);
    DeviceSoundOutput().Stop();
    DeviceSoundOutput().OnFirstBuffer = nullptr;
    Player.Release();
    Player.FileName.clear();
    ResetTestWorld();
}

void WindowTest::SetUp() {
    ResetWindowWorld();
    ASSERT_TRUE(dir.isValid());
    desktop.showError = [this](const QString& message) { messages << message; };
    desktop.askSaveChanges = [this] {
        ++questions;
        return answer;
    };
    // A real "Save it as UTF-8?" box would wait for a click no test gives: declined, and recorded.
    desktop.askSaveAsUtf8 = [this](const QString& question) {
        messages << question;
        return false;
    };
    // Tests that change a project's files on disk between Open and Save mean to save over them.
    desktop.askSaveOverChanges = [](const QString&) { return true; };
    form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

std::unique_ptr<TRecoveryHost> WindowTest::MakeRecoveryHost() {
    return std::make_unique<TTestRecoveryHost>(userData.filePath(QStringLiteral("Sorvelle/recovery")));
}

TRestoreAnswer TTestRecoveryHost::AskRestore(QWidget*, const QString& question) {
    if (OnRestore) return OnRestore(question);
    ADD_FAILURE() << "unexpected question: " << question.toStdString();
    return TRestoreAnswer::Discard;
}

bool TTestRecoveryHost::AskDiscardUnsavable(QWidget*, const QString& question) {
    if (OnDiscardUnsavable) return OnDiscardUnsavable(question);
    ADD_FAILURE() << "unexpected question: " << question.toStdString();
    return false;
}

void TTestRecoveryHost::ShowNotice(QWidget*, const QString& message, bool) {
    if (OnNotice) return OnNotice(message);
    ADD_FAILURE() << "unexpected notice: " << message.toStdString();
}

void WindowTest::TearDown() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    form.reset();
    ResetWindowWorld();
}

void WindowTest::DialogAnswers(const QString& file) {
    desktop.chooseFile = [this, file](TOpenDialog& dialog) {
        filtersSeen << dialog.Filter;
        if (file.isEmpty()) return false;
        dialog.FileName = file;
        return true;
    };
}

void WindowTest::Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
}

void WindowTest::Open(const QString& file) {
    DialogAnswers(file);
    Click(form->OpenBtn);
}

void WindowTest::ShowAllPanes() {
    Click(form->SpeedButton6);
    Click(form->SpeedButton7);
}

void WindowTest::ClickRow(TMemo* memo, int row, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    QTest::mouseClick(memo->viewport(), button, mods, memo->ViewportFromClient(QPoint(30, 12 * row + 5)));
}

void WindowTest::ClickLine(TMemo* memo, int line) {
    memo->verticalScrollBar()->setValue(std::max(0, line - 2));
    QApplication::processEvents();
    ClickRow(memo, line - memo->verticalScrollBar()->value());
    EXPECT_EQ(CaretLine(memo), line);
}

void WindowTest::PutCaretOnLine(int line) {
    form->Memo1->setTextCursor(QTextCursor(form->Memo1->document()->findBlockByNumber(line)));
}

QStringList WindowTest::ListRows() const {
    QStringList rows;
    for (int i = 0; i < form->ListBox1->count(); ++i) rows << form->ListBox1->item(i)->text();
    return rows;
}
