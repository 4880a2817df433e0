/*
 * Turns one scanned file into what an import stores: the key its name gives, the folder text
 * beside it, the bytes or UTF-8 text its LOB column receives, and the statement that carries them.
 * ReadFileBytes reads a file under the size limit. ReadTextLob or TextLobOfFile then decode those
 * bytes, and CheckImportTextSize applies the same limit to the decoded text. BuildImportStatement
 * fixes the order of the parameter slots, and a caller lays out each file's values in that order.
 */
#include "conversion/import/LobImportRules.h"

#include "platform/core/Exception.h"
#include "textfiles/FileUtils.h"

#include <QDir>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// With "12.3.pdf", a numeric column gives "12", and a text column keeping extensions gives
// "12.3.pdf". With "readme", which has no dot, the name is returned whole.
QString ImportKeyOfName(const QString &fileName, bool numericNameColumn, bool includeNameExt) {
  const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
  if (dot < 0 || (!numericNameColumn && includeNameExt))
    return fileName;
  return fileName.left(dot);
}

QString NumericImportKey(const QString &key, const QString &nameField) {
  // The pattern is anchored with \A and \z, so a trailing newline or space fails the match.
  // toLongLong leaves fits false on overflow, so "99999999999999999999" is refused even though it
  // is all digits. A leading sign is kept in the returned text.
  static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
  QString digits = key;
  digits.remove(QLatin1Char('_'));
  bool fits = false;
  if (wholeNumber.match(digits).hasMatch())
    digits.toLongLong(&fits);
  if (!fits)
    throw EQuenbyError(QStringLiteral("\"%1\" can not insert to field \"%2\"").arg(key, nameField));
  return digits;
}

QString CleanLoadFolder(const QString &folder) {
  return folder.isEmpty() ? folder : QDir::cleanPath(folder);
}

