#pragma once
// What the window asks of the user and the desktop around it: the questions and messages it
// shows, the file it lets the user choose, and the keyboard input it types into. The window is
// given one when it is made; MakeSystemDesktop's shows real dialogs, and tests give one that
// answers for the user and records what it was told.

#include <QString>
#include <memory>

#include "SaveChangesDialog.h"

class QWidget;
class TKeyboardInput;
class TOpenDialog;

class TDesktop {
  public:
    virtual ~TDesktop() = default;

    // The application's exception dialog: an error box titled "Sorvelle" with the text, whose
    // "." is already added (ExceptionText).
    virtual void ShowError(const QString& text) = 0;
    // Runs the file dialog; true when the user chose a file, whose path is then in FileName.
    virtual bool ChooseFile(TOpenDialog& dialog) = 0;
    // "Save changes?" before a project with unsaved changes is dropped.
    virtual TSaveChangesAnswer AskSaveChanges(QWidget* parent) = 0;
    // True when Save may write over a project file another program changed (SaveOverChangesQuestion).
    virtual bool AskSaveOverChanges(QWidget* parent, const QString& question) = 0;
    // True when a text read as Windows-1251 may be saved as UTF-8.
    virtual bool AskSaveAsUtf8(QWidget* parent, const QString& question) = 0;
    // True when a save may lose the records of lines from 500 on (LateRecordsMessage).
    virtual bool AskSaveWithoutLateRecords(QWidget* parent, const QString& message) = 0;
    // A message of an alignment, and its questions: Yes, No (and Cancel when asked for), No the
    // default; the QMessageBox button chosen, Cancel for a box closed without a choice.
    virtual void ShowAlignMessage(const QString& message) = 0;
    virtual int AskAlignQuestion(const QString& question, bool withCancel) = 0;
    // A message about a publication; a warning for a failure.
    virtual void ShowPublishMessage(const QString& message, bool failure) = 0;
    // Where synthetic keys go: the system's keyboard input.
    virtual TKeyboardInput& KeyboardInput() = 0;
};

// Message boxes titled "Sorvelle", the common file dialog, and the platform's keyboard input
// (made at first use).
std::unique_ptr<TDesktop> MakeSystemDesktop();
