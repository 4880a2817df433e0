#include "conversion/import/LobImportRules.h"

#include "platform/core/Exception.h"
#include "textfiles/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

QString ImportKeyOfName(const QString &fileName, bool numericNameColumn, bool includeNameExt) {
  const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
  if (dot < 0 || (!numericNameColumn && includeNameExt))
    return fileName;
  return fileName.left(dot);
}

QString NumericImportKey(const QString &key, const QString &nameField) {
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
  QString folder = slash == 0 ? QStringLiteral("/") : filePath.left(std::max<qsizetype>(slash, 0));
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
    folder.chop(1);
  if (!lastComponentOnly || folder == QLatin1String("/"))
    return folder;
  return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray TextLobBytes(const QByteArray &fileBytes) {
  const QString bom = DetectBOMOfBytes(fileBytes.left(3));
  if (bom == QLatin1String(BomUtf8))
    return TextLobBytes(fileBytes.mid(3));
  const bool marked = bom != QLatin1String(BomEmpty);
  const QByteArray body = marked ? fileBytes.mid(2) : fileBytes;
  const QString encoding =
      marked ? BOMToEncodingName(bom) : GuessEncodingOfBytes(fileBytes.left(4));
  if (encoding == QLatin1String(EncodingUtf8) && body.isValidUtf8())
    return body;
  return DecodeText(body, encoding).toUtf8();
}

QByteArray ReadFileBytes(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString()));
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EQuenbyError(QStringLiteral("Cannot read file \"%1\": %2").arg(path, file.errorString()));
  return bytes;
}

namespace {

struct TOptionalColumn {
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
  QString assignments = quote(columns.Lob) + QLatin1String(" = ") + param(TImportSlot::Lob);
  for (const TOptionalColumn &column : optional)
    if (!column.Column.isEmpty())
      assignments +=
          QLatin1Char(',') + quote(column.Column) + QLatin1String(" = ") + param(column.Slot);
  const QString key = quote(columns.Name) + QLatin1String(" = ") + param(TImportSlot::Name);
  statement.Sql = QStringLiteral("update %1 set %2 where %3").arg(table, assignments, key);
  return statement;
}
