#pragma once
// The project's files on disk while the window holds the project: another program (sorvelle-cli
// with --force, another editor) may write them meanwhile, and a Save would then silently replace
// that program's work. Their state is taken at Open and after each Save; a QFileSystemWatcher on
// the files and their folders notices a change as it happens, and Save asks before it writes over
// one.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class TProjectDiskWatch : public QObject {
  public:
    explicit TProjectDiskWatch(QObject* parent);

    // The files hold what the window holds now (after Open, after Save): changes are looked for
    // from here on. An empty list stops watching.
    void Take(const QStringList& files);
    // The first of the files another program changed (written, replaced, made or removed) since
    // Take; empty when none was.
    QString Changed();

  private:
    // What tells that a file was written: its identity, size and times. A file that does not
    // exist has none of them.
    struct TState {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const TState&) const = default;
    };
    static TState StateOf(const QString& file);
    void Look();
    void Watch();

    QFileSystemWatcher watcher_;
    QStringList files_;
    std::vector<TState> taken_;
    QString changed_;  // the first file found changed since Take
};
