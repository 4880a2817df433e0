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

// How a key column of the table is compared and found again: the operators
// of its key index's class, written so that no operator of the user's can
// stand in for them, and the function giving its type's binary form, which
// the server reads back as the very value whatever the session prints.
struct TPgKeyColumn {
  QString Equal;   // "OPERATOR(schema.=)"
  QString Greater; // "OPERATOR(schema.>)"
  QString Send;    // the quoted binary output function; empty where some part has none
  // Each is empty where the role may not call it.
};

struct TPgResultShape {
  // Values longer than this (bytes of bytea, UTF-8 bytes of text) are held
  // as their first PrefixChars characters (or bytes) and their length.
  static constexpr qint64 LongValueThreshold = 64 * 1024;
  static constexpr int PrefixChars = 1024;

  std::vector<TPgColumn> Fields;
  std::vector<QString> ColumnNames; // the table column behind each field; empty for none
  std::optional<QString> Table;     // quoted schema.table of an editable result
  // The table Table and PhysicalSource name, as it was when the rows were
  // learned: the same name may come to name another table (dropped and made
  // again, renamed in), whose rows are none of these.
  TPgOid TableOid = 0;
  std::vector<int> KeyFields;           // fields holding the primary key, in key order
  std::vector<TPgKeyColumn> KeyColumns; // how each of KeyFields compares
  QString ReadOnlyReason;               // empty for an editable result
  QString PhysicalSource;               // a table whose rows the role can read by address
  bool RowSecurity = false;             // the table filters rows by policies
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
  // Each row holds, after those cells, the binary form of each key field (a
  // bytea cell each, in key order), read beside the fields by KeySendList:
  // a post then finds the row by it, exactly, whatever its text showed.
  // Contract for a fetcher: it sets this for an editable result whose every
  // key has a binary form (ExactKeys) when its read path reads them. Rows
  // read otherwise leave it unset, and are found by the key's text as shown.
  bool KeySends = false;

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
  int StoredFieldCount() const { return KeySendCell(0) + (KeySends ? int(KeyFields.size()) : 0); }
  // The cell of the binary form of the keyIndex-th key field.
  int KeySendCell(int keyIndex) const { return FieldCount() + (RowTableOid ? 1 : 0) + keyIndex; }
  bool CanModify() const { return Table.has_value(); }
  bool IsBytea(int field) const;
  bool IsLob(int field) const;
  // Some field can hold a long value.
  bool Prefixed() const;
  bool AllColumns() const;
  // Every key field has a binary form that reads back, and operators, that
  // the role may call: its rows can be found again exactly and read in pages
  // after the last key read.
  bool ExactKeys() const;

  // The select list that reads the fields: ref gives each field's value
  // (empty: none); with prefixed, a long value comes as its prefix and its length.
  QString SelectList(const std::function<QString(int)> &ref, bool prefixed) const;
  // The key columns, quoted and qualified by the FROM item's name (so that
  // no output column of the same name stands in), in key order.
  QString KeyOrder(const QString &from) const;
  // ", " and the binary form of each key field, in key order; ref gives the
  // field's value. Empty without KeySends.
  QString KeySendList(const std::function<QString(int)> &ref) const;
  // A row of a text-format result read by SelectList(..., prefixed), with
  // RowTableOid its tableoid after that, and with KeySends the key's binary
  // forms last.
  std::vector<TPgHeldValue> ReadCells(const TPgResult &result, int row, bool prefixed) const;
  // How a whole value of the field is read in binary: a bytea's bytes, else its text.
  QString WholeValue(int field, const QString &ref) const;
};

// A long value as its prefix followed by its length (octet_length reads a
// stored value's size without fetching it, and substr fetches only the slice
// it returns); with a number, named cN and lN.
QString PgPrefixAndLength(const TPgColumn &field, const QString &value, const QString &number = {});
