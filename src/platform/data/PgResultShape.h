#pragma once
// What the rows of a grid's statement are made of: its fields and, for an
// editable result, the table, its key and the column behind each field. The
// shape reader learns it, the read paths read rows by it, the poster posts
// by it and the dataset shows it.

#include "platform/data/PgConnection.h"
#include "platform/data/PgPackedRow.h"
#include "platform/data/PgUnit.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct TPgResultShape {
  // Values longer than this (bytes of bytea, UTF-8 bytes of text) are held
  // as their first PrefixChars characters (or bytes) and their length.
  static constexpr qint64 LongValueThreshold = 64 * 1024;
  static constexpr int PrefixChars = 1024;

  std::vector<TPgColumn> Fields;
  std::vector<QString> ColumnNames; // the table column behind each field; empty for none
  std::vector<bool> Equality;       // the field's type compares with "="
  std::optional<QString> Table;     // quoted schema.table of an editable result
  std::vector<int> KeyFields;       // fields holding the primary key, in key order
  QString ReadOnlyReason;           // empty for an editable result
  QString PhysicalSource;           // a table whose rows the role can read by address
  bool RowSecurity = false;         // the table filters rows by policies
  // The field's type holds a float4 or float8 somewhere in its make-up (as
  // itself, under a domain, as an array's element, a composite's attribute
  // or a range's subtype): under extra_float_digits below 1 its text may
  // stand for more than one value.
  std::vector<bool> Inexact;
  // The statement reads child tables of Table by inheritance (not partitions),
  // which may hold rows of the same key: a row is then found by its key and
  // the value, as read, of every column, and a post that would change more
  // than one row is undone. A read of the table alone (FROM ONLY) is not so.
  bool Inherited = false;
  // Posts change Table itself, never its children (a FROM ONLY read).
  bool Only = false;
  // Each row holds, after its fields, one more cell: the oid of the table it
  // was read from (its tableoid, as text), so that a post reaches that table's
  // row alone even where a child holds one with the same values. Contract
  // for a fetcher: it may set this for an Inherited result whose rows it
  // reads by a select list of its own from Table, with ", tableoid" last in
  // that list (ReadCells then reads the cell; the dataset's row store holds
  // StoredFieldCount() cells). Rows read otherwise leave it unset.
  bool RowTableOid = false;

  // The settings that shape the text form of values and how typed text is
  // read (DateStyle, TimeZone, extra_float_digits...), with the values the
  // rows were read under: every later page and count is read, and each post
  // matches the row as read and reads what the user typed, under exactly
  // these. The shape reader fills it from the session when it learns the
  // statement, which is just before the first read. Contract for a read
  // path: one that reads under other values of any of ReadSettingNames (say
  // extra_float_digits 1 in a savepoint of its own) calls ReadUnder for each
  // of them before the rows reach the grid.
  TPgSettings ReadSettings;
  static const QStringList &ReadSettingNames();
  void ReadUnder(const QString &name, const QString &value);

  void Clear();
  int FieldCount() const { return int(Fields.size()); }
  // The cells each row holds: the fields and any hidden cell after them.
  int StoredFieldCount() const { return FieldCount() + (RowTableOid ? 1 : 0); }
  bool CanModify() const { return Table.has_value(); }
  bool IsBytea(int field) const;
  bool IsLob(int field) const;
  // Some field can hold a long value.
  bool Prefixed() const;
  bool AllColumns() const;
  // Some key field is Inexact: its text may not find the key again exactly.
  bool InexactKey() const;

  // The select list that reads the fields: ref gives each field's value
  // (empty: none); with prefixed, a long value comes as its prefix and its length.
  QString SelectList(const std::function<QString(int)> &ref, bool prefixed) const;
  // The key columns, quoted, in key order.
  QString KeyOrder() const;
  // A row of a text-format result read by SelectList(..., prefixed), and with
  // RowTableOid its tableoid after that.
  std::vector<TPgHeldValue> ReadCells(const TPgResult &result, int row, bool prefixed) const;
  // How a whole value of the field is read in binary: a bytea's bytes, else its text.
  QString WholeValue(int field, const QString &ref) const;
};

// A long value as its prefix followed by its length (octet_length reads a
// stored value's size without fetching it, and substr fetches only the slice
// it returns); with a number, named cN and lN.
QString PgPrefixAndLength(const TPgColumn &field, const QString &value, const QString &number = {});
