/*
 * Builds the SQL fragments that read a grid's fields and key, and turns each row of a text-format
 * result back into held cells laid out the way those fragments produce them. SelectList gives one
 * column per field, or two for a long-capable field read prefixed (its prefix, then its
 * octet_length). A tableoid column follows when RowTableOid is set, and KeySendList appends the
 * key's binary forms. ReadCells walks the result columns in exactly that order, so a read must
 * pass ReadCells the same prefixed flag and flags it built its select list with. Bytea cells are
 * decoded to their bytes, and other cells keep the text bytes as received.
 */
#include "platform/data/PgResultShape.h"

#include "platform/data/PgIdentifier.h"

#include <QStringList>
#include <algorithm>
#include <libpq-fe.h>

namespace {

// The value of a text-format result cell: bytea decoded to its bytes.
QByteArray CellBytes(const TPgResult &result, int row, int column, bool bytea) {
  // A non-bytea value is kept as the text bytes libpq received.
  if (!bytea)
    return result.Bytes(row, column);
  // The hex form, decoded straight into the value (libpq's decoder costs an
  // allocation and a copy more, for every key of every row of a page).
  const char *text = PQgetvalue(result.Handle(), row, column);
  const int textLength = PQgetlength(result.Handle(), row, column);
  // The hex form is "\x" followed by two digits per byte, so "\x4142" decodes to "AB". fromRawData
  // wraps the text without copying it first.
  if (textLength >= 2 && text[0] == '\\' && text[1] == 'x')
    return QByteArray::fromHex(QByteArray::fromRawData(text + 2, textLength - 2));
  size_t length = 0;
  // Any other form goes through libpq's decoder, whose buffer is copied into the QByteArray and
  // then released with PQfreemem.
  unsigned char *raw = PQunescapeBytea(
      reinterpret_cast<const unsigned char *>(PQgetvalue(result.Handle(), row, column)), &length);
  // A null buffer means the decoder could not read the value; that is raised as an error rather
  // than kept as an empty cell.
  if (!raw)
    throw EQuenbyError(QStringLiteral("The server sent a bytea value that cannot be read."));
  QByteArray bytes(reinterpret_cast<const char *>(raw), qsizetype(length));
  PQfreemem(raw);
  return bytes;
}

} // namespace

// Assigning a fresh shape resets every member to its default, including ReadSettings and all
// flags.
void TPgResultShape::Clear() {
  *this = TPgResultShape();
}

const QStringList &TPgResultShape::ReadSettingNames() {
  // Each changes some type's text form (or how one is read from text); bytea
  // is compared by its bytes, but its text form is listed for completeness.
  static const QStringList names{
      QStringLiteral("DateStyle"),          QStringLiteral("IntervalStyle"),
      QStringLiteral("TimeZone"),           QStringLiteral("timezone_abbreviations"),
      QStringLiteral("extra_float_digits"), QStringLiteral("bytea_output"),
      QStringLiteral("lc_monetary"),        QStringLiteral("xmloption"),
      QStringLiteral("search_path")};
  return names;
}

// A name already held is matched without regard to case and its value is replaced, so "datestyle"
// overrides an entry "DateStyle". A new name is appended, which keeps one entry per setting.
void TPgResultShape::ReadUnder(const QString &name, const QString &value) {
  for (auto &[setting, held] : ReadSettings)
    if (setting.compare(name, Qt::CaseInsensitive) == 0) {
      held = value;
      return;
    }
  ReadSettings.emplace_back(name, value);
}

bool TPgResultShape::IsBytea(int field) const {
  return Fields[size_t(field)].BaseTypeOid == pgoid::Bytea;
}

bool TPgResultShape::IsLob(int field) const {
  return ::IsLob(Fields[size_t(field)].FieldType);
}

bool TPgResultShape::Prefixed() const {
  return std::any_of(Fields.cbegin(), Fields.cend(),
                     [](const TPgColumn &field) { return ::IsLob(field.FieldType); });
}

// True for an empty field list too. A single field with no table column behind it makes this
// false.
bool TPgResultShape::AllColumns() const {
  return std::none_of(ColumnNames.cbegin(), ColumnNames.cend(),
                      [](const QString &name) { return name.isEmpty(); });
}

// Needs at least one key field, a KeyColumns entry for each, and a non-empty operator and send
// function in every entry. A result with no key is never exact.
bool TPgResultShape::ExactKeys() const {
  return !KeyFields.empty() && KeyColumns.size() == KeyFields.size() &&
         std::none_of(KeyColumns.cbegin(), KeyColumns.cend(), [](const TPgKeyColumn &key) {
           return key.Equal.isEmpty() || key.Greater.isEmpty() || key.Send.isEmpty();
         });
}

