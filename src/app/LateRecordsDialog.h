#pragma once
// The warning before a save that cannot keep every record: lines from 500 on own records in
// memory only (inserted lines pushed them there), and the segment table holds 500.

#include <QString>
#include <QWidget>

// "Lines from 500 on have no record: ..." with the number of such lines.
QString LateRecordsMessage(int lines);

// A warning box titled "Sorvelle" with the message, "Save" and "Cancel"; true for Save. Closing
// the box without a choice is Cancel.
bool AskSaveWithoutLateRecords(QWidget* parent, const QString& message);
