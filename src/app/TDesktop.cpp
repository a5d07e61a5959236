#include "TDesktop.h"

#include <QApplication>
#include <QMessageBox>

#include "KeyboardInput.h"
#include "LateRecordsDialog.h"
#include "SaveAsUtf8Dialog.h"
#include "TOpenDialog.h"

namespace {

class TSystemDesktop : public TDesktop {
  public:
    void ShowError(const QString& text) override {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Sorvelle"), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
    bool ChooseFile(TOpenDialog& dialog) override { return dialog.Execute(); }
    TSaveChangesAnswer AskSaveChanges(QWidget* parent) override { return ::AskSaveChanges(parent); }
    bool AskSaveOverChanges(QWidget* parent, const QString& question) override {
        return ::AskSaveOverChanges(parent, question);
    }
    bool AskSaveAsUtf8(QWidget* parent, const QString& question) override {
        return ::AskSaveAsUtf8(parent, question);
    }
    bool AskSaveWithoutLateRecords(QWidget* parent, const QString& message) override {
        return ::AskSaveWithoutLateRecords(parent, message);
    }
    void ShowAlignMessage(const QString& message) override {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Sorvelle"), message, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
    int AskAlignQuestion(const QString& question, bool withCancel) override {
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel) buttons |= QMessageBox::Cancel;
        QMessageBox box(QMessageBox::Question, QStringLiteral("Sorvelle"), question, buttons,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
        const int answer = box.exec();
        return answer == QMessageBox::Yes || answer == QMessageBox::No ? answer : int(QMessageBox::Cancel);
    }
    void ShowPublishMessage(const QString& message, bool failure) override {
        QMessageBox box(failure ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Sorvelle"),
                        message, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
    TKeyboardInput& KeyboardInput() override {
        // The display it uses lives as long as the application.
        if (!keys_) keys_ = MakeSystemKeyboardInput();
        return *keys_;
    }

  private:
    std::unique_ptr<TKeyboardInput> keys_;
};

}  // namespace

std::unique_ptr<TDesktop> MakeSystemDesktop() { return std::make_unique<TSystemDesktop>(); }
