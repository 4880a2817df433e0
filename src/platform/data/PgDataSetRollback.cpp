// What TPgDataSet does once the user's ROLLBACK or ROLLBACK TO SAVEPOINT may
// have undone posts it made inside their transaction: the rows posted are
// read again by key, so that the grid shows what the server holds and the
// next edit matches it (the match is the row as shown).
#include "platform/data/PgDataSet.h"

#include <QMetaObject>
#include <algorithm>

namespace {

bool SameCells(const std::vector<TPgHeldValue> &a, const std::vector<TPgHeldValue> &b) {
  return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                    [](const TPgHeldValue &x, const TPgHeldValue &y) {
                      return x.Null == y.Null && x.Length == y.Length && x.Data == y.Data;
                    });
}

} // namespace

void PgRefuseTakenRow() {
  throw EQuenbyError(QStringLiteral("The row is no longer there: a rollback took back the insert "
                                    "that made it. Nothing was changed."));
}

std::vector<TPgHeldValue> TPgDataSet::HeldRow(qint64 row) const {
  std::vector<TPgHeldValue> cells;
  for (int i = 0; i < FShape.StoredFieldCount(); ++i)
    cells.push_back(FRows.Held(row, i));
  return cells;
}

// Told inside the statement's call (which may be a unit of the program's
// own): the rows are read once it has returned, from the event loop, and
// only while nothing waits on the connection (BusyChanged brings it back).
void TPgDataSet::SettledMeanwhile() {
  if (FConnection.SettledUndoingAll())
    FPosted.UndoInserts();
  if (FReconciling || FReconcileQueued || FPosted.IsEmpty())
    return;
  FReconcileQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FReconcileQueued = false;
        if (FPosting || FConnection.Busy())
          return;
        try {
          ReconcilePosts();
        } catch (const EQuenbyError &) {
          // Still due: the next edit reads the rows again, and says why it cannot.
        }
      },
      Qt::QueuedConnection);
}

// Returns whether the current row went: a new row whose insert was undone.
// A row in edit stays, so that nothing typed goes unasked.
bool TPgDataSet::ReconcilePosts() {
  if (FReconciling || FSettledSeen == FConnection.SettledCount())
    return false;
  if (FPosted.IsEmpty() || FConnection.SessionNumber() != FSession || !FConnection.Connected()) {
    FSettledSeen = FConnection.SettledCount();
    return false;
  }
  // An aborted transaction reads nothing; its ROLLBACK is told again.
  if (FConnection.InFailedTransaction())
    return false;
  const quint64 seen = FConnection.SettledCount();
  bool currentGone = false;
  FReconciling = true;
  std::vector<TPgPostedRows::TRow> rows = FPosted.Take();
  size_t next = 0;
  try {
    for (; next < rows.size(); ++next) {
      TPgPostedRows::TRow &posted = rows[next];
      // Another row under its key is no row the user saw.
      if (posted.Undone) {
        if (!posted.Deleted)
          KeepForEdit(posted, currentGone);
        continue;
      }
      if (posted.Deleted) {
        PutBack(posted);
        continue;
      }
      const std::vector<TPgHeldValue> shown = HeldRow(posted.Row);
      if (ReconcileRow(posted)) {
        // A post still standing, or a row another statement of the open
        // transaction changed since, is one its rollback may still undo.
        const std::vector<TPgHeldValue> now = HeldRow(posted.Row);
        if (FConnection.InTransaction() &&
            (SameCells(shown, now) || !SameCells(posted.Before, now)))
          FPosted.Keep(std::move(posted));
      } else if (posted.Inserted) {
        KeepForEdit(posted, currentGone);
      } else if (FConnection.InTransaction()) {
        // Deleted or moved by another statement of the transaction, which
        // its rollback may still undo.
        FPosted.Keep(std::move(posted));
      }
    }
  } catch (...) {
    for (; next < rows.size(); ++next)
      FPosted.Keep(std::move(rows[next]));
    FReconciling = false;
    FPoster.RowsMoved();
    throw;
  }
  FReconciling = false;
  FPoster.RowsMoved();
  FSettledSeen = seen;
  return currentGone;
}

