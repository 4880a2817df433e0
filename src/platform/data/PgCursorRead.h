#pragma once
// A query held by a cursor, which runs it once. Outside a transaction the
// cursor is held past its own (BEGIN, DECLARE ... SCROLL CURSOR WITH HOLD,
// COMMIT: the COMMIT runs the statement to its end and keeps its rows on the
// server until the cursor closes); inside the user's transaction it is a
// cursor of that transaction over the statement's rows as first read (a
// materialized WITH), and its rows end with the transaction. The count is a
// move to its end, pages are FETCH FORWARD, a value comes by position.

#include "platform/data/PgReadPath.h"

#include <memory>

class TPgPlan;

class TPgCursorRead : public TPgReadPath {
public:
  // Declares the cursor over query (the statement, or it with tableoid;
  // plan is the statement's); nullptr when a cursor outside a transaction
  // cannot hold it (FOR UPDATE past its transaction), which then ran
  // nothing. With onlyReads (a Refresh) it runs only where it can run again
  // (see CanRefresh), in a read-only transaction before it commits, and a
  // write it would make is refused, or undone, before anything changed.
  static std::unique_ptr<TPgCursorRead> Declare(TPgConnection &connection,
                                                const TPgResultShape &shape, const QString &query,
                                                TPgPlan &plan, bool onlyReads);
  ~TPgCursorRead() override;

  std::vector<QByteArray> Fetch(qint64 rows) override;
  QByteArray Value(qint64 row, int field, const TPgHeldValue &held) override;
  bool Ended() const override;
  // A held cursor's query ran alone, and can run again outside the user's
  // transaction where its plan changes nothing and reaches nothing that may
  // change something (a write, a sequence, a notification, a lock would
  // happen again; see TPgPlan::MayHaveEffects).
  bool CanRefresh() const override;
  void Close() noexcept override;
  bool Held() const { return FHeld; }

protected:
  qint64 CountRows() override;
  void CountFailed(const EQuenbyError &error) override;
  QString EndedReason() const override;

private:
  TPgCursorRead(TPgConnection &connection, const TPgResultShape &shape, bool held, bool readsOnly);
  QString CursorQuery(const QString &query) const;
  void Run(const QString &query, bool onlyReads);
  void CheckCursor();
  void KnownOpen();
  QString GoneReason();
  [[noreturn]] void EndRows(const QString &reason);
  std::vector<QByteArray> FetchPage(qint64 rows);
  void KeepPrefixes(std::vector<TPgHeldValue> &cells) const;
  qint64 StepRows(qint64 rows, qint64 budget) const;

  QString FCursor;            // the cursor's name
  const bool FHeld;           // held past its transaction (WITH HOLD)
  const bool FReadsOnly;      // its run changes nothing and reaches nothing that may
  bool FWrapped = false;      // it reads long values as prefix and length, and keys in binary
  bool FMaterialized = false; // it reads the statement's rows as first read
  qint64 FCursorAt = -1;      // its position (0 before the first row; -1 unknown)
  qint64 FWireBytes = 0;      // what the rows read from it took on the wire
  // The connection's statement count once the cursor was last known open:
  // while only the cursor's own reads ran since, it still is.
  quint64 FOpenAt = 0;
  // The connection's count of rollbacks and transaction ends by then.
  quint64 FSettledAt = 0;
  // When the transaction a cursor of the user's transaction lives in began.
  QString FTransactionStart;
};
