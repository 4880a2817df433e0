/*
 * String helpers that clean LOB names and extensions, derive sub-folders from a row number or a
 * key value, and join folder, name and extension with "/". They touch no file system and throw
 * EQuenbyError on an invalid block size or an empty name with an empty extension.
 */
#include "conversion/LobFileNames.h"

#include "conversion/FileUtils.h"
#include "platform/core/Exception.h"

#include <QStringList>

namespace {

const QChar Slash = QLatin1Char('/');
const QChar Backslash = QLatin1Char('\\');

struct TReplacement {
  QChar From;
  const char *To; // empty: the character is removed
};

// Applied in this order.
constexpr TReplacement NameReplacements[] = {
    {QLatin1Char('\n'), ""}, {QLatin1Char('\r'), ""}, {QLatin1Char('"'), ""},
    {QLatin1Char('?'), "_"}, {QLatin1Char(':'), "_"}, {QLatin1Char('\\'), "_"},
    {QLatin1Char('/'), "_"},
};

constexpr TReplacement ExtReplacements[] = {
    {QLatin1Char('\\'), ""},
    {QLatin1Char('/'), "."},
};

template <size_t N> QString Replaced(QString text, const TReplacement (&table)[N]) {
  for (const TReplacement &r : table)
    text.replace(r.From, QLatin1String(r.To));
  return text;
}

bool IsDotComponent(const QString &component) {
  return component == QLatin1String(".") || component == QLatin1String("..");
}

} // namespace

QString CleanLobFileName(const QString &name) {
  return Replaced(name, NameReplacements);
}

QString CleanLobFileExt(const QString &ext) {
  // Backslashes are dropped and slashes become dots, so "tar/gz" gives "tar.gz".
  return Replaced(RemoveLeadingDot(ext), ExtReplacements);
}

QString BlockSubFolder(qint64 n, qint64 rowsPerBlock) {
  if (rowsPerBlock < 1)
    throw EQuenbyError(QStringLiteral("The number of rows per sub-folder is %1; it must be at "
                                      "least 1.")
                           .arg(rowsPerBlock));
  // Rounds n down to the start of its block, taking n as 1-based. With n 250 and 100 rows per
  // block: 249/100*100+1 = 201, and last = 300, so the result is "201-300".
  const qint64 first = (n - 1) / rowsPerBlock * rowsPerBlock + 1;
  const qint64 last = first + rowsPerBlock - 1;
  return QString::number(first) + QLatin1Char('-') + QString::number(last);
}

QString FieldSubFolder(const QString &value) {
  QString text = value;
  // Slashes are flattened first, so only backslashes split the value into folders. Empty parts are
  // dropped and "." or ".." become "_". For example, "a/b\..\c" gives "a_b/_/c".
  text.replace(Slash, QLatin1Char('_'));
  QStringList components;
  for (const QString &component : text.split(Backslash, Qt::SkipEmptyParts))
    components << (IsDotComponent(component) ? QStringLiteral("_") : component);
  return components.join(Slash);
}

QString JoinLobFolder(const QString &folder, const QString &subFolder) {
  if (subFolder.isEmpty())
    return folder;
  // Adds a separator only when folder lacks a trailing one. An empty subFolder returns folder
  // unchanged.
  return folder.endsWith(Slash) ? folder + subFolder : folder + Slash + subFolder;
}

QString LobFilePath(const QString &folder, const QString &name, const QString &ext) {
  if (name.isEmpty() && ext.isEmpty())
    throw EQuenbyError(QStringLiteral("The file name is empty"));
  // An empty extension gives the name without a dot, and an empty name with an extension gives
  // ".ext".
  const QString fileName = ext.isEmpty() ? name : name + QLatin1Char('.') + ext;
  return folder.endsWith(Slash) ? folder + fileName : folder + Slash + fileName;
}
