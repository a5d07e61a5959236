#include "OutputPlace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray BaseOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// True when the folder holds nothing but "." and "..".
bool IsEmptyFolder(const QByteArray& path) {
    DIR* dir = ::opendir(path.constData());
    if (dir == nullptr) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

bool IsPreviousWebPage(const QByteArray& folder) {
    const int fd =
        ::open((folder + "/index.html").constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    QByteArray head(4096, '\0');
    const ssize_t got = ::read(fd, head.data(), size_t(head.size()));
    ::close(fd);
    return got > 0 && head.left(got).contains(WebPageGeneratorMark);
}

}  // namespace

QString DisplayName(const QByteArray& path) { return QString::fromUtf8(path); }

void RemoveTree(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = ::opendir(path.constData())) {
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
                RemoveTree(path + '/' + entry->d_name);
            }
            ::closedir(dir);
        }
        ::rmdir(path.constData());
    } else {
        ::unlink(path.constData());
    }
}

TOutputPlace::TOutputPlace(const QByteArray& finalPath, TKind kind) : final_(finalPath), kind_(kind) {
    const QString name = DisplayName(final_);
    if (final_.isEmpty() || BaseOf(final_).isEmpty()) {
        error_ = QStringLiteral("No name to write to");
        return;
    }
    struct stat st {};
    if (::stat(final_.constData(), &st) == 0) {
        if (kind_ == TKind::File && S_ISDIR(st.st_mode)) {
            error_ = QStringLiteral("%1 is a folder").arg(name);
            return;
        }
        if (kind_ == TKind::File && !S_ISREG(st.st_mode)) {
            error_ = QStringLiteral("%1 is not a regular file").arg(name);
            return;
        }
        if (kind_ == TKind::Folder && !S_ISDIR(st.st_mode)) {
            error_ = QStringLiteral("%1 is a file, not a folder").arg(name);
            return;
        }
        if (kind_ == TKind::Folder && !IsEmptyFolder(final_) && !IsPreviousWebPage(final_)) {
            error_ = QStringLiteral("%1 is a folder that holds other files; choose a new or empty folder")
                         .arg(name);
            return;
        }
    }
    const QByteArray folder = FolderOf(final_);
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error_ = QStringLiteral("The folder %1 does not exist").arg(DisplayName(folder));
        return;
    }
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        error_ =
            QStringLiteral("Cannot write in the folder %1: %2").arg(DisplayName(folder), SystemError(errno));
        return;
    }
    // Hidden, beside the final name, so that the rename stays within one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = folder + "/." + BaseOf(final_) + ".part-" +
                                     QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (kind_ == TKind::Folder) {
            if (::mkdir(candidate.constData(), 0777) == 0) {
                temporary_ = candidate;
                return;
            }
            if (errno != EEXIST) break;
        } else {
            if (::lstat(candidate.constData(), &st) != 0) {
                if (errno != ENOENT) break;
                temporary_ = candidate;
                return;
            }
            errno = EEXIST;
        }
    }
    error_ = QStringLiteral("Cannot write in the folder %1: %2").arg(DisplayName(folder), SystemError(errno));
}

TOutputPlace::~TOutputPlace() {
    if (!committed_ && !temporary_.isEmpty()) RemoveTree(temporary_);
}

bool TOutputPlace::Commit() {
    if (!Ready() || committed_) return false;
    struct stat st {};
    const bool exists = ::lstat(final_.constData(), &st) == 0;
    if (kind_ == TKind::File || !exists) {
        // A file is replaced in one step; a folder goes where nothing is.
        if (::rename(temporary_.constData(), final_.constData()) != 0) {
            error_ = QStringLiteral("Cannot write %1: %2").arg(DisplayName(final_), SystemError(errno));
            return false;
        }
        committed_ = true;
        return true;
    }
    // The previous folder and the new one change places in one step; the old one then goes.
    if (::renameat2(AT_FDCWD, temporary_.constData(), AT_FDCWD, final_.constData(), RENAME_EXCHANGE) == 0) {
        committed_ = true;
        RemoveTree(temporary_);
        return true;
    }
    // A file system without the exchange: the old folder is moved aside first.
    const QByteArray aside = temporary_ + ".old";
    if (::rename(final_.constData(), aside.constData()) != 0) {
        error_ = QStringLiteral("Cannot replace %1: %2").arg(DisplayName(final_), SystemError(errno));
        return false;
    }
    if (::rename(temporary_.constData(), final_.constData()) != 0) {
        const int error = errno;
        ::rename(aside.constData(), final_.constData());
        error_ = QStringLiteral("Cannot replace %1: %2").arg(DisplayName(final_), SystemError(error));
        return false;
    }
    committed_ = true;
    RemoveTree(aside);
    return true;
}
