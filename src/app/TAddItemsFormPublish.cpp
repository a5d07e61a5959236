// "Publish…": the project in the window, as it stands (unsaved changes included), published as an
// EPUB book or an offline web page by a dialog that works in the background.
#include <QShortcut>

#include "EditorState.h"
#include "ExceptionDialog.h"
#include "ProjectBaseline.h"
#include "PublishDialog.h"
#include "SoundMain.h"
#include "TAddItemsForm.h"
#include "TDesktop.h"
#include "TextFile.h"

namespace {

QStringList MemoLines(const TMemo& memo) {
    return FromEditorText(MemoText(memo), memo.Format).split(QStringLiteral("\r\n"));
}

}  // namespace

void TAddItemsForm::SetUpPublish() {
    PublishBtn = new QPushButton(QStringLiteral("Publish\u2026"), Panel7);
    PublishBtn->setObjectName(QStringLiteral("PublishBtn"));
    PublishBtn->setGeometry(176, 9, 75, 25);
    PublishBtn->setToolTip(QStringLiteral("Publish the project as an EPUB book or a web page (Ctrl+P)"));
    PublishBtn->show();
    connect(PublishBtn, &QAbstractButton::clicked, this,
            [this] { RunHandler([&] { PublishBtnClick(PublishBtn); }); });
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this] { RunHandler([&] { PublishBtnClick(PublishBtn); }); });
}

void TAddItemsForm::PublishBtnClick(QObject*) {
    if (TextName.isEmpty()) {
        desktop_->ShowPublishMessage(QStringLiteral("Open a project first."), true);
        return;
    }
    // Window-modal and not waited for: the handler ends, and the window takes no input until
    // the dialog closes, so the project cannot change under it.
    auto* dialog =
        new TPublishDialog(this, *desktop_, TextName, !MemoText(*Memo2).trimmed().isEmpty(), [this] {
            TPublishSource source;
            source.TextName = TextName;
            source.Lines = MemoLines(*Memo1);
            source.Translation = MemoLines(*Memo2);
            source.Records.assign(std::begin(ItemTable), std::end(ItemTable));
            source.RecordingPath = Player.FileName;
            source.ArchivePath = EditorState.ArchiveName;
            return source;
        });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}
