#pragma once
// An editable dataset over one query, for the SQL window's grid, its navigator
// and the field editors: rows are fetched as they are needed, large values are
// held as a short prefix and read whole on demand, and edits are posted one row
// at a time by the table's primary key.
//
// The dataset behaves as if other sessions share the database. The statement
// runs once, as psql would run it, and is committed when it has run; an idle
// grid holds no transaction, lock or snapshot:
// - a plain read of one table ("select * from t") runs nothing but reads, so
//   it is read again in pages by its primary key, each page a statement of
//   its own; a keyless table's pages are ranges of its row addresses;
// - any other statement is run once into a temporary table of the reading
//   connection (numbered rows: the count, the pages and the values by position
//   come from there);
// - a statement that cannot be stored so (INSERT ... RETURNING, SHOW, a
//   read-only transaction) is run once and read whole.
// Rows are read on a connection of the dataset's own, opened with the shared
// connection's logon settings, unless the user is in a transaction of the
// shared connection (the rows are then those that transaction sees) or the
// statement names an object of the shared session only. Posts are single
// statements on the shared connection; each matches the key and the values,
// as read, of the columns it changes, so it reaches only the row the user saw
// and refuses one changed since.
#include "platform/data/PgConnection.h"
#include "platform/data/PgPackedRow.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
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
  // of one reading of one table with its whole primary key.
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
  // More rows can be asked for: not all fetched, and the reading connection
  // still there (once it is lost the rows held stay, and fetching says why).
  bool CanFetchMore() const { return Active() && !FAllFetched && FLostReason.isEmpty(); }
  // Fetches up to rows more; returns how many came.
  qint64 FetchMore(qint64 rows = DefaultFetchRows);
  void FetchAll();
  // The full number of records of the statement (a plain read's count is
  // asked once per open; a stored statement's is known when it has run); -1
  // when the count fails. Rows inserted or deleted here are added or taken off.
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
  enum class TReadPath { Keyed, Physical, Stored, Whole };

  void PrepareOwn();
  void Describe();
  void LearnTable(TPgOid table);
  void CheckOneReading(const QStringList &family);
  void LearnEquality();
  bool PlainRead() const;
  void ChooseReading();
  bool TryStore();
  void ReadWhole();
  QString SelectList(const std::function<QString(int)> &ref, bool prefixed) const;
  QString KeyOrder() const;
  void Clear();
  void DropStore() noexcept;
  // Runs work inside a savepoint when the browsing connection is in a transaction.
  void Guarded(const std::function<void()> &work);
  // Runs a read with the settings under which text forms read back exactly.
  void Exactly(const std::function<void()> &work);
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
  TPgValue HeldParam(int field, const TPgPackedCell &cell) const;
  QString KeyCondition(qint64 row, QList<TPgValue> &params) const;
  QString Matching(qint64 row, const std::vector<int> &fields, QList<TPgValue> &params) const;
  QString ReturningList() const;
  TPgValue ParamOf(int field) const;
  void PostUpdate();
  void PostInsert();
  void StoreReturned(const TPgResult &result);
  [[noreturn]] void RefuseChanged() const;
  QByteArray ValueByKey(qint64 row, int field);
  QByteArray ValueByPosition(qint64 row, int field);
  qint64 FetchPhysical(qint64 rows);
  QByteArray ValueByAddress(qint64 row, int field);
  void CheckReadable() const;
  TPgConnection &Browser();

  TPgConnection &FShared;
  std::unique_ptr<TPgConnection> FOwn;
  bool FOnShared = false;
  TReadPath FPath = TReadPath::Whole;
  QString FSql;
  QString FStore;              // the temporary table of a stored statement
  bool FStorePrefixed = false; // it holds long values as prefixes (they are read by key)
  qint64 FReadCount = 0;       // rows read from the statement (or table) so far
  QList<TPgValue> FLastKey;    // the key of the last row a keyed read returned
  std::vector<TPgColumn> FFields;
  std::vector<QString> FColumnNames; // the table column behind each field; empty for none
  std::vector<bool> FEquality;       // the field's type compares with "="
  std::optional<QString> FTable;     // quoted schema.table of an editable result
  std::vector<int> FKeyFields;       // fields holding the primary key, in key order
  bool FRowSecurity = false;
  QString FPhysicalSource;               // a keyless table read by row addresses
  std::vector<QByteArray> FRowAddresses; // the address (ctid) of each row read
  qint64 FNextBlock = 0;                 // the first block of the next range
  qint64 FBlocks = -1;                   // the table's blocks when last looked up
  qint64 FBlocksPerPage = 8;
  QString FReadOnlyReason;
  QString FLostReason;
  std::vector<QByteArray> FRows; // packed rows (see PgPackedRow.h)
  // MD5 of whole values read by Value(), by row and field: a post of a long
  // value compares the value the user saw, not only its prefix.
  std::map<std::pair<qint64, int>, QByteArray> FWholeHashes;
  bool FAllFetched = false;
  bool FResetting = false;
  bool FPrefixed = false;
  std::optional<qint64> FRecordCount;
  qint64 FCountAdjust = 0;
  qint64 FCurrent = -1;
  bool FBof = true;
  bool FEof = true;
  TState FState = dsInactive;
  TEdit FEdit;
};
