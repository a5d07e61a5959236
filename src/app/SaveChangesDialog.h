#pragma once
// The question asked before a project with unsaved changes is dropped (the window closes, or
// another project is opened): "Save changes?" with Save, Discard and Cancel.

#include <QString>
#include <QWidget>
#include <functional>

enum class TSaveChangesAnswer { Save, Discard, Cancel };

// A message box titled "Sorvelle"; closing the box without a choice is Cancel.
TSaveChangesAnswer AskSaveChanges(QWidget* parent);

// When set, AskSaveChanges calls this instead of showing a box (tests answer for the user).
inline std::function<TSaveChangesAnswer()> SaveChangesDialogOverride;

// Asked before Save writes over a project file that another program changed since the window
// opened or saved it: "NAME was changed on disk by another program since it was opened or saved
// here. Save over it?" with Save and Cancel (the default). True for Save.
bool AskSaveOverChanges(QWidget* parent, const QString& fileName);

// When set, AskSaveOverChanges calls this with the question instead of showing a box.
inline std::function<bool(const QString& question)> SaveOverChangesDialogOverride;
