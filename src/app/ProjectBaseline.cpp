#include "ProjectBaseline.h"

#include <QTextDocument>
#include <array>

#include "EditorState.h"

namespace {

struct TProjectBaseline {
    QString Text;
    QString SecondText;
    std::array<TItemRec, ItemTableSize> Items;
};

// In static storage like the state it mirrors; one window per run.
TProjectBaseline Baseline;

}  // namespace

QString MemoText(const QPlainTextEdit& memo) {
    // The raw text keeps every character (the plain text would turn a no-break space into a
    // space); lines are separated by U+2029.
    return MemoTextOfRaw(memo.document()->toRawText());
}

QString MemoTextOfRaw(QString raw) {
    raw.replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\r\n"));
    return raw;
}

void TakeProjectBaseline(const QPlainTextEdit& text, const QPlainTextEdit& secondText) {
    Baseline.Text = MemoText(text);
    Baseline.SecondText = MemoText(secondText);
    std::copy(std::begin(ItemTable), std::end(ItemTable), Baseline.Items.begin());
}

bool ProjectChanged(const QPlainTextEdit& text, const QPlainTextEdit& secondText) {
    for (int i = 0; i < ItemTableSize; ++i) {
        if (ItemTable[i] != Baseline.Items[size_t(i)]) return true;
    }
    return MemoText(text) != Baseline.Text || MemoText(secondText) != Baseline.SecondText;
}
