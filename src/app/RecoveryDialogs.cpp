#include "RecoveryDialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "SaveChangesDialog.h"

TRestoreAnswer AskRestore(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Sorvelle"), question, QMessageBox::NoButton,
                    parent);
    QPushButton* restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(restore);
    box.setEscapeButton(restore);
    box.exec();
    return box.clickedButton() == discard ? TRestoreAnswer::Discard : TRestoreAnswer::Restore;
}

bool AskDiscardUnsavable(QWidget* parent, const QString& question) {
    return ConfirmOrCancel(parent, QMessageBox::Question, question, QMessageBox::Discard);
}

void ShowRecoveryNotice(QWidget* parent, const QString& message, bool modal) {
    if (modal) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Sorvelle"), message, QMessageBox::Ok, parent);
        box.exec();
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Sorvelle"), message, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
