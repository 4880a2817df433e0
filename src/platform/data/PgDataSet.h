#pragma once
// An editable dataset over one query, for the SQL window's grid, its navigator
// and the field editors: rows are fetched as they are needed, large values are
// held as a short prefix and read whole on demand, and edits are posted one row
// at a time by the table's primary key.
//
// Browsing runs a cursor on a connection of the dataset's own, opened with the
// shared connection's logon settings, inside a transaction that ends once the
// last row is read (or when the dataset closes): the shared connection is never
// left inside a transaction or a half-read result. When the shared connection
// is already in a transaction the user began, the cursor runs there instead, so
// the rows are those that transaction sees. Edits, inserts and deletes are
// single autocommit statements on the shared connection.
//
// Values longer than LongValueThreshold bytes arrive as their first
// PrefixChars characters (or bytes) and their length; Value() reads the whole
// value by the row's key, or for a result without one by its position through a
// second cursor in the same transaction (same snapshot, same rows).

#include "platform/data/PgConnection.h"
#include "platform/data/PgPackedRow.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TPgDataSet : public QObject {
  Q_OBJECT

public:
  enum TState { dsInactive, dsBrowse, dsEdit, dsInsert };

  static constexpr qint64 LongValueThreshold = 64 * 1024;
  static constexpr int PrefixChars = 1024;
  static constexpr int DefaultFetchRows = 200;

  // connection: the program's shared connection, which must outlive the dataset.
  explicit TPgDataSet(TPgConnection &connection, QObject *parent = nullptr);
  ~TPgDataSet() override;

  // Opens one statement (a text holding several is refused before anything
  // runs) and fetches its first rows.
  void Open(const QString &sql);
  void Close();
  // Opens the same statement again; the current row keeps its number where it can.
  void Refresh();
  bool Active() const { return FState != dsInactive; }
  TState State() const { return FState; }
  const QString &Sql() const { return FSql; }

  int FieldCount() const { return int(FFields.size()); }
  const TPgColumn &Field(int field) const;
  QString FieldName(int field) const { return Field(field).Name; }
  TFieldType FieldType(int field) const { return Field(field).FieldType; }
  // -1 when there is none; an exact match first, then one without regard to case.
  int FieldIndex(const QString &name) const;

  // Whether rows can be edited, inserted and deleted: the result holds the rows
  // of one table with its whole primary key.
  bool CanModify() const { return FTable.has_value(); }
  // Why the result is read-only; empty when it is not.
  const QString &ReadOnlyReason() const { return FReadOnlyReason; }
  // A field that is no column of the table (an expression) cannot be edited.
  bool FieldReadOnly(int field) const;
  // The quoted table name of an editable result; empty otherwise.
  QString TableName() const;

  // Rows held so far, and whether the statement has no more.
  qint64 FetchedCount() const { return qint64(FRows.size()); }
  bool AllFetched() const { return FAllFetched; }
  // Fetches up to rows more; returns how many came.
  qint64 FetchMore(qint64 rows = DefaultFetchRows);
  void FetchAll();
  // The full number of records of the statement, from a count on the server
  // (asked once per open); -1 when the count fails. Rows inserted or deleted
  // here are added or taken off.
  qint64 RecordCount();

  // The current row counted from 0; -1 when there are no rows.
  qint64 RecNo() const { return FCurrent; }
  bool IsEmpty() const { return FRows.empty(); }
  // Set when a move tried to go before the first row / past the last one.
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  // Moves post a pending edit first (an edit without changes is dropped).
  void First();
  void Prior();
  void Next();
  void Last();
  void MoveTo(qint64 row);

  // Values of a row as the grid shows it: a pending edit shows its new values.
  bool IsNull(qint64 row, int field) const;
  // Whether the row holds the whole value (false for a long value's prefix).
  bool IsComplete(qint64 row, int field) const;
  // The value's length in bytes (its UTF-8 bytes for text), 0 for NULL.
  qint64 ValueLength(qint64 row, int field) const;
  // What the row holds: the raw bytes of bytea, the UTF-8 text of anything else
  // (a long value's prefix).
  QByteArray HeldValue(qint64 row, int field) const;
  // The whole value, read from the server when the row holds a prefix only.
  QByteArray Value(qint64 row, int field);

  // Editing of the current row. SetValue and SetNull enter edit state.
  void Edit();
  // A new empty row before the current one (or as the only row).
  void Insert();
  // A new empty row after the last one (fetching the rest first).
  void Append();
  void Delete();
  // Sends the pending edit or insert; a refusal raises the server's message and
  // leaves the row in edit so that it can be corrected or cancelled.
  void Post();
  void Cancel();
  bool Modified() const;
  void SetValue(int field, const QByteArray &value);
  void SetNull(int field);

