#include "ProjectRecovery.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

#include "EditorState.h"
#include "ExceptionDialog.h"
#include "FileError.h"
#include "PictureArchive.h"
#include "ProjectBaseline.h"
#include "ProjectFiles.h"
#include "SafeSave.h"
#include "TMemo.h"

namespace {

using TItems = std::array<TItemRec, ItemTableSize>;

bool SameItems(const TItems& items) { return std::equal(items.begin(), items.end(), std::begin(ItemTable)); }

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

QString TRecoveryHost::Folder() const { return UserRecoveryFolder(); }

TRestoreAnswer TRecoveryHost::AskRestore(QWidget* parent, const QString& question) {
    return ::AskRestore(parent, question);
}

bool TRecoveryHost::AskDiscardUnsavable(QWidget* parent, const QString& question) {
    return ::AskDiscardUnsavable(parent, question);
}

void TRecoveryHost::ShowNotice(QWidget* parent, const QString& message, bool modal) {
    ShowRecoveryNotice(parent, message, modal);
}

void TRecoveryHost::SnapshotWritten(bool) {}

TProjectRecovery::TProjectRecovery(const TRecoveryPanes& panes, std::unique_ptr<TRecoveryHost> host)
    : QObject(panes.Window),
      panes_(panes),
      host_(host ? std::move(host) : std::make_unique<TRecoveryHost>()) {
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    writer_ = std::make_unique<TSnapshotWriter>([this](const QString&, bool written) {
        lastWriteFailed_ = !written;
        QMetaObject::invokeMethod(
            this, [this, written] { WriteFinished(written); }, Qt::QueuedConnection);
    });
}

TProjectRecovery::~TProjectRecovery() {
    // The last write finishes before this object goes; its report is dropped with the object.
    writer_.reset();
}

void TProjectRecovery::BeginOpen(const QString& chosen) {
    timer_.stop();
    key_.clear();
    wrote_ = false;
    openingKey_ = RecoveryKey(chosen);
    folder_ = host_->Folder();
    const QString lockPath = folder_.isEmpty() ? QString() : ProjectLockPath(folder_, chosen);
    if (lock_.Held() && lockedPath_ == lockPath) {
        readOnly_ = false;
        return;
    }
    lock_.Release();
    lockedPath_.clear();
    const TLockResult result =
        !folder_.isEmpty() && MakePrivateFolder(folder_) ? lock_.Acquire(lockPath) : TLockResult::Unavailable;
    // Without a lock of its own (no recovery folder, no locks on its file system) the archive's
    // lock still tells.
    readOnly_ = result == TLockResult::Busy;
    if (result == TLockResult::Held) lockedPath_ = lockPath;
}

void TProjectRecovery::EndOpen(const QString& chosen) {
    // Another program's lock on the archive tells as much as another window's lock.
    if (ArchiveReadOnly()) readOnly_ = true;
    if (readOnly_) {
        MakeArchiveReadOnly();
        lock_.Release();
        lockedPath_.clear();
        host_->ShowNotice(panes_.Window,
                          QStringLiteral("%1 is open in another Sorvelle window. It opens here read-only.")
                              .arg(FileNameOf(chosen)),
                          true);
        return;
    }
    key_ = openingKey_;
    resolvedName_ = ResolvedTextName(chosen);
    evaluated_ = false;
    failureShown_ = false;
    if (lock_.Held()) {
        // No other window saves this project: what a killed save left behind can go.
        RemoveStaleSnapshotTemporaries(folder_, key_);
        for (const char* ext : {"txr", "pos"})
            RemoveLeftTemporaries(CompanionName(chosen, QLatin1String(ext)));
        RemoveLeftTemporaries(chosen);
    }
    // The work is offered only to a project that got as far as its segment table and archive:
    // records restored into a half-opened one could be saved under another project's name.
    const bool loaded = EditorState.ArchiveName == CompanionName(chosen, QStringLiteral("ims"));
    struct TStartTimer {
        TProjectRecovery& recovery;
        ~TStartTimer() { recovery.timer_.start(recovery.host_->IntervalMs()); }
    } start{*this};
    if (loaded) OfferRestore(chosen);
}

void TProjectRecovery::OfferRestore(const QString& chosen) {
    const QString path = SnapshotPath(folder_, key_);
    TRecoverySnapshot snapshot;
    switch (ReadSnapshotFile(path, &snapshot)) {
        case TSnapshotRead::Missing:
            return;
        case TSnapshotRead::Unreadable:
        case TSnapshotRead::Damaged:
            return SetAside(path, chosen);
        case TSnapshotRead::Found:
            break;
    }
    // Another project whose name hashes alike: not this one's to offer or to remove.
    if (snapshot.TextName != resolvedName_) return;
    // What the files hold decides, not when they were written: a save killed after the text and
    // before the segment table leaves a text newer than the snapshot, and segments in no file.
    // Every file holding the snapshot's work (a save that ended before its snapshot could go)
    // leaves nothing to offer.
    if (FilesHoldSnapshot(snapshot, chosen)) {
        QFile::remove(path);
        return;
    }
    const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(snapshot.TimeMs).toLocalTime(),
                                            QLocale::ShortFormat);
    const QString question =
        QStringLiteral("Unsaved work on %1 from %2 was found. Restore it?").arg(FileNameOf(chosen), when);
    if (host_->AskRestore(panes_.Window, question) == TRestoreAnswer::Discard) {
        QFile::remove(path);
        return;
    }
    Restore(snapshot);
    // From here the snapshot is this window's work: it goes when the work is saved or let go.
    wrote_ = true;
}