// A non-bytea value is cast to text, so the comparison and octet_length count bytes, while substr
// takes characters of text or bytes of bytea. With number "3", the columns come out as the CASE
// result "AS c3" and the octet_length "AS l3", and the threshold is 65536.
QString PgPrefixAndLength(const TPgColumn &field, const QString &value, const QString &number) {
  const QString text =
      field.BaseTypeOid == pgoid::Bytea ? value : value + QStringLiteral("::pg_catalog.text");
  const QString as = number.isEmpty() ? QString() : QStringLiteral(" AS c") + number;
  const QString lengthAs = number.isEmpty() ? QString() : QStringLiteral(" AS l") + number;
  // One pass of arg: a name holding "%1" is never taken for a placeholder.
  return QStringLiteral("CASE WHEN pg_catalog.octet_length(%1) > %2 THEN "
                        "pg_catalog.substr(%1, 1, %3) ELSE %1 END%4, "
                        "pg_catalog.octet_length(%1)%5")
      .arg(text, QString::number(TPgResultShape::LongValueThreshold),
           QString::number(TPgResultShape::PrefixChars), as, lengthAs);
}

// A field whose ref is empty gets no column at all, and a long-capable field read prefixed gets
// two.
QString TPgResultShape::SelectList(const std::function<QString(int)> &ref, bool prefixed) const {
  QStringList list;
  for (int i = 0; i < FieldCount(); ++i) {
    const QString value = ref(i);
    if (!value.isEmpty())
      list << (prefixed && IsLob(i) ? PgPrefixAndLength(Fields[size_t(i)], value) : value);
  }
  return list.join(QStringLiteral(", "));
}

// Each key column name is quoted by PgQuoteIdentifier and prefixed with from and a dot, then
// joined with ", " in KeyFields order.
QString TPgResultShape::KeyOrder(const QString &from) const {
  QStringList order;
  for (const int field : KeyFields)
    order << from + QLatin1Char('.') + PgQuoteIdentifier(ColumnNames[size_t(field)]);
  return order.join(QStringLiteral(", "));
}

QString TPgResultShape::KeySendList(const std::function<QString(int)> &ref) const {
  QString list;
  // Each entry starts with ", ", so the result can be appended straight after a select list. It
  // stays empty when KeySends is off.
  if (KeySends)
    for (size_t i = 0; i < KeyFields.size(); ++i)
      list += QStringLiteral(", %1(%2)").arg(KeyColumns[i].Send, ref(KeyFields[i]));
  return list;
}

QString TPgResultShape::WholeValue(int field, const QString &ref) const {
  return IsBytea(field) ? ref : ref + QStringLiteral("::pg_catalog.text");
}

std::vector<TPgHeldValue> TPgResultShape::ReadCells(const TPgResult &result, int row,
                                                    bool prefixed) const {
  // The row is sized by StoredFieldCount. For example, 3 fields with RowTableOid and 2 key sends
  // give 6 cells: the tableoid in cell 3 and the key sends in cells 4 and 5.
  std::vector<TPgHeldValue> cells(static_cast<size_t>(StoredFieldCount()));
  // column runs ahead of i by one for each prefixed long field already read.
  int column = 0;
  for (int i = 0; i < FieldCount(); ++i) {
    TPgHeldValue &cell = cells[size_t(i)];
    cell.Null = result.IsNull(row, column);
    if (!cell.Null)
      cell.Data = CellBytes(result, row, column, IsBytea(i));
    ++column;
    if (prefixed && IsLob(i)) {
      if (!cell.Null) {
        // The length column follows the value column. Length is set only above the threshold: a
        // 70000-byte text keeps its first 1024 characters in Data and 70000 in Length, while a
        // short value keeps the default Length and its whole value.
        const qint64 length = result.Int64(row, column);
        if (length > LongValueThreshold)
          cell.Length = length;
      }
      ++column;
    }
  }
  if (RowTableOid) {
    TPgHeldValue &oid = cells[size_t(FieldCount())];
    oid.Null = result.IsNull(row, column);
    // The tableoid bytes are taken as text, whether or not the cell is null.
    oid.Data = result.Bytes(row, column);
    ++column;
  }
  // Key send cells start at KeySendCell(0) and run to the end of the row. Each is decoded as
  // bytea.
  for (int cell = KeySendCell(0); cell < StoredFieldCount(); ++cell, ++column) {
    cells[size_t(cell)].Null = result.IsNull(row, column);
    if (!cells[size_t(cell)].Null)
      cells[size_t(cell)].Data = CellBytes(result, row, column, true);
  }
  return cells;
}
