#pragma once
// Posts the edits of a grid's editable result (PgLearnShape learned it) on
// the shared connection: each post one statement matching the key and the values,
// as read, of the columns it changes, so that it reaches only the row the
// user saw and refuses one another session changed or deleted since. A post
// runs in a transaction of its own, or inside the user's open transaction in
// a savepoint of its own, under the settings the rows were read with; it is
// kept only when it changed exactly one row.

#include "platform/data/PgResultShape.h"
#include "platform/data/PgRowStore.h"

#include <functional>
#include <map>
#include <optional>

class TPgEditPoster {
public:
  // shape and rows are the dataset's; shared posts the edits.
  TPgEditPoster(TPgConnection &shared, TPgResultShape &shape, const TPgRowStore &rows);

  void Clear();

  // The shared connection is inside the user's transaction: a post now goes
  // into it and is kept only when the user commits.
  bool InUserTransaction() const { return FShared.InTransaction(); }
  // A statement waits on the shared connection (a responsive wait).
  bool Busy() const { return FShared.Busy(); }

  // The whole value of a long field of the row, read by the row's key and
  // what the row holds of the value (its length and start), so that one
  // changed since is refused, never shown as the row's; a post of that field
  // then compares the value the user saw, not only its start.
  QByteArray ValueByKey(qint64 row, int field);
  // Forgets whole values read: rows moved.
  void RowsMoved() { FWholeHashes.clear(); }
  // Whether Refresh can read the rows again now; a refusal advises it only then.
  void SetCanRefresh(std::function<bool()> canRefresh) { FCanRefresh = std::move(canRefresh); }
  // Whether the user's open transaction holds the row since this grid posted
  // it: no other session can have changed it then, and a refusal says so.
  void SetHeldByTransaction(std::function<bool(qint64 row)> held) { FHeld = std::move(held); }

  // The row as the server holds it now, found by the key it holds (and the
  // table it was read from), read as one unit; nullopt when no row, or more
  // than one, answers. ours: set to whether the user's open transaction
  // wrote the version found (a post of its own still standing).
  std::optional<std::vector<TPgHeldValue>> ReadRow(qint64 row, bool *ours = nullptr);

  // What the server holds after the post (defaults, triggers, a new key), as
  // the row's cells. Each raises the server's refusal, or that no row or
  // more than one matched (nothing was written then).
  std::vector<TPgHeldValue> Update(qint64 row, const std::vector<TPgHeldValue> &values,
                                   const std::vector<bool> &changed);
  std::vector<TPgHeldValue> Insert(qint64 row, const std::vector<TPgHeldValue> &values,
                                   const std::vector<bool> &changed);
  void Delete(qint64 row);

private:
  static TPgValue ParamOf(int field, const TPgResultShape &shape, const TPgHeldValue &value);
  QString KeyFieldMatch(qint64 row, size_t key, QList<TPgValue> &params) const;
  QString AlikeReason(qint64 rows) const;
  void CheckShownOnce(const QString &condition, const QList<TPgValue> &params);
  QString KeyCondition(qint64 row, QList<TPgValue> &params) const;
  QString Matching(qint64 row, const std::vector<int> &fields, QList<TPgValue> &params) const;
  std::vector<int> MatchedFields(const std::vector<int> &changed) const;
  QString Target() const;
  QString ReturningList() const;
  std::vector<TPgHeldValue> Returned(qint64 row, const TPgResult &result) const;
  void AsOneUnit(const std::function<void()> &work,
                 const QString &refused = QStringLiteral("nothing was written."));
  void CheckOneRow(qint64 rows, qint64 row = -1) const;
  QString ShownAsItIs(const QString &what) const;

  TPgConnection &FShared;
  TPgResultShape &FShape;
  const TPgRowStore &FRows;
  // MD5 of whole values read by ValueByKey, by row and field.
  std::map<std::pair<qint64, int>, QByteArray> FWholeHashes;
  std::function<bool()> FCanRefresh;
  std::function<bool(qint64)> FHeld;
  bool FRefreshable = false; // Refresh could run as the current post began
};