// The current row read again within a post's or a delete's own click would
// be matched as the user never saw it: it shows what the server holds (with
// what was typed), and the next click writes.
void TPgDataSet::ReconcileBeforeWrite(const QString &again) {
  const bool current = FCurrent >= 0 && FCurrent < FetchedCount();
  const std::vector<TPgHeldValue> shown = current ? HeldRow(FCurrent) : std::vector<TPgHeldValue>();
  if (ReconcilePosts() || (current && FPosted.Undone(FCurrent)))
    PgRefuseTakenRow();
  if (current && !SameCells(shown, HeldRow(FCurrent)))
    throw EQuenbyError(QStringLiteral("The row was read again, as a rollback undid what was "
                                      "posted to it, and now shows what the server holds. "
                                      "Nothing was written: %1.")
                           .arg(again));
}

// Reads the posted row again by the key it shows, then by the key it had
// before its first post (an edit of the key that was undone); true when
// the server holds it.
bool TPgDataSet::ReconcileRow(TPgPostedRows::TRow &posted) {
  const qint64 row = posted.Row;
  std::optional<std::vector<TPgHeldValue>> now = FPoster.ReadRow(row);
  if (!now && !posted.Before.empty()) {
    const std::vector<TPgHeldValue> shown = HeldRow(row);
    FRows.Replace(row, posted.Before);
    try {
      now = FPoster.ReadRow(row);
    } catch (...) {
      FRows.Replace(row, shown);
      throw;
    }
    if (!now)
      FRows.Replace(row, shown);
  }
  if (!now)
    return false;
  FRows.Replace(row, *now);
  emit RowChanged(row);
  return true;
}

// A deleted row comes back to its place while the server holds it again
// (the delete was undone); one still deleted stays so while the transaction
// that deleted it lasts, since a later rollback may still undo it.
void TPgDataSet::PutBack(TPgPostedRows::TRow &deleted) {
  const qint64 row = std::min(deleted.Row, FetchedCount());
  emit AboutToInsertRows(row, row);
  FRows.Insert(row, deleted.Shown);
  FPosted.Moved(row, 1);
  emit RowsInserted();
  ++FCountAdjust;
  if (FCurrent >= row) {
    ++FCurrent;
    emit CurrentChanged(FCurrent);
  }
  deleted.Row = row;
  bool held = false;
  try {
    held = ReconcileRow(deleted);
  } catch (...) {
    TakeAway(row);
    throw;
  }
  if (held)
    return;
  TakeAway(row);
  if (FConnection.InTransaction())
    FPosted.Keep(std::move(deleted));
}

// A new row whose insert was undone stays while it is in edit, so that
// nothing typed goes unasked, but is never posted; otherwise it goes.
void TPgDataSet::KeepForEdit(TPgPostedRows::TRow &undone, bool &currentGone) {
  if (undone.Row == FCurrent && FState != dsBrowse) {
    undone.Undone = true;
    FPosted.Keep(std::move(undone));
    return;
  }
  currentGone = currentGone || undone.Row == FCurrent;
  TakeAway(undone.Row);
}

// A new row the server no longer holds leaves the grid, as a delete would.
void TPgDataSet::TakeAway(qint64 row) {
  emit AboutToRemoveRows(row, row);
  FRows.Erase(row);
  FPosted.Moved(row, -1);
  emit RowsRemoved();
  --FCountAdjust;
  const qint64 at = FCurrent > row ? FCurrent - 1 : std::min(FCurrent, FetchedCount() - 1);
  FCurrent = -2;
  SetCurrent(FRows.IsEmpty() ? -1 : at);
}
