#include "conversion/export/LobOutputFile.h"

#include "platform/core/Exception.h"

#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// A temporary name is short whatever the final name: a name that fits the
// folder once fits it every time. The leading dot keeps it out of sight.
const QByteArray TempPrefix = QByteArrayLiteral(".pgq-");
constexpr int MaxNameAttempts = 100;

// Whether the folder's file system makes unnamed files; learned from the
// first folder that does not, so that its later files go straight to the
// named way.
std::atomic<bool> UnnamedFilesRefused{false};

QString Reason(int error) {
  return QString::fromStdString(std::generic_category().message(error));
}

[[noreturn]] void FailCreate(const QString &path, int error) {
  throw EQuenbyError(QStringLiteral("Cannot create file \"%1\": %2").arg(path, Reason(error)),
                     LobFileErrorKind(error));
}

[[noreturn]] void FailWrite(const QString &path, int error) {
  throw EQuenbyError(QStringLiteral("Cannot write to file \"%1\": %2").arg(path, Reason(error)),
                     LobFileErrorKind(error));
}

QByteArray FolderOf(const QByteArray &target) {
  const qsizetype slash = target.lastIndexOf('/');
  if (slash < 0)
    return QByteArrayLiteral(".");
  return slash == 0 ? QByteArrayLiteral("/") : target.left(slash);
}

QByteArray TempNameBeside(const QByteArray &target) {
  const qsizetype slash = target.lastIndexOf('/');
  return target.left(slash + 1) + TempPrefix +
         QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// A file being written, removed again unless it was linked in under its
// final name: what a failed write left in it must not look exported.
class TNewFile {
public:
  ~TNewFile() {
    if (Fd >= 0)
      ::close(Fd);
    if (!TempName.isEmpty())
      ::unlink(TempName.constData());
  }

  // Closes the file; false (with errno) when the system reports a failed write.
  bool Close() {
    const int fd = Fd;
    Fd = -1;
    return ::close(fd) == 0;
  }

  int Fd = -1;
  // The name the file has until it gets its final one; empty for an unnamed file.
  QByteArray TempName;
};

// An unnamed file in the folder, which no name shows until it is complete
// and linked in, so that a process killed while writing leaves nothing.
// False when the folder's file system makes no unnamed files.
bool OpenUnnamed(TNewFile &file, const QByteArray &folder, const QString &path) {
  if (UnnamedFilesRefused.load())
    return false;
  file.Fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (file.Fd >= 0)
    return true;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    FailCreate(path, errno);
  UnnamedFilesRefused.store(true);
  return false;
}

void OpenNamed(TNewFile &file, const QByteArray &target, const QString &path) {
  for (int attempt = 0; file.Fd < 0 && attempt < MaxNameAttempts; ++attempt) {
    file.TempName = TempNameBeside(target);
    file.Fd = ::open(file.TempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.Fd < 0 && errno != EEXIST) {
      file.TempName.clear();
      FailCreate(path, errno);
    }
  }
  if (file.Fd < 0) {
    file.TempName.clear();
    FailCreate(path, EEXIST);
  }
}

// Gives the unnamed file a name; false with errno set when that fails.
bool LinkUnnamed(int fd, const QByteArray &name) {
  // Linking through the descriptor itself needs a privilege; the process's own
  // view of it in /proc does not.
  static std::atomic<bool> descriptorRefused{false};
  if (!descriptorRefused.load()) {
    if (::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0)
      return true;
    if (errno != ENOENT && errno != EPERM)
      return false;
    if (errno == EPERM || ::access("/proc/self/fd", X_OK) == 0)
      descriptorRefused.store(true);
  }
  const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
  return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// The value leaves straight from the caller's buffer, in one call unless the
// system takes less.
void WriteAll(int fd, QByteArrayView bytes, const QString &path) {
  const char *data = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, size_t(left));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      FailWrite(path, written < 0 ? errno : ENOSPC);
    data += written;
    left -= written;
  }
}

// It keeps the mode of the file it replaces, as if that were rewritten in place.
void KeepModeOf(const QByteArray &target, int fd) {
  struct stat old;
  if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
    ::fchmod(fd, old.st_mode & 07777);
}

// The complete file takes the final name: linked in when no file has it,
// else renamed over the one there in one step, with that one's mode.
void Publish(TNewFile &file, const QByteArray &target, const QString &path) {
  if (file.TempName.isEmpty()) {
    if (LinkUnnamed(file.Fd, target))
      return;
    if (errno != EEXIST)
      FailCreate(path, errno);
    KeepModeOf(target, file.Fd);
    for (int attempt = 0; file.TempName.isEmpty() && attempt < MaxNameAttempts; ++attempt) {
      const QByteArray name = TempNameBeside(target);
      if (LinkUnnamed(file.Fd, name))
        file.TempName = name;
      else if (errno != EEXIST)
        FailCreate(path, errno);
    }
    if (file.TempName.isEmpty())
      FailCreate(path, EEXIST);
  }
  if (::rename(file.TempName.constData(), target.constData()) != 0)
    FailCreate(path, errno);
  file.TempName.clear();
}

} // namespace

TErrorKind LobFileErrorKind(int error) {
  switch (error) {
  case ENOSPC:
  case EDQUOT:
  case EROFS:
  case EACCES:
  case EPERM:
  case EIO:
  case EMFILE:
  case ENFILE:
  case ENOMEM:
  case ESTALE:
    return TErrorKind::FileSystem;
  default:
    return TErrorKind::General;
  }
}

void SaveLobFile(const QString &path, QByteArrayView bytes) {
  const QByteArray target = QFile::encodeName(path);
  TNewFile file;
  if (!OpenUnnamed(file, FolderOf(target), path))
    OpenNamed(file, target, path);
  WriteAll(file.Fd, bytes, path);
  // Linking needs the descriptor open; its close reports a failed write
  // later on some file systems, which must not leave the file named.
  if (file.TempName.isEmpty()) {
    Publish(file, target, path);
    if (!file.Close()) {
      const int error = errno;
      ::unlink(target.constData());
      FailWrite(path, error);
    }
    return;
  }
  KeepModeOf(target, file.Fd);
  if (!file.Close())
    FailWrite(path, errno);
  Publish(file, target, path);
}