QString ImportFolderValue(const QString &filePath, bool lastComponentOnly) {
  const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
  // For "/in/sub/a.txt" this gives "/in/sub". For "/a.txt" the slash is at 0, so the root "/" is
  // kept. For "a.txt" the slash is -1, max gives 0, and the folder is empty.
  QString folder = slash == 0 ? QStringLiteral("/") : filePath.left(std::max<qsizetype>(slash, 0));
  // "/in//a.txt" leaves "/in/" here, which is chopped to "/in". The size check keeps a lone "/"
  // from being chopped.
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
    folder.chop(1);
  if (!lastComponentOnly || folder == QLatin1String("/"))
    return folder;
  // "/in/sub" gives "sub". An empty folder has no slash, so mid(0) returns it empty.
  return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray TextLobBytes(const QByteArray &fileBytes) {
  return ReadTextLob(fileBytes).Utf8;
}

TTextLob ReadTextLob(const QByteArray &fileBytes) {
  const QString bom = DetectBOMOfBytes(fileBytes.left(3));
  if (bom == QLatin1String(BomUtf8))
    return ReadTextLob(fileBytes.mid(3));
  const bool marked = bom != QLatin1String(BomEmpty);
  // Any other mark is a two-byte UTF-16 mark, which is dropped before decoding.
  const QByteArray body = marked ? fileBytes.mid(2) : fileBytes;
  const QString encoding =
      marked ? BOMToEncodingName(bom) : GuessEncodingOfBytes(fileBytes.left(4));
  if (encoding == QLatin1String(EncodingUtf8)) {
    if (body.isValidUtf8())
      return {body, TTextFileCoding::Utf8};
    // A stray byte leaves the file's UTF-8 characters as they are.
    const TLenientUtf8 text = DecodeLenientUtf8(body);
    // A body with no multi-byte UTF-8 character at all is labelled Windows1252. Otherwise it is
    // labelled as UTF-8 carrying stray bytes.
    return {text.Text.toUtf8(),
            text.MultiByte ? TTextFileCoding::Utf8WithStrayBytes : TTextFileCoding::Windows1252};
  }
  // Any encoding other than EncodingUtf8 and EncodingUnicode is labelled Utf16BE here.
  const TTextFileCoding coding = encoding == QLatin1String(EncodingUnicode)
                                     ? TTextFileCoding::Utf16LE
                                     : TTextFileCoding::Utf16BE;
  return {DecodeText(body, encoding).toUtf8(), coding};
}

QByteArray TextLobFileBytes(const QByteArray &fileBytes, const QString &extension) {
  return TextLobOfFile(fileBytes, extension).Utf8;
}

TTextLob TextLobOfFile(const QByteArray &fileBytes, const QString &extension) {
  // The extension is compared in any letter case. The bytes are labelled Utf8 whatever they hold,
  // so an RTF file never draws the stray-byte note.
  if (extension.toLower() == QLatin1String("rtf"))
    return {fileBytes, TTextFileCoding::Utf8};
  return ReadTextLob(fileBytes);
}

QString StrayBytesNote(const QString &path) {
  return QStringLiteral("The file \"%1\" is UTF-8 but for stray bytes that are no UTF-8: each "
                        "was stored as the one Windows-1252 character it stands for, every other "
                        "character as the file's UTF-8.")
      .arg(path);
}

namespace {

QString SystemMessage(int error) {
  return QString::fromStdString(std::generic_category().message(error));
}

// Produces messages such as "Cannot open file "x": No such file or directory", where the error
// text is taken from errno.
[[noreturn]] void FailReading(const char *what, const QString &shownPath, int error) {
  throw EQuenbyError(QStringLiteral("Cannot %1 file \"%2\": %3")
                         .arg(QLatin1String(what), shownPath, SystemMessage(error)));
}

void CheckFileSize(qint64 fileBytes, qint64 maxBytes) {
  if (fileBytes > maxBytes)
    throw EQuenbyError(QStringLiteral("The file is too large to import: %1 bytes, more than the "
                                      "%2 bytes one value of the database can hold.")
                           .arg(fileBytes)
                           .arg(maxBytes));
}

// Closes the descriptor on every way out of ReadFileBytes, including the exceptions raised by
// FailReading and CheckFileSize.
struct TFileCloser {
  int Fd;
  ~TFileCloser() { ::close(Fd); }
};

} // namespace

QByteArray ReadFileBytes(const QByteArray &localPath, const QString &shownPath, qint64 maxBytes) {
  // O_CLOEXEC keeps the descriptor out of any process started while the file is open.
  const int fd = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    FailReading("open", shownPath, errno);
  const TFileCloser closer{fd};
  struct stat info;
  if (::fstat(fd, &info) != 0)
    FailReading("read", shownPath, errno);
  // The size is checked before the buffer is allocated, so a file already too large is neither
  // allocated for nor read.
  CheckFileSize(info.st_size, maxBytes);
  QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
  qsizetype filled = 0;
  // Past the size it had, a file that grows while it is read is read on to
  // its end, within the limit, in small steps.
  char more[16 * 1024];
  for (;;) {
    const bool within = filled < bytes.size();
    // The preallocated buffer is filled first. Once it is full, each read goes into the small
    // buffer and is appended, so the array grows only for a file that grew.
    char *target = within ? bytes.data() + filled : more;
    const size_t room = within ? size_t(bytes.size() - filled) : sizeof more;
    const ssize_t got = ::read(fd, target, room);
    // A read interrupted by a signal is simply retried.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      FailReading("read", shownPath, errno);
    if (got == 0)
      break;
    if (!within)
      bytes.append(more, got);
    filled += got;
    // Checked after every read, so a file that keeps growing stops the read as soon as it passes
    // the limit.
    CheckFileSize(filled, maxBytes);
  }
  // If st_size was 10 but only 6 bytes came before end of file, the array shrinks to 6. A file
  // that grew to 20 already holds all 20.
  bytes.truncate(filled);
  return bytes;
}

void CheckImportTextSize(qint64 textBytes, qint64 maxBytes) {
  if (textBytes > maxBytes)
    throw EQuenbyError(QStringLiteral("The text of the file is too large to import: %1 bytes as "
                                      "UTF-8, more than the %2 bytes one value of the database "
                                      "can hold.")
                           .arg(textBytes)
                           .arg(maxBytes));
}

namespace {

struct TOptionalColumn {
  // Holds a reference to the caller's column name, so it is valid only during the call.
  const QString &Column;
  TImportSlot Slot;
};

} // namespace

TImportStatement BuildImportStatement(const TImportColumns &columns, const QString &table,
                                      bool update,
                                      const std::function<QString(const QString &)> &quote,
                                      int rows) {
  const TOptionalColumn optional[] = {{columns.Extension, TImportSlot::Extension},
                                      {columns.Folder, TImportSlot::Folder}};
  TImportStatement statement;
  // Each call appends a slot and numbers it by its position: the first slot is $1, the second $2,
  // and so on.
  auto param = [&statement](TImportSlot slot) {
    statement.Params << slot;
    return QStringLiteral("$%1").arg(statement.Params.size());
  };
  if (!update) {
    QString names = quote(columns.Name) + QLatin1Char(',') + quote(columns.Lob);
    QString values = param(TImportSlot::Name);
    values += QLatin1Char(',') + param(TImportSlot::Lob);
    for (const TOptionalColumn &column : optional) {
      if (column.Column.isEmpty())
        continue;
      names += QLatin1Char(',') + quote(column.Column);
      values += QLatin1Char(',') + param(column.Slot);
    }
    values = QLatin1Char('(') + values + QLatin1Char(')');
    // Params keeps one row's slots only, and callers repeat them per row. With an extension column
    // and three rows, the values read ($1,$2,$3),($4,$5,$6),($7,$8,$9).
    const qsizetype perRow = statement.Params.size();
    for (int row = 1; row < rows; ++row) {
      values += QLatin1String(",(");
      for (qsizetype i = 0; i < perRow; ++i)
        values += (i ? QStringLiteral(",$%1") : QStringLiteral("$%1")).arg(row * perRow + i + 1);
      values += QLatin1Char(')');
    }
    statement.Sql = QStringLiteral("insert into %1 (%2) values %3").arg(table, names, values);
    return statement;
  }
  // An update ignores rows. Its name parameter comes last, so with an extension column the order
  // is Lob $1, Extension $2, Name $3.
  QString assignments = quote(columns.Lob) + QLatin1String(" = ") + param(TImportSlot::Lob);
  for (const TOptionalColumn &column : optional)
    if (!column.Column.isEmpty())
      assignments +=
          QLatin1Char(',') + quote(column.Column) + QLatin1String(" = ") + param(column.Slot);
  const QString key = quote(columns.Name) + QLatin1String(" = ") + param(TImportSlot::Name);
  statement.Sql = QStringLiteral("update %1 set %2 where %3").arg(table, assignments, key);
  return statement;
}
