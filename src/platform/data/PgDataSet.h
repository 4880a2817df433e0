#pragma once
// An editable dataset over one query, for the SQL window's grid, its navigator
// and the field editors: rows are fetched as they are needed, in the user's
// session on the shared connection (TPgFetcher says how: the statement runs
// once, as psql runs it), held
// packed (TPgRowStore), large values as a short prefix read whole on demand,
// and edits are posted one row at a time (TPgEditPoster: by the table's
// primary key and the values as read, so a post reaches only the row the user
// saw). This class is the face the model, the navigator and the field editors
// use: the current row, the edit state and the signals around changes.

#include "platform/data/PgEditPoster.h"
#include "platform/data/PgFetcher.h"
#include "platform/data/PgResultShape.h"
#include "platform/data/PgRollbackReads.h"
#include "platform/data/PgRowStore.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TPgDataSet : public QObject, private TPgRollbackReads::TGrid {
  Q_OBJECT

public:
  enum TState { dsInactive, dsBrowse, dsEdit, dsInsert };

  static constexpr qint64 LongValueThreshold = TPgResultShape::LongValueThreshold;
  static constexpr int PrefixChars = TPgResultShape::PrefixChars;
  static constexpr int DefaultFetchRows = 200;

  // connection: the program's shared connection, which must outlive the dataset.
  explicit TPgDataSet(TPgConnection &connection, QObject *parent = nullptr);
  ~TPgDataSet() override;

  // Opens one statement (a text holding several is refused before anything
  // runs) and fetches its first rows.
  void Open(const QString &sql);
  void Close();
  // Opens the same statement again; the current row keeps its number where it
  // can. Refused for a result whose statement may change something (it would
  // run again): a held query runs again in a read-only transaction, so a
  // function that writes is refused by the server, or undone, before it
  // changes anything; a refusal keeps the rows shown.
  void Refresh();
  // Refresh can run: the read path's answer (TPgReadPath::CanRefresh).
  bool CanRefresh() const;
  bool Active() const { return FState != dsInactive; }
  TState State() const { return FState; }
  const QString &Sql() const { return FSql; }

  int FieldCount() const { return FShape.FieldCount(); }
  const TPgColumn &Field(int field) const;
  QString FieldName(int field) const { return Field(field).Name; }
  TFieldType FieldType(int field) const { return Field(field).FieldType; }
  // -1 when there is none; an exact match first, then one without regard to case.
  int FieldIndex(const QString &name) const;

  // Whether rows can be edited, inserted and deleted: the result holds the rows
  // of one reading of one table with its whole primary key.
  bool CanModify() const { return FShape.CanModify(); }
  // Why the result is read-only; empty when it is not.
  const QString &ReadOnlyReason() const { return FShape.ReadOnlyReason; }
  // A field that is no column of the table (an expression) cannot be edited.
  bool FieldReadOnly(int field) const;
  // The quoted table name of an editable result; empty otherwise.
  QString TableName() const;

  // Rows held so far, and whether the statement has no more.
  qint64 FetchedCount() const { return FRows.Count(); }
  bool AllFetched() const { return FFetcher.AllFetched(); }
  // More rows can be asked for: not all fetched, and the session and the
  // transaction that hold them still there. Rows that ended with their
  // transaction can be asked for once more, so that the grid is told why
  // none come (the rows held stay).
  // Not while a read waits for the server: a grid scrolled meanwhile asks again later.
  bool CanFetchMore() const;
  // No more rows will come: all were read, or a fetch said why none can
  // (the transaction or the cursor that held them ended, the session went).
  bool NoMoreRows() const { return AllFetched() || FEndTold; }
  // Fetches up to rows more; returns how many came.
  qint64 FetchMore(qint64 rows = DefaultFetchRows);
  void FetchAll();
  // The full number of records of the statement (asked once per open: a
  // plain read's count, or a move to the end of the statement's cursor);
  // rows inserted or deleted here are added or taken off. Once NoMoreRows,
  // the rows held. A count that fails raises why (inside the user's
  // transaction a move to the end runs the rest of the statement, and its
  // failure aborts the transaction and ends the rows).
  qint64 RecordCount();

  // The current row counted from 0; -1 when there are no rows.
  qint64 RecNo() const { return FCurrent; }
  bool IsEmpty() const { return FRows.IsEmpty(); }
  // Set when a move tried to go before the first row / past the last one.
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  // Moves post a pending edit first (an edit without changes is dropped).
  void First();
  void Prior();
  void Next();
  // Rows that can no longer be read end at the last one held: Last moves
  // there, and raises why only when it is the first to learn it.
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
  // While a post (or any statement) waits on the shared connection, every
  // editing action and every move is refused with the connection's busy
  // message; the post's answer goes to the row it was sent for.
  void Edit();
  // A new empty row before the current one (or as the only row).
  void Insert();
  // A new empty row after the last one (fetching the rest first).
  void Append();
  void Delete();
  // Sends the pending edit or insert; a refusal raises the server's message and
  // leaves the row in edit so that it can be corrected or cancelled. A post
  // (and a delete) changes exactly one row or nothing. Outside a transaction
  // it is committed at once, in a transaction of its own; while
  // InUserTransaction() it goes into the user's transaction (in a savepoint
  // of its own, so that a refusal leaves the transaction working) and is
  // kept only when the user commits. A lost connection raises one error of
  // kind ConnectionLost, which the connection's lost handler has also been told.
  void Post();
  void Cancel();
  // An edit keeps the row as it was when the edit began as its base: once
  // the user's ROLLBACK, ROLLBACK TO SAVEPOINT or AND CHAIN (from any window)
  // may have undone posts made here inside their transaction, those rows are
  // read again by key (TPgRollbackReads) as soon as the connection is free,
  // and editing, posting and deleting do it first when it is still due. A
  // row so read again that no longer matches the base of its edit writes
  // nothing on Post or Delete: it shows what the server holds, keeps what was
  // typed, and the next Post or Delete writes.

  // The shared connection is inside the user's open transaction (from any
  // window): a post made now stays uncommitted until the user commits.
  bool InUserTransaction() const { return FPoster.InUserTransaction(); }
  // A change posted or deleted here is part of the user's open transaction
  // still: no commit kept it and no rollback undid it.
  bool HoldsUncommitted() const { return InUserTransaction() && FReads.HoldsAny(); }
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
  // NoMoreRows has just become true after the open: the count is the rows held.
  void EndReached();
  // HoldsUncommitted may have changed (a commit or a rollback, from any window).
  void UncommittedChanged();

