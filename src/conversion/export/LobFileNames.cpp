/*
 * Turns field values and row numbers into the pieces of an export path and joins them. Names and
 * extensions pass through a fixed replacement table in one scan that copies the text only when
 * something changes. Block sub-folders come from integer arithmetic on the row number, and field
 * sub-folders from splitting on backslashes. LobFilePath and JoinLobFolder put one slash between
 * parts, and bad input raises EQuenbyError.
 */
#include "conversion/export/LobFileNames.h"

#include "platform/core/Exception.h"
#include "textfiles/FileUtils.h"

#include <QStringList>

namespace {

const QChar Slash = QLatin1Char('/');
const QChar Backslash = QLatin1Char('\\');

struct TReplacement {
  char16_t From;
  char16_t To; // 0: the character is removed
};

// No replacement makes a character that another one replaces, so one pass
// gives what applying them one after the other would.
constexpr TReplacement NameReplacements[] = {
    {u'\n', 0}, {u'\r', 0}, {u'"', 0}, {u'?', u'_'}, {u':', u'_'}, {u'\\', u'_'}, {u'/', u'_'},
};

constexpr TReplacement ExtReplacements[] = {
    {u'\\', 0},
    {u'/', u'.'},
};

// This is a linear scan over tables of seven and two entries. It returns nullptr when c has no
// replacement.
template <size_t N> const TReplacement *FindReplacement(QChar c, const TReplacement (&table)[N]) {
  for (const TReplacement &r : table)
    if (c.unicode() == r.From)
      return &r;
  return nullptr;
}

// An export names a file per row: a name with nothing to replace, the usual
// case, is returned without a copy.
template <size_t N> QString Replaced(const QString &text, const TReplacement (&table)[N]) {
  qsizetype i = 0;
  while (i < text.size() && !FindReplacement(text[i], table))
    ++i;
  if (i == text.size())
    return text;
  QString out;
  out.reserve(text.size());
  // The prefix before the first hit is copied in one go, and the loop resumes at that hit: "a?b:c"
  // gives "a_b_c".
  out.append(text.constData(), i);
  for (; i < text.size(); ++i) {
    const TReplacement *r = FindReplacement(text[i], table);
    if (!r)
      out.append(text[i]);
    else if (r->To)
      out.append(QChar(r->To));
  }
  return out;
}

bool IsDotComponent(const QString &component) {
  return component == QLatin1String(".") || component == QLatin1String("..");
}

} // namespace

QString CleanLobFileName(const QString &name) {
  return Replaced(name, NameReplacements);
}

QString CleanLobFileExt(const QString &ext) {
  return Replaced(RemoveLeadingDot(ext), ExtReplacements);
}

QString BlockSubFolder(qint64 n, qint64 rowsPerBlock) {
  if (rowsPerBlock < 1)
    throw EQuenbyError(QStringLiteral("The number of rows per sub-folder is %1; it must be at "
                                      "least 1.")
                           .arg(rowsPerBlock));
  // Integer division brings the row down to the start of its block. For n 250 with 100 per block,
  // 249/100 is 2, and 2*100+1 gives 201, so the result is "201-300".
  const qint64 first = (n - 1) / rowsPerBlock * rowsPerBlock + 1;
  const qint64 last = first + rowsPerBlock - 1;
  return QString::number(first) + QLatin1Char('-') + QString::number(last);
}

QString FieldSubFolder(const QString &value) {
  QString text = value;
  // Slashes are replaced first, so only backslashes nest: "a\b/c" gives the components "a" and
  // "b_c", joined as "a/b_c".
  text.replace(Slash, QLatin1Char('_'));
  QStringList components;
  // Empty parts are skipped, so leading, trailing or doubled backslashes add no level, and a ".."
  // component becomes "_".
  for (const QString &component : text.split(Backslash, Qt::SkipEmptyParts))
    components << (IsDotComponent(component) ? QStringLiteral("_") : component);
  return components.join(Slash);
}

QString JoinLobFolder(const QString &folder, const QString &subFolder) {
  if (subFolder.isEmpty())
    return folder;
  // A trailing slash on folder is not doubled: "/out/" with "x" gives "/out/x".
  return folder.endsWith(Slash) ? folder + subFolder : folder + Slash + subFolder;
}

QString LobFilePath(const QString &folder, const QString &name, const QString &ext) {
  if (name.isEmpty() && ext.isEmpty())
    throw EQuenbyError(QStringLiteral("The file name is empty"));
  // Built in one allocation: an export builds a path per row.
  QString path;
  // The 2 covers the slash and the dot that may be appended.
  path.reserve(folder.size() + name.size() + ext.size() + 2);
  path.append(folder);
  if (!folder.endsWith(Slash))
    path.append(Slash);
  path.append(name);
  if (!ext.isEmpty())
    path.append(QLatin1Char('.')).append(ext);
  return path;
}