void TProjectRecovery::SetAside(const QString& path, const QString& chosen) {
    const QString aside = path + QStringLiteral(".bad");
    // rename(2) replaces an older damaged one.
    const bool moved =
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0;
    host_->ShowNotice(panes_.Window,
                      moved
                          ? QStringLiteral("The unsaved work found for %1 is damaged and cannot be restored; "
                                           "it was set aside as %2.")
                                .arg(FileNameOf(chosen), aside)
                          : QStringLiteral("The unsaved work found for %1 is damaged and cannot be restored "
                                           "(%2).")
                                .arg(FileNameOf(chosen), path),
                      true);
}

void TProjectRecovery::Restore(const TRecoverySnapshot& snapshot) {
    // The texts first: whatever follows a change of the text must not move the records after
    // they are put back.
    TTextFormat text{snapshot.TextEncoding, 0};
    panes_.Text->setPlainText(ToEditorText(snapshot.Text, text));
    panes_.Text->Format = text;
    TTextFormat second{snapshot.SecondEncoding, 0};
    panes_.SecondText->setPlainText(ToEditorText(snapshot.SecondText, second));
    panes_.SecondText->Format = second;
    std::copy(snapshot.Items.begin(), snapshot.Items.end(), ItemTable);
    panes_.Records->update();
}

void TProjectRecovery::WatchDocuments() {
    QTextDocument* now[2] = {panes_.Text->document(), panes_.SecondText->document()};
    for (size_t i = 0; i < documents_.size(); ++i) {
        if (documents_[i] == now[i]) continue;
        if (documents_[i]) disconnect(documents_[i], nullptr, this, nullptr);
        documents_[i] = now[i];
        connect(now[i], &QTextDocument::contentsChange, this, [this] { ++changes_; });
        ++changes_;
    }
}

TRecoverySnapshot TProjectRecovery::Capture() const {
    TRecoverySnapshot s;
    s.TextName = resolvedName_;
    s.TimeMs = QDateTime::currentMSecsSinceEpoch();
    s.Text = panes_.Text->document()->toRawText();
    s.TextEncoding = panes_.Text->Format.encoding;
    s.SecondText = panes_.SecondText->document()->toRawText();
    s.SecondEncoding = panes_.SecondText->Format.encoding;
    std::copy(std::begin(ItemTable), std::end(ItemTable), s.Items.begin());
    return s;
}

TSnapshotWriter::TPrepare TProjectRecovery::SnapshotPreparation() const {
    return [text = panes_.Text->Format, second = panes_.SecondText->Format](TRecoverySnapshot& s) {
        s.Text = FromEditorText(MemoTextOfRaw(std::move(s.Text)), text);
        s.SecondText = FromEditorText(MemoTextOfRaw(std::move(s.SecondText)), second);
    };
}

