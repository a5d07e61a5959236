#pragma once
// Never losing marking work. While the project in the window has unsaved changes (ProjectChanged),
// a snapshot of them is written into the user's recovery folder every so often, right before
// each Save, and at once when the program is asked to end by a signal; Open offers it back after
// a crash. A project is open in one window only: a lock held from Open to the window's close
// tells a second window, which opens the project read-only and can neither save it nor write its
// snapshot.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>

#include "EditorState.h"
#include "ProjectLock.h"
#include "RecoveryDialogs.h"
#include "RecoverySnapshot.h"
#include "SnapshotWriter.h"
#include "TextEncoding.h"

class QWidget;
class TMemo;

// The parts of the window that recovery reads and restores: the two text panes, and the view
// that shows the records (repainted after a restore).
struct TRecoveryPanes {
    QWidget* Window = nullptr;  // parent of the questions, and of the recovery object
    TMemo* Text = nullptr;
    TMemo* SecondText = nullptr;
    QWidget* Records = nullptr;
};

inline constexpr int DefaultRecoveryInterval = 15000;

// What recovery needs from around it: where its files live, how often it looks at the work, and
// the user's answers. This one is the program's: the user's data folder and real message boxes;
// tests pass one of their own.
class TRecoveryHost {
  public:
    explicit TRecoveryHost(int intervalMs = DefaultRecoveryInterval) : intervalMs_(intervalMs) {}
    virtual ~TRecoveryHost() = default;
    TRecoveryHost(const TRecoveryHost&) = delete;
    TRecoveryHost& operator=(const TRecoveryHost&) = delete;

    // Where snapshots and locks live (UserRecoveryFolder); empty when the system names none.
    virtual QString Folder() const;
    // Milliseconds between two looks at the unsaved work.
    int IntervalMs() const { return intervalMs_; }
    virtual TRestoreAnswer AskRestore(QWidget* parent, const QString& question);
    virtual bool AskDiscardUnsavable(QWidget* parent, const QString& question);
    virtual void ShowNotice(QWidget* parent, const QString& message, bool modal);
    // The outcome of every snapshot write, on the GUI thread.
    virtual void SnapshotWritten(bool written);

  private:
    int intervalMs_;
};

// The recovery of one window's project; the window owns it (a Qt child) for its whole life.
class TProjectRecovery : public QObject {
  public:
    TProjectRecovery(const TRecoveryPanes& panes, std::unique_ptr<TRecoveryHost> host);
    ~TProjectRecovery() override;

    // Held by the open command from the moment the chosen text is in Memo1 to the command's end,
    // also when a later step fails. At the start it takes the project's lock, or finds that
    // another window holds it; at the end, once the project's baseline is taken, it says so when
    // the project opens read-only, or offers the unsaved work found for the project.
    class TOpening {
      public:
        TOpening(TProjectRecovery& recovery, const QString& chosen);
        ~TOpening();
        TOpening(const TOpening&) = delete;
        TOpening& operator=(const TOpening&) = delete;

      private:
        TProjectRecovery& recovery_;
        QString chosen_;
    };

    // True while the window's project is open in another window.
    bool ReadOnly() const { return readOnly_; }
    // Throws EFileError "NAME is open in another Sorvelle window; save it there." in such a window.
    void CheckWritable() const;
    // Asked instead of "Save changes?" in such a window, whose changes cannot be saved: true when
    // the user lets them go.
    bool AskDiscardReadOnlyChanges();

    // Save is about to write the project's files in these encodings: the snapshot is made to hold
    // exactly what it writes, and is on disk when this returns. A save cut short anywhere then
    // leaves the whole work offered at the next Open, and one that wrote every file leaves
    // nothing to offer.
    void BeforeSave(TTextEncoding text, TTextEncoding second);
    // A save failed part way: the work is written again at once, whatever the last look saw.
    void SaveFailed();
    // The project's unsaved work was saved, or is let go (Discard, or there was none): its
    // snapshot goes.
    void WorkSavedOrDropped();
    // The window closes: no more snapshots, and the lock is released.
    void Closed();
    // The program is about to end on a signal: the unsaved work is written now, and waited for.
    void BeforeExit();

    // What the timer runs; returns once the GUI thread's part is done.
    void Tick();
    // Returns once no snapshot waits to be written.
    void WaitForWrites();
    // The snapshot the work on a project's text is kept in.
    QString SnapshotPathFor(const QString& textName) const;

  private:
    void BeginOpen(const QString& chosen);
    void EndOpen(const QString& chosen);
    void WatchDocuments();
    // The texts as the documents hold them; SnapshotPreparation makes them what a save writes.
    TRecoverySnapshot Capture() const;
    TSnapshotWriter::TPrepare SnapshotPreparation() const;
    void OfferRestore(const QString& chosen);
    void SetAside(const QString& path, const QString& chosen);
    void Restore(const TRecoverySnapshot& snapshot);
    void RemoveSnapshot();
    void WriteFinished(bool written);

    using TItems = std::array<TItemRec, ItemTableSize>;

    TRecoveryPanes panes_;
    std::unique_ptr<TRecoveryHost> host_;
    QTimer timer_;
    TProjectLock lock_;
    QString lockedPath_;  // the lock file lock_ holds
    QString folder_;      // the recovery folder of the project being opened or open
    QString openingKey_;
    // The open project's key; empty while no project is open here, while it opens, and while it
    // is read-only: no snapshot is written then.
    QString key_;
    QByteArray resolvedName_;  // the open project's text, every link followed
    bool readOnly_ = false;
    bool wrote_ = false;  // a snapshot of this window's work is on disk or on its way there
    // What the last tick looked at: nothing changed since, and the disk holds what it decided.
    bool evaluated_ = false;
    quint64 changes_ = 0;  // edits of either text, counted by their documents
    quint64 evaluatedChanges_ = 0;
    TItems evaluatedItems_{};
    bool failureShown_ = false;  // one message per run of failed writes
    std::atomic<bool> lastWriteFailed_{false};
    std::array<QPointer<QTextDocument>, 2> documents_;
    std::unique_ptr<TSnapshotWriter> writer_;
};
