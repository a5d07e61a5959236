#pragma once
// The one window fixture: a fresh editor world, a real window shown in the designed layout, and
// the dialogs answered by the test through the window's desktop: the file dialog returns a chosen
// name (or is cancelled), error messages are recorded, "Save changes?" is answered, synthetic keys
// are recorded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>

#include "ExceptionDialog.h"
#include "KeyboardInput.h"
#include "ProjectRecovery.h"
#include "SaveChangesDialog.h"
#include "SoundMain.h"
#include "TAddItemsForm.h"
#include "TDesktop.h"
#include "TOpenDialog.h"
#include "TestSupport.h"

// Answers for the user with the functions a test sets; where none is set, the real dialog shows.
class TTestDesktop : public TDesktop {
  public:
    std::function<void(const QString&)> showError;
    std::function<bool(TOpenDialog&)> chooseFile;
    std::function<TSaveChangesAnswer()> askSaveChanges;
    std::function<bool(const QString&)> askSaveOverChanges;
    std::function<bool(const QString&)> askSaveAsUtf8;
    std::function<bool(const QString&)> askSaveWithoutLateRecords;
    std::function<void(const QString&)> showAlignMessage;
    std::function<int(const QString&)> askAlignQuestion;
    std::function<void(const QString&, bool)> showPublishMessage;
    TRecordingKeyboardInput keys;  // the synthetic keys sent

    void ShowError(const QString& text) override { showError ? showError(text) : system->ShowError(text); }
    bool ChooseFile(TOpenDialog& dialog) override {
        return chooseFile ? chooseFile(dialog) : system->ChooseFile(dialog);
    }
    TSaveChangesAnswer AskSaveChanges(QWidget* parent) override {
        return askSaveChanges ? askSaveChanges() : system->AskSaveChanges(parent);
    }
    bool AskSaveOverChanges(QWidget* parent, const QString& question) override {
        return askSaveOverChanges ? askSaveOverChanges(question)
                                  : system->AskSaveOverChanges(parent, question);
    }
    bool AskSaveAsUtf8(QWidget* parent, const QString& question) override {
        return askSaveAsUtf8 ? askSaveAsUtf8(question) : system->AskSaveAsUtf8(parent, question);
    }
    bool AskSaveWithoutLateRecords(QWidget* parent, const QString& message) override {
        return askSaveWithoutLateRecords ? askSaveWithoutLateRecords(message)
                                         : system->AskSaveWithoutLateRecords(parent, message);
    }
    void ShowAlignMessage(const QString& message) override {
        showAlignMessage ? showAlignMessage(message) : system->ShowAlignMessage(message);
    }
    int AskAlignQuestion(const QString& question, bool withCancel) override {
        return askAlignQuestion ? askAlignQuestion(question) : system->AskAlignQuestion(question, withCancel);
    }
    void ShowPublishMessage(const QString& message, bool failure) override {
        showPublishMessage ? showPublishMessage(message, failure)
                           : system->ShowPublishMessage(message, failure);
    }
    TKeyboardInput& KeyboardInput() override { return keys; }

  private:
    std::unique_ptr<TDesktop> system = MakeSystemDesktop();
};

// Readable failure messages.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Recovery in a folder of the test's own, the user's answers given by the test. A question or
// notice no test expects fails the test.
class TTestRecoveryHost : public TRecoveryHost {
  public:
    explicit TTestRecoveryHost(QString folder, int intervalMs = DefaultRecoveryInterval)
        : TRecoveryHost(intervalMs), folder_(std::move(folder)) {}
    QString Folder() const override { return folder_; }
    TRestoreAnswer AskRestore(QWidget*, const QString& question) override;
    bool AskDiscardUnsavable(QWidget*, const QString& question) override;
    void ShowNotice(QWidget*, const QString& message, bool modal) override;
    void SnapshotWritten(bool written) override {
        if (OnWritten) OnWritten(written);
    }

    std::function<TRestoreAnswer(const QString& question)> OnRestore;
    std::function<bool(const QString& question)> OnDiscardUnsavable;
    std::function<void(const QString& message)> OnNotice;
    std::function<void(bool written)> OnWritten;

  private:
    QString folder_;
};

// ResetTestWorld and the window's world on top of it: no sound playing and the player emptied, the
// device output without observer.
void ResetWindowWorld();

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The window's recovery: by default in a folder of the fixture's, expecting no question.
    virtual std::unique_ptr<TRecoveryHost> MakeRecoveryHost();

    QString Path(const QString& name) const { return dir.filePath(name); }

    // The file dialog returns `file`; an empty name cancels it.
    void DialogAnswers(const QString& file);
    // A left click on a button, and the repaints it asked for.
    void Click(QAbstractButton* button);
    void Open(const QString& file);
    void Save() { Click(form->SaveBtn); }

    // Both toggles down: every pane in view, Memo1 126 pixels high (8 list rows).
    void ShowAllPanes();
    // A click in row `row` of a memo, a few pixels into the row.
    void ClickRow(TMemo* memo,
                  int row,
                  Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = {});
    // A left click on `line` of a memo, scrolled first so that the line is in view.
    void ClickLine(TMemo* memo, int line);
    // The caret on the start of `line` of Memo1, as the keyboard would put it.
    void PutCaretOnLine(int line);
    QStringList ListRows() const;
    // Record `line` gets Flag, Start and Finish; its PicCount too when pics is given.
    static void SetRecord(int line, int flag, int start, int finish, int pics = -1) {
        ItemTable[line].Flag = flag;
        ItemTable[line].Start = start;
        ItemTable[line].Finish = finish;
        if (pics >= 0) ItemTable[line].PicCount = int16_t(pics);
    }
    // Keys typed at the end of a memo.
    static void Type(QPlainTextEdit* memo, const QString& keys) {
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, keys);
    }
    // The waveform's selection, as a drag would leave it.
    static void Select(int32_t start, int32_t end) {
        EditorState.SelStart = start;
        EditorState.SelEnd = end;
    }
    // The selection, the marks, record `line`'s segment and the frames played as pairs, compared
    // with TSpan(first, second).
    using TSpan = std::pair<int32_t, int32_t>;
    static TSpan Selection() { return {EditorState.SelStart, EditorState.SelEnd}; }
    static TSpan Marks() { return {EditorState.MarkA, EditorState.MarkB}; }
    static TSpan Segment(int line) { return {ItemTable[line].Start, ItemTable[line].Finish}; }
    static TSpan PlayedFrames() { return {Player.PlayFrom, Player.PlayTo}; }

    // A window on the test's desktop (tests that make one of their own).
    std::unique_ptr<TAddItemsForm> MakeForm() {
        return std::make_unique<TAddItemsForm>(MakeRecoveryHost(), &desktop);
    }

    QTemporaryDir dir;
    QTemporaryDir userData;  // the user's data folder, apart from the project's
    TTestDesktop desktop;    // declared before the window, which uses it to the end
    std::unique_ptr<TAddItemsForm> form;
    QStringList messages;     // what the exception dialog showed
    QStringList filtersSeen;  // the file dialog's filter each time it ran
    int questions = 0;        // how often "Save changes?" was asked
    TSaveChangesAnswer answer = TSaveChangesAnswer::Cancel;
    TRecordingKeyboardInput& keys = desktop.keys;  // the synthetic keys sent
};
