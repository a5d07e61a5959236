#include "LateRecordsDialog.h"

#include "SaveChangesDialog.h"

QString LateRecordsMessage(int lines) {
    return QString::asprintf(
        "Lines from 500 on have no record: the segments of %d lines from line 500 on will not be saved.",
        lines);
}

bool AskSaveWithoutLateRecords(QWidget* parent, const QString& message) {
    return ConfirmOrCancel(parent, QMessageBox::Warning, message, QMessageBox::Save);
}