void TProjectRecovery::Tick() {
    if (key_.isEmpty() || readOnly_) return;
    try {
        WatchDocuments();
        // Nothing typed and no record changed since the last look: the disk holds what it decided.
        if (evaluated_ && changes_ == evaluatedChanges_ && SameItems(evaluatedItems_)) return;
        evaluated_ = true;
        evaluatedChanges_ = changes_;
        std::copy(std::begin(ItemTable), std::end(ItemTable), evaluatedItems_.begin());
        if (ProjectChanged(*panes_.Text, *panes_.SecondText)) {
            writer_->Write(folder_, SnapshotPath(folder_, key_), Capture(), SnapshotPreparation());
            wrote_ = true;
        } else if (wrote_) {
            // Typed and taken back again: the files hold the work.
            RemoveSnapshot();
        }
    } catch (...) {
        // Out of memory for the copy: like a write that failed, and tried again next time.
        WriteFinished(false);
    }
}

void TProjectRecovery::BeforeSave(TTextEncoding text, TTextEncoding second) {
    if (key_.isEmpty() || readOnly_ || !ProjectChanged(*panes_.Text, *panes_.SecondText)) return;
    try {
        TRecoverySnapshot snapshot = Capture();
        snapshot.TextEncoding = text;
        snapshot.SecondEncoding = second;
        writer_->Write(folder_, SnapshotPath(folder_, key_), std::move(snapshot), SnapshotPreparation());
        wrote_ = true;
    } catch (...) {
        // Out of memory for the copy: the save goes on, with the last snapshot as it is.
    }
    writer_->Wait();
    // The next tick looks afresh, whatever the save does.
    evaluated_ = false;
}

void TProjectRecovery::RemoveSnapshot() {
    if (key_.isEmpty()) return;
    writer_->Wait();
    QFile::remove(SnapshotPath(folder_, key_));
    wrote_ = false;
    evaluated_ = false;
}

void TProjectRecovery::WriteFinished(bool written) {
    host_->SnapshotWritten(written);
    if (written) {
        failureShown_ = false;
        return;
    }
    evaluated_ = false;
    if (failureShown_ || key_.isEmpty()) return;
    failureShown_ = true;
    host_->ShowNotice(panes_.Window,
                      QStringLiteral("Cannot write the recovery file %1 (is the disk full?). Until it can be "
                                     "written, unsaved work on %2 is lost if Sorvelle ends unexpectedly.")
                          .arg(SnapshotPath(folder_, key_), FileNameOf(TextName)),
                      false);
}

void TProjectRecovery::Closed() {
    timer_.stop();
    writer_->Wait();
    key_.clear();
    readOnly_ = false;
    lock_.Release();
    lockedPath_.clear();
}

void TProjectRecovery::BeforeExit() {
    timer_.stop();
    // A full look, whatever the last tick saw.
    evaluated_ = false;
    Tick();
    writer_->Wait();
    if (lastWriteFailed_ && !key_.isEmpty()) {
        std::fprintf(stderr, "sorvelle: cannot write the recovery file %s\n",
                     QFile::encodeName(SnapshotPath(folder_, key_)).constData());
    }
}

TProjectRecovery::TOpening::TOpening(TProjectRecovery& recovery, const QString& chosen)
    : recovery_(recovery), chosen_(chosen) {
    recovery_.BeginOpen(chosen_);
}

TProjectRecovery::TOpening::~TOpening() {
    // Runs as the open command ends, also when it ends on a failure: the questions are asked, and
    // whatever fails in them is shown, without letting anything out of a destructor.
    ShowExceptionsOf([this] { recovery_.EndOpen(chosen_); });
}

void TProjectRecovery::CheckWritable() const {
    if (!readOnly_) return;
    throw EFileError(
        QStringLiteral("%1 is open in another Sorvelle window; save it there.").arg(FileNameOf(TextName)));
}

bool TProjectRecovery::AskDiscardReadOnlyChanges() {
    return host_->AskDiscardUnsavable(panes_.Window,
                                      QStringLiteral("%1 is open in another Sorvelle window, so the "
                                                     "changes made here cannot be saved. Discard them?")
                                          .arg(FileNameOf(TextName)));
}

void TProjectRecovery::SaveFailed() {
    evaluated_ = false;
    Tick();
}

void TProjectRecovery::WorkSavedOrDropped() { RemoveSnapshot(); }

void TProjectRecovery::WaitForWrites() {
    if (writer_) writer_->Wait();
}

QString TProjectRecovery::SnapshotPathFor(const QString& textName) const {
    return SnapshotPath(host_->Folder(), RecoveryKey(textName));
}