private:
  struct TEdit {
    std::vector<TPgHeldValue> Values;
    std::vector<bool> Changed;
    std::vector<TPgHeldValue> Base; // the row edited, as it was shown when the edit began
  };

  // onlyReads: a Refresh, which must change nothing (TPgFetcher::Choose).
  void OpenStatement(const QString &sql, bool onlyReads);
  void Clear();
  void AppendRows(std::vector<QByteArray> &&rows);
  void CheckActive() const;
  void CheckEditable() const;
  void CheckCurrent() const;
  void CheckIdle() const;
  void CheckCell(qint64 row, int field) const;
  void CheckBrowseMode();
  bool MoreRowsCanCome() const;
  void MoveToLast();
  void SetCurrent(qint64 row);
  void SetState(TState state);
  void BeginEdit(bool inserting);
  void InsertAt(qint64 row);
  const TPgHeldValue *EditedCell(qint64 row, int field) const;
  std::vector<TPgHeldValue> HeldRow(qint64 row) const;
  void CheckBase(std::vector<TPgHeldValue> &base, const QString &again);
  void TakeAway(qint64 row);
  // TPgRollbackReads::TGrid
  qint64 CurrentRow() const override { return FCurrent; }
  bool RowInEdit() const override { return FState == dsEdit || FState == dsInsert; }
  bool Posting() const override { return FPosting; }
  void ShowRow(qint64 row, const std::vector<TPgHeldValue> &cells) override;
  void PutRow(qint64 row, const std::vector<TPgHeldValue> &cells) override;
  void TakeRow(qint64 row) override { TakeAway(row); }

  TPgConnection &FConnection;
  TPgResultShape FShape;
  TPgRowStore FRows;
  TPgFetcher FFetcher;
  TPgEditPoster FPoster;
  QString FSql;
  bool FResetting = false;
  qint64 FCountAdjust = 0;
  qint64 FCurrent = -1;
  bool FBof = true;
  bool FEof = true;
  TState FState = dsInactive;
  TEdit FEdit;
  bool FPosting = false; // a post waits for the server
  quint64 FSession = 0;  // the session the rows were read in
  bool FEndTold = false; // a fetch has said why no more rows come
  TPgRollbackReads FReads;
};
