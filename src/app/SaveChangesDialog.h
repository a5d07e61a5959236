#pragma once
// The question asked before a project with unsaved changes is dropped (the window closes, or
// another project is opened): "Save changes?" with Save, Discard and Cancel.

#include <QString>
#include <QWidget>

enum class TSaveChangesAnswer { Save, Discard, Cancel };

// A message box titled "Sorvelle"; closing the box without a choice is Cancel.
TSaveChangesAnswer AskSaveChanges(QWidget* parent);

// Asked before Save writes over a project file that another program changed since the window
// opened or saved it: "NAME was changed on disk by another program since it was opened or saved
// here. Save over it?", asked in a box with Save and Cancel (the default); true for Save.
QString SaveOverChangesQuestion(const QString& fileName);
bool AskSaveOverChanges(QWidget* parent, const QString& question);
