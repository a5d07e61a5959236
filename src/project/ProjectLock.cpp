#include "ProjectLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>

#include "RecoverySnapshot.h"

TLockResult TProjectLock::Acquire(const QString& path) {
    Release();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0) return TLockResult::Unavailable;
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? TLockResult::Busy : TLockResult::Unavailable;
    }
    fd_ = fd;
    return TLockResult::Held;
}

void TProjectLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

QString ProjectLockPath(const QString& folder, const QString& textName) {
    const QByteArray resolved = ResolvedTextName(textName);
    const qsizetype slash = resolved.lastIndexOf('/');
    const QByteArray parent = slash <= 0 ? QByteArray("/") : resolved.left(slash);
    struct stat st {};
    if (::stat(parent.constData(), &st) != 0) return LockPath(folder, RecoveryKey(textName));
    const QByteArray identity = QByteArray::number(quint64(st.st_dev)) + ':' +
                                QByteArray::number(quint64(st.st_ino)) + '/' + resolved.mid(slash + 1);
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha256);
    return LockPath(folder, QString::fromLatin1(hash.left(16).toHex()));
}
