#pragma once
// The question asked before a project with unsaved changes is dropped (the window closes, or
// another project is opened): "Save changes?" with Save, Discard and Cancel.

#include <QMessageBox>
#include <QString>
#include <QWidget>

// A box titled "Sorvelle" with the text, `confirm` and Cancel, Cancel the default and what Escape
// or closing the box gives; true when confirm was clicked.
bool ConfirmOrCancel(QWidget* parent,
                     QMessageBox::Icon icon,
                     const QString& text,
                     QMessageBox::StandardButton confirm);

enum class TSaveChangesAnswer { Save, Discard, Cancel };

// A message box titled "Sorvelle"; closing the box without a choice is Cancel.
TSaveChangesAnswer AskSaveChanges(QWidget* parent);

// Asked before Save writes over a project file that another program changed since the window
// opened or saved it: "NAME was changed on disk by another program since it was opened or saved
// here. Save over it?", asked in a box with Save and Cancel (the default); true for Save.
QString SaveOverChangesQuestion(const QString& fileName);
bool AskSaveOverChanges(QWidget* parent, const QString& question);