signals:
  // Around any change of the number or order of rows, for models over the dataset.
  void AboutToReset();
  void Reset();
  void AboutToInsertRows(qint64 first, qint64 last);
  void RowsInserted();
  void AboutToRemoveRows(qint64 first, qint64 last);
  void RowsRemoved();
  void RowChanged(qint64 row);
  void CurrentChanged(qint64 row);
  void StateChanged();

private:
  struct TEdit {
    std::vector<TPgHeldValue> Values;
    std::vector<bool> Changed;
  };

  void Describe();
  void LearnTable(TPgOid table);
  void OpenCursor();
  QString FieldList(const QString &qualifier, bool prefixed) const;
  QString ColumnAliases() const;
  void CloseCursor();
  void Clear();
  // Runs work inside a savepoint when the browsing connection is in a transaction.
  void Guarded(const std::function<void()> &work);
  void AppendRows(const TPgResult &result, bool prefixed);
  std::vector<TPgHeldValue> ReadCells(const TPgResult &result, int row, bool prefixed) const;
  void CheckActive() const;
  void CheckEditable() const;
  void CheckCurrent() const;
  void CheckCell(qint64 row, int field) const;
  void CheckBrowseMode();
  void SetCurrent(qint64 row);
  void SetState(TState state);
  void BeginEdit();
  void InsertAt(qint64 row);
  const TPgHeldValue *EditedCell(qint64 row, int field) const;
  QString KeyCondition(int firstParam) const;
  QList<TPgValue> KeyValues(qint64 row) const;
  QString ReturningList() const;
  TPgValue ParamOf(int field) const;
  void PostUpdate();
  void PostInsert();
  void StoreReturned(const TPgResult &result);
  QByteArray ValueByKey(qint64 row, int field);
  QByteArray ValueByPosition(qint64 row, int field);
  TPgConnection &Browser();

  TPgConnection &FShared;
  std::unique_ptr<TPgConnection> FOwn;
  bool FOnShared = false;
  bool FTransaction = false;
  bool FFallback = false; // the statement's rows were read whole on the shared connection
  QString FSql;
  QString FCursor;
  QString FPositionCursor;
  qint64 FPositionAt = -1; // rows the position cursor has passed; -1: not declared
  std::vector<TPgColumn> FFields;
  std::vector<QString> FColumnNames; // the table column behind each field; empty for none
  std::optional<QString> FTable;     // quoted schema.table of an editable result
  std::vector<int> FKeyFields;       // fields holding the primary key, in key order
  QString FReadOnlyReason;
  std::vector<QByteArray> FRows; // packed rows (see PgDataSet.cpp)
  bool FAllFetched = false;
  bool FResetting = false;
  bool FPrefixed = false;
  bool FHeldPrefixes = false; // some row holds only a prefix of a value
  std::optional<qint64> FRecordCount;
  qint64 FCountAdjust = 0;
  qint64 FCurrent = -1;
  bool FBof = true;
  bool FEof = true;
  TState FState = dsInactive;
  TEdit FEdit;
};
