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
int Generation = 0;

// A memo's text differs from `baseline` when its length as MemoText would give it does: the raw
// text holds one character fewer than the document (its last paragraph end), and every other
// paragraph end becomes two characters.
bool MemoDiffers(const QPlainTextEdit& memo, const QString& baseline) {
    const QTextDocument* doc = memo.document();
    const qsizetype length = qsizetype(doc->characterCount()) - 1 + (doc->blockCount() - 1);
    return length != baseline.size() || MemoText(memo) != baseline;
}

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
    ++Generation;
}

bool RecordsChanged() {
    for (int i = 0; i < ItemTableSize; ++i) {
        if (ItemTable[i] != Baseline.Items[size_t(i)]) return true;
    }
    return false;
}

bool TextsChanged(const QPlainTextEdit& text, const QPlainTextEdit& secondText) {
    return MemoDiffers(text, Baseline.Text) || MemoDiffers(secondText, Baseline.SecondText);
}

bool ProjectChanged(const QPlainTextEdit& text, const QPlainTextEdit& secondText) {
    return RecordsChanged() || TextsChanged(text, secondText);
}

int BaselineGeneration() { return Generation; }
