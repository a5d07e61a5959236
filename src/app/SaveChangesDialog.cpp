#include "SaveChangesDialog.h"

#include <QMessageBox>

TSaveChangesAnswer AskSaveChanges(QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Sorvelle"), QStringLiteral("Save changes?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save:
            return TSaveChangesAnswer::Save;
        case QMessageBox::Discard:
            return TSaveChangesAnswer::Discard;
        default:
            return TSaveChangesAnswer::Cancel;
    }
}

QString SaveOverChangesQuestion(const QString& fileName) {
    return QStringLiteral(
               "%1 was changed on disk by another program since it was opened or saved here. Save over it?")
        .arg(fileName);
}

bool ConfirmOrCancel(QWidget* parent,
                     QMessageBox::Icon icon,
                     const QString& text,
                     QMessageBox::StandardButton confirm) {
    QMessageBox box(icon, QStringLiteral("Sorvelle"), text, confirm | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == confirm;
}

bool AskSaveOverChanges(QWidget* parent, const QString& question) {
    return ConfirmOrCancel(parent, QMessageBox::Warning, question, QMessageBox::Save);
}
