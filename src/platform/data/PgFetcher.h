#pragma once
// Reads the rows of a grid's statement, which runs once, as psql would run
// it, and is committed when it has run; between reads nothing is held open
// (no transaction, lock or snapshot):
// - a plain read of one table ("select * from t") runs nothing but reads, so
//   it is read again in pages by its primary key, each page a statement of
//   its own; a keyless table's pages are ranges of its row addresses;
// - any other statement is run once into a temporary table of the reading
//   connection (numbered rows: the count, the pages and the values by
//   position come from there);
// - a statement that cannot be stored so (INSERT ... RETURNING, SHOW, a
//   read-only transaction) is run once and read whole.
// Rows are read on a connection of the fetcher's own, opened with the shared
// connection's logon settings, unless the user is in a transaction of the
// shared connection (the rows are then those that transaction sees) or the
// statement names an object of the shared session only. Text forms are read
// under settings that make them read back exactly (a role may lower
// extra_float_digits, so that 0.3 and 0.1 + 0.2 would look alike).

#include "platform/data/PgResultShape.h"

#include <QByteArray>
#include <memory>
#include <optional>

class TPgFetcher {
public:
  TPgFetcher(TPgConnection &shared, TPgResultShape &shape);
  ~TPgFetcher();
  TPgFetcher(const TPgFetcher &) = delete;
  TPgFetcher &operator=(const TPgFetcher &) = delete;

  // Chooses the reading connection and describes the statement into the
  // shape's fields; runs nothing.
  void Begin(const QString &sql);
  TPgConnection &Reading();
  // Once the shape is learned: how the rows are read. A statement that can
  // only be read whole runs now.
  void Choose();
  // Up to about rows more rows, packed; AllFetched() once none are left.
  std::vector<QByteArray> Fetch(qint64 rows);
  bool AllFetched() const { return FAllFetched; }
  // The reading connection was lost: the rows read stay, no more come.
  bool Lost() const { return !FLostReason.isEmpty(); }
  // A read of this statement is waiting for the server (a nested event asks).
  bool Busy() const;
  void CheckReadable() const;
  // The number of rows: known once a stored statement has run, else a count
  // of the plain read (asked once); -1 when it fails.
  qint64 Count();
  // The whole value of a read-only result's field, by the row's position.
  QByteArray Value(qint64 row, int field);
  // Drops what the statement left on the server; never throws.
  void End() noexcept;

private:
  enum class TPath { Keyed, Physical, Stored, Whole };

  void PrepareOwn();
  bool PlainRead() const;
  bool TryStore();
  void ReadWhole();
  void DropStore() noexcept;
  void Exactly(const std::function<void()> &work);
  std::vector<QByteArray> Pack(const TPgResult &result);
  TPgResult FetchKeyed(qint64 rows);
  TPgResult FetchStored(qint64 rows);
  std::vector<QByteArray> FetchPhysical(qint64 rows);
  qint64 TableBlocks();
  QByteArray ValueByPosition(qint64 row, int field);
  QByteArray ValueByAddress(qint64 row, int field);

  TPgConnection &FShared;
  TPgResultShape &FShape;
  std::unique_ptr<TPgConnection> FOwn;
  bool FOnShared = false;
  TPath FPath = TPath::Whole;
  QString FSql;
  QString FLostReason;
  bool FAllFetched = false;
  std::optional<qint64> FCount;
  qint64 FReadCount = 0;                 // rows read so far
  std::vector<QByteArray> FWhole;        // a whole result not yet handed on
  QString FStore;                        // the temporary table of a stored statement
  bool FStorePrefixed = false;           // it holds long values as prefixes (read by key)
  QList<TPgValue> FLastKey;              // the key of the last row a keyed read returned
  std::vector<QByteArray> FRowAddresses; // the address (ctid) of each row read
  qint64 FNextBlock = 0;                 // the first block of the next range
  qint64 FBlocks = -1;                   // the table's blocks when last looked up
  qint64 FBlocksPerPage = 8;
};
