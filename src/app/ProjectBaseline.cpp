#include "ProjectBaseline.h"

#include <QTextDocument>
#include <array>

#include "EditorState.h"
#include "TAddItemsForm.h"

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

void TakeProjectBaseline(const TAddItemsForm& form) {
    Baseline.Text = MemoText(*form.Memo1);
    Baseline.SecondText = MemoText(*form.Memo2);
    std::copy(std::begin(ItemTable), std::end(ItemTable), Baseline.Items.begin());
}

bool ProjectChanged(const TAddItemsForm& form) {
    for (int i = 0; i < ItemTableSize; ++i) {
        if (ItemTable[i] != Baseline.Items[size_t(i)]) return true;
    }
    return MemoText(*form.Memo1) != Baseline.Text || MemoText(*form.Memo2) != Baseline.SecondText;
}
