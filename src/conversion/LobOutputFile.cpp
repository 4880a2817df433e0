#include "conversion/LobOutputFile.h"

#include "platform/core/Exception.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Where the system supports it, the value is written to a file without a
// name in the target's folder and linked under its name once complete: a run
// that is killed leaves nothing at all. Elsewhere a temporary name beside the
// target is renamed over it.

const QByteArray TempInfix = QByteArrayLiteral(".part-");
constexpr int MaxNameAttempts = 100;

QString Reason(int error) {
  return QString::fromStdString(std::generic_category().message(error));
}

[[noreturn]] void FailCreate(const QString &path, int error) {
  throw EQuenbyError(QStringLiteral("Cannot create file \"%1\": %2").arg(path, Reason(error)));
}

[[noreturn]] void FailWrite(const QString &path, int error) {
  throw EQuenbyError(QStringLiteral("Cannot write to file \"%1\": %2").arg(path, Reason(error)));
}

class TFileHandle {
public:
  explicit TFileHandle(int fd) : Fd(fd) {}
  ~TFileHandle() {
    if (Fd >= 0)
      ::close(Fd);
  }
  TFileHandle(const TFileHandle &) = delete;
  TFileHandle &operator=(const TFileHandle &) = delete;

  // Closes now; false (with errno) when the system reports a failed write.
  bool Close() {
    const int fd = Fd;
    Fd = -1;
    return ::close(fd) == 0;
  }

  int Fd;
};

// Removes a temporary name unless it was renamed away.
class TTempName {
public:
  explicit TTempName(QByteArray name) : Name(std::move(name)) {}
  ~TTempName() {
    if (!Name.isEmpty())
      ::unlink(Name.constData());
  }
  TTempName(const TTempName &) = delete;
  TTempName &operator=(const TTempName &) = delete;

  void Release() { Name.clear(); }

  QByteArray Name;
};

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
      FailWrite(path, written < 0 ? errno : EIO);
    data += written;
    left -= written;
  }
}

// Calls make with fresh names beside target until one is free; the name made.
template <class TMake> QByteArray MakeTempName(const QByteArray &target, TMake make) {
  for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
    const QByteArray name =
        target + TempInfix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    if (make(name))
      return name;
    if (errno != EEXIST)
      return {};
  }
  errno = EEXIST;
  return {};
}

// A file being replaced keeps its mode, as it would if it were rewritten in place.
void KeepMode(int fd, const QByteArray &target) {
  struct stat old;
  if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
    ::fchmod(fd, old.st_mode & 07777);
}

void RenameOver(TTempName &temp, const QByteArray &target, const QString &path) {
  if (::rename(temp.Name.constData(), target.constData()) != 0)
    FailCreate(path, errno);
  temp.Release();
}

void SaveThroughTempName(const QByteArray &target, const QString &path, QByteArrayView bytes) {
  int fd = -1;
  TTempName temp(MakeTempName(target, [&fd](const QByteArray &name) {
    fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0;
  }));
  if (temp.Name.isEmpty())
    FailCreate(path, errno);
  TFileHandle file(fd);
  WriteAll(file.Fd, bytes, path);
  KeepMode(file.Fd, target);
  if (!file.Close())
    FailWrite(path, errno);
  RenameOver(temp, target, path);
}

#ifdef O_TMPFILE

// Linking a file without a name goes through /proc; without it the
// temporary name is used.
bool CanLinkUnnamed() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Gives the file its name; a file already there is replaced in one step
// through a temporary name.
void LinkUnnamed(int fd, const QByteArray &target, const QString &path) {
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  const auto linkTo = [&self](const QByteArray &name) {
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
  };
  if (linkTo(target))
    return;
  if (errno != EEXIST)
    FailCreate(path, errno);
  KeepMode(fd, target);
  TTempName temp(MakeTempName(target, linkTo));
  if (temp.Name.isEmpty())
    FailCreate(path, errno);
  RenameOver(temp, target, path);
}

// false when the file system cannot make a file without a name.
bool SaveUnnamed(const QByteArray &target, const QString &path, QByteArrayView bytes) {
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArrayLiteral(".")
                                      : (slash == 0 ? QByteArrayLiteral("/") : target.left(slash));
  TFileHandle file(::open(folder.constData(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666));
  if (file.Fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR)
      return false;
    FailCreate(path, errno);
  }
  WriteAll(file.Fd, bytes, path);
  LinkUnnamed(file.Fd, target, path);
  if (!file.Close()) {
    const int error = errno;
    ::unlink(target.constData());
    FailWrite(path, error);
  }
  return true;
}

#endif

} // namespace

void SaveLobFile(const QString &path, QByteArrayView bytes) {
  const QByteArray target = QFile::encodeName(path);
#ifdef O_TMPFILE
  if (CanLinkUnnamed() && SaveUnnamed(target, path, bytes))
    return;
#endif
  SaveThroughTempName(target, path, bytes);
}

void SaveLobFileThroughTempName(const QString &path, QByteArrayView bytes) {
  SaveThroughTempName(QFile::encodeName(path), path, bytes);
}
