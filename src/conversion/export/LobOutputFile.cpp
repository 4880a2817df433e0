#include "conversion/export/LobOutputFile.h"

#include "platform/core/Exception.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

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

// A file this writer created, removed again unless Keep is called: what a
// failed write left in it must not look exported.
class TNewFile {
public:
  TNewFile(QByteArray name, int fd) : Name(std::move(name)), Fd(fd) {}
  ~TNewFile() {
    if (Fd >= 0)
      ::close(Fd);
    if (!Name.isEmpty())
      ::unlink(Name.constData());
  }
  TNewFile(const TNewFile &) = delete;
  TNewFile &operator=(const TNewFile &) = delete;

  // Closes the file; false (with errno) when the system reports a failed write.
  bool Close() {
    const int fd = Fd;
    Fd = -1;
    return ::close(fd) == 0;
  }
  void Keep() { Name.clear(); }

  QByteArray Name;
  int Fd;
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

// Writes and closes the file; it stays only when both succeed.
void Fill(TNewFile &file, const QString &path, QByteArrayView bytes) {
  WriteAll(file.Fd, bytes, path);
  if (!file.Close())
    FailWrite(path, errno);
}

// A file of that name is there: the value goes to a fresh name beside it,
// which is renamed over it once complete.
void Replace(const QByteArray &target, const QString &path, QByteArrayView bytes) {
  QByteArray name;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < MaxNameAttempts; ++attempt) {
    name = target + TempInfix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      FailCreate(path, errno);
  }
  if (fd < 0)
    FailCreate(path, EEXIST);
  TNewFile file(name, fd);
  // It keeps the mode of the file it replaces, as if that were rewritten in place.
  struct stat old;
  if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
    ::fchmod(file.Fd, old.st_mode & 07777);
  Fill(file, path, bytes);
  if (::rename(name.constData(), target.constData()) != 0)
    FailCreate(path, errno);
  file.Keep();
}

} // namespace

void SaveLobFile(const QString &path, QByteArrayView bytes) {
  const QByteArray target = QFile::encodeName(path);
  const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno != EEXIST)
      FailCreate(path, errno);
    Replace(target, path, bytes);
    return;
  }
  TNewFile file(target, fd);
  Fill(file, path, bytes);
  file.Keep();
}
