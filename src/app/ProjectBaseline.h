#pragma once
// What the project in the window looked like at its last Open or Save (or when the window was
// built): the two texts and the item records. Whatever changes them, a typed character or any
// handler that writes ItemTable, shows up as a difference; nothing has to report it.

#include <QPlainTextEdit>
#include <QString>

// The memo's complete text with "\r\n" between its lines, exactly as a save writes it.
QString MemoText(const QPlainTextEdit& memo);
// The same from a copy of the memo document's raw text (QTextDocument::toRawText), on any thread.
QString MemoTextOfRaw(QString raw);

// The baseline of the project's two texts (the window's Memo1 and Memo2) and ItemTable as they are.
void TakeProjectBaseline(const QPlainTextEdit& text, const QPlainTextEdit& secondText);
// True when the texts or ItemTable differ from the last baseline.
bool ProjectChanged(const QPlainTextEdit& text, const QPlainTextEdit& secondText);
// Its two halves: ItemTable (500 records, cheap) and the texts (a copy of each text when their
// lengths agree with the baseline's).
bool RecordsChanged();
bool TextsChanged(const QPlainTextEdit& text, const QPlainTextEdit& secondText);
// Counts the baselines taken, so that a caller may keep TextsChanged's answer until the texts or
// the baseline change.
int BaselineGeneration();
