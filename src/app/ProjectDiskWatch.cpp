#include "ProjectDiskWatch.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

TProjectDiskWatch::TProjectDiskWatch(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Look(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Look(); });
}

TProjectDiskWatch::TState TProjectDiskWatch::StateOf(const QString& file) {
    struct stat st {};
    TState state;
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0) return state;
    state.exists = true;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return state;
}

void TProjectDiskWatch::Take(const QStringList& files) {
    files_ = files;
    taken_.clear();
    for (const QString& file : files_) taken_.push_back(StateOf(file));
    changed_.clear();
    Watch();
}

void TProjectDiskWatch::Watch() {
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    // The folders as well: a save by rename replaces a file, which the watch on the old one
    // then loses, and a file may be made where there was none.
    QStringList paths;
    for (const QString& file : files_) {
        if (QFileInfo::exists(file)) paths << file;
        const QString folder = QFileInfo(file).absolutePath();
        if (!paths.contains(folder)) paths << folder;
    }
    if (!paths.isEmpty()) watcher_.addPaths(paths);
}

void TProjectDiskWatch::Look() {
    for (size_t i = 0; i < taken_.size() && changed_.isEmpty(); ++i) {
        if (!(StateOf(files_[qsizetype(i)]) == taken_[i])) changed_ = files_[qsizetype(i)];
    }
    // A replaced file is watched again under its name.
    for (const QString& file : files_) {
        if (QFileInfo::exists(file) && !watcher_.files().contains(file)) watcher_.addPath(file);
    }
}

QString TProjectDiskWatch::Changed() {
    // The watcher's news may still wait in the event queue: the files are looked at now.
    Look();
    return changed_;
}
