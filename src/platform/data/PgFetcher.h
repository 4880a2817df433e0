#pragma once
// Reads the rows of a grid's statement in the user's one session (the shared
// connection: their role, settings, temporary objects and transaction), and
// runs the statement exactly once, as psql would run it. How it is read is
// decided from what runs nothing (the description, the table's catalog):
// - a plain read of one table ("select * from t") runs nothing but reads, so
//   it is read again in pages: a keyed table by its key, each page a short
//   statement; a keyless one in ranges of its row addresses;
// - a query a cursor can hold is declared as one, which runs it once: outside
//   a transaction as BEGIN, DECLARE ... SCROLL CURSOR WITH HOLD, COMMIT (the
//   COMMIT runs it to its end and keeps its rows on the server until the
//   cursor closes); inside the user's transaction, as a cursor of that
//   transaction, whose rows end with it. The count, the pages and the values
//   by position come from the cursor;
// - any other statement (INSERT ... RETURNING, SHOW, a data-modifying WITH, a
//   locking read outside a transaction) runs once and is read forward, whole.
// A read-only result keeps only a long value's prefix and length in the
// program (the whole value comes by position when asked for); an editable
// result's cursor holds only those prefixes, its whole values come by key.

#include "platform/data/PgResultShape.h"

#include <QByteArray>
#include <optional>

class TPgFetcher {
public:
  TPgFetcher(TPgConnection &shared, TPgResultShape &shape);
  ~TPgFetcher();
  TPgFetcher(const TPgFetcher &) = delete;
  TPgFetcher &operator=(const TPgFetcher &) = delete;

  // Describes the statement into the shape's fields; runs nothing.
  void Begin(const QString &sql);
  TPgConnection &Reading() { return FShared; }
  // Once the shape is learned: how the rows are read. The statement runs now
  // (the first rows of a plain read come with the first Fetch). With
  // onlyReads (a Refresh) it runs only where it can change nothing: a plain
  // read, or a held cursor in a read-only transaction, where a statement that
  // would write (a function that inserts, a nextval) is refused by the server
  // before it changes anything; anything else is refused unrun.
  void Choose(bool onlyReads = false);
  // Up to about rows more rows, packed; AllFetched() once none are left.
  std::vector<QByteArray> Fetch(qint64 rows);
  bool AllFetched() const { return FAllFetched; }
  // No more rows can come: the session they were read in is gone, or the
  // transaction that held them ended. The rows read stay.
  bool Lost() const;
  // A read of this statement is waiting for the server (a nested event asks).
  bool Busy() const { return FShared.Busy(); }
  void CheckReadable() const;
  // The number of rows: a count of the plain read or a move to the cursor's
  // end (asked once); -1 when it fails.
  qint64 Count();
  // The whole value of a read-only result's field; held is what the row holds.
  QByteArray Value(qint64 row, int field, const TPgHeldValue &held);
  // Reading again runs nothing that changes data.
  bool CanRefresh() const;
  // Closes what the statement left on the server; never throws.
  void End() noexcept;

private:
  enum class TPath { None, Keyed, Physical, Cursor, Forward };

  bool PlainRead() const;
  bool ChoosePlain();
  void HoldTableOids();
  bool Cursorable() const;
  bool DeclareCursor();
  bool PlanFitsCursor();
  QString CursorQuery(bool transaction) const;
  void ReadForward();
  [[noreturn]] static void RefuseRefresh(const QString &why = QString());
  void CloseCursor() noexcept;
  void CheckCursor();
  [[noreturn]] void Ended(const QString &reason);
  std::vector<QByteArray> Pack(const TPgResult &result);
  void KeepPrefixes(std::vector<TPgHeldValue> &cells) const;
  std::vector<QByteArray> FetchKeyed(qint64 rows);
  std::vector<QByteArray> FetchCursor(qint64 rows);
  qint64 StepRows(qint64 rows, qint64 budget) const;
  std::vector<QByteArray> FetchPhysical(qint64 rows);
  qint64 TableBlocks();
  QByteArray ValueByPosition(qint64 row, int field);
  QByteArray ValueByAddress(qint64 row, int field, const TPgHeldValue &held);

  TPgConnection &FShared;
  TPgResultShape &FShape;
  TPath FPath = TPath::None;
  QString FSql;
  quint64 FSession = 0; // the session the rows are read in
  QString FNoMoreRows;  // why no more rows can come, once known
  bool FAllFetched = false;
  std::optional<qint64> FCount;
  qint64 FReadCount = 0;          // rows read so far
  std::vector<QByteArray> FWhole; // a result read forward, not yet handed on
  QString FCursor;                // the name of the statement's cursor
  bool FHeld = false;             // it is held past its transaction (WITH HOLD)
  bool FOnlyReads = false;        // the run may change nothing (a Refresh)
  QString FCursorSql;             // what the cursor reads: the statement, or it with tableoid
  bool FWrapped = false;          // it reads long values as prefix and length
  qint64 FCursorAt = -1;          // the cursor's position (0 before the first row; -1 unknown)
  qint64 FWireBytes = 0;          // what the rows read from it took on the wire
  QList<TPgValue> FLastKey;       // the key of the last row a keyed read returned
  std::vector<QByteArray> FRowAddresses; // the address (ctid) of each row read
  std::vector<QByteArray> FRowVersions;  // and its version (xmin)
  qint64 FNextBlock = 0;                 // the first block of the next range
  qint64 FBlocks = -1;                   // the table's blocks when last looked up
  qint64 FBlocksPerPage = 8;
};
