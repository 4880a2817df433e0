/*
 * Helpers for the export converters: the dictionary and row count for a statement, the check that
 * a field holds LOB data, and the append of one value with its tail at the file's current offset.
 * AppendLobBytes hands both parts to writev and carries on after short or interrupted writes. On
 * failure it trims the file back to where the value began before raising EQuenbyError of kind
 * FileSystem.
 */
#include "conversion/export/LobOutput.h"

#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "db/UniDBDictionary.h"
#include "platform/core/Exception.h"
#include "platform/data/PgReader.h"

#include <QFileDevice>
#include <cerrno>
#include <iterator>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>

std::unique_ptr<TDBDictionary> LobDictionary(TDBConnection &connection) {
  std::unique_ptr<TDBDictionary> dictionary = TDBObjectFactory::CreateDBDictionary(connection);
  if (!dictionary)
    throw EQuenbyError(QStringLiteral("There is no dictionary for the database type \"%1\".")
                           .arg(connection.ProviderName()));
  return dictionary;
}

qint64 CountLobRows(TDBDictionary &dictionary, const QString &sql) {
  auto *counting = dynamic_cast<TUniDBDictionary *>(&dictionary);
  return counting ? counting->GetRecordCount(sql) : -1;
}

int BindLobField(const TPgReader &reader, const QString &name) {
  const int field = reader.FieldByName(name);
  if (!IsLob(reader.FieldType(field)))
    throw EQuenbyError(QStringLiteral("Field \"%1\" is not a LOB field.").arg(name));
  return field;
}

namespace {

// The file is cut back to where the value began; written bytes of it went
// out before the failure.
[[noreturn]] void FailAppend(QFileDevice &file, qint64 written, int error) {
  const int fd = file.handle();
  // end is the current offset and written counts this value's bytes already out, so end - written
  // is where the value began. When lseek or ftruncate fails, the file is left as it is.
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end >= written && ::ftruncate(fd, end - written) == 0)
    ::lseek(fd, end - written, SEEK_SET);
  // One file takes every value: once a write fails no later value can follow
  // the ones before it, so the run ends here.
  throw EQuenbyError(
      QStringLiteral("Cannot write to file \"%1\": %2")
          .arg(file.fileName(), QString::fromStdString(std::generic_category().message(error))),
      TErrorKind::FileSystem);
}

} // namespace

void AppendLobBytes(QFileDevice &file, QByteArrayView bytes, QByteArrayView tail) {
  iovec parts[] = {{const_cast<char *>(bytes.data()), size_t(bytes.size())},
                   {const_cast<char *>(tail.data()), size_t(tail.size())}};
  iovec *part = parts;
  iovec *const end = std::end(parts);
  qint64 written = 0;
  for (;;) {
    // Empty parts are passed over, so an empty value with a two-byte tail writes only the tail,
    // and no parts left means the append is done.
    while (part != end && part->iov_len == 0)
      ++part;
    if (part == end)
      return;
    const ssize_t done = ::writev(file.handle(), part, int(end - part));
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      FailAppend(file, written, done < 0 ? errno : EIO);
    written += done;
    size_t left = size_t(done);
    // Whole parts the call covered are consumed, and a partly written part is advanced. With a
    // 10-byte value and a 2-byte tail, a call writing 7 leaves the value's last 3 bytes, and a
    // next call writing 5 finishes both.
    for (; part != end && left >= part->iov_len; ++part)
      left -= part->iov_len;
    if (left > 0) {
      part->iov_base = static_cast<char *>(part->iov_base) + left;
      part->iov_len -= left;
    }
  }
}
