#pragma once
// Chooses, once per open, how the rows of a grid's statement are read in the
// user's one session (the shared connection: their role, settings, temporary
// objects and transaction), so that the statement runs exactly once, as psql
// would run it. The choice comes from what runs nothing (the description,
// the table's catalog, the plan), and what the result is (PgLearnShape) is
// learned before it:
// - a plain read of one table ("select * from t") runs nothing but reads, so
//   it is read again in pages: a keyed table by its key (TPgKeyedRead), a
//   keyless one in ranges of its row addresses (TPgAddressRead);
// - a query a cursor can hold is declared as one (TPgCursorRead);
// - any other statement runs once and is read forward (TPgForwardRead).

#include "platform/data/PgPlan.h"
#include "platform/data/PgReadPath.h"

#include <functional>
#include <memory>

class TPgFetcher {
public:
  TPgFetcher(TPgConnection &shared, TPgResultShape &shape);
  ~TPgFetcher();
  TPgFetcher(const TPgFetcher &) = delete;
  TPgFetcher &operator=(const TPgFetcher &) = delete;

  // Describes the statement into the shape's fields and learns what the
  // result is; runs nothing. onlyReads: a Refresh (see Choose).
  void Begin(const QString &sql, bool onlyReads = false);
  // Once the shape is learned: how the rows are read. The statement runs now
  // (the first rows of a plain read come with the first Fetch). With
  // onlyReads (a Refresh) it runs only where it can change nothing (see
  // CanRefresh); anything else is refused unrun.
  void Choose(bool onlyReads = false);
  // Up to about rows more rows, packed; AllFetched() once none are left.
  // A page refused because what it reads can no longer be read ends the
  // read (see TPgReadPath::EndIfUnreadable).
  std::vector<QByteArray> Fetch(qint64 rows);
  bool AllFetched() const { return !FPath || FPath->AllFetched(); }
  // No more rows can come: the session they were read in is gone, the
  // transaction or cursor that held them ended, or what they are read from
  // can no longer be read. The rows read stay.
  bool Lost() const { return FPath && FPath->Ended(); }
  // A read of this statement is waiting for the server (a nested event asks).
  bool Busy() const { return FShared.Busy(); }
  void CheckReadable() const;
  // The number of rows, asked once; raises why when it fails.
  qint64 Count();
  // How a whole value of an editable result is read: by the row's key.
  void SetValueByKey(std::function<QByteArray(qint64 row, int field)> byKey) {
    FValueByKey = std::move(byKey);
  }
  // The whole value of a field of a row read, by the reader that goes with
  // the read: an editable result's by the row's key, whatever read it came
  // by, another's by the read path (a row's address, a cursor's position);
  // held is what the row holds.
  QByteArray Value(qint64 row, int field, const TPgHeldValue &held);
  // The chosen read path's answer (TPgReadPath::CanRefresh). A Refresh that
  // writes all the same is undone and refused.
  bool CanRefresh() const;
  // Closes what the statement left on the server; never throws.
  void End() noexcept;
  // A Refresh keeps the read it replaces until the new one stands: Park
  // sets it aside (End leaves it open), Unpark puts it back after the new
  // one failed, DropParked closes it once the new one is chosen.
  void Park();
  void Unpark();
  void DropParked() noexcept;

private:
  bool ChoosePlain();
  QString HoldTableOids();
  bool Cursorable() const;

  TPgConnection &FShared;
  TPgResultShape &FShape;
  QString FSql;
  std::unique_ptr<TPgPlan> FPlan;
  std::unique_ptr<TPgReadPath> FPath;
  std::function<QByteArray(qint64, int)> FValueByKey;
  struct TParked {
    QString Sql;
    std::unique_ptr<TPgPlan> Plan;
    std::unique_ptr<TPgReadPath> Path;
  } FParked;
};
