#include "platform/data/PgRollbackReads.h"

#include "platform/data/PgActivity.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgEditPoster.h"
#include "platform/data/PgRowStore.h"

#include <QMetaObject>
#include <algorithm>

bool PgSameCells(const std::vector<TPgHeldValue> &a, const std::vector<TPgHeldValue> &b) {
  return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                    [](const TPgHeldValue &x, const TPgHeldValue &y) {
                      return x.Null == y.Null && x.Length == y.Length && x.Data == y.Data;
                    });
}

void PgRefuseTakenRow(bool inserted) {
  throw EQuenbyError(
      inserted
          ? QStringLiteral("The row is no longer there: a rollback took back the insert "
                           "that made it. Nothing was changed.")
          : QStringLiteral("The row is no longer there: a rollback undid what was posted to "
                           "it, and the server no longer holds the row. Nothing was changed."));
}

TPgRollbackReads::TPgRollbackReads(TPgConnection &connection, TPgEditPoster &poster,
                                   TPgRowStore &rows, TGrid &grid)
    : FConnection(connection), FPoster(poster), FRows(rows), FGrid(grid) {
  FSettledWatch = FConnection.WatchSettled([this] { SettledMeanwhile(); });
  // A rollback met while another statement waited is seen to once it ends.
  connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged, this, [this](bool busy) {
    if (!busy && FSettledSeen != FConnection.SettledCount())
      ReadLater();
  });
}

TPgRollbackReads::~TPgRollbackReads() {
  FConnection.StopWatchingSettled(FSettledWatch);
}

void TPgRollbackReads::Clear() {
  FPosted.Clear();
  FSession = FConnection.SessionNumber();
  FSettledSeen = FConnection.SettledCount();
}

void TPgRollbackReads::Restore(TSaved saved) {
  FPosted = std::move(saved.Posted);
  FSettledSeen = saved.Seen;
}

std::vector<TPgHeldValue> TPgRollbackReads::HeldRow(qint64 row) const {
  std::vector<TPgHeldValue> cells;
  for (int i = 0; i < FRows.FieldCount(); ++i)
    cells.push_back(FRows.Held(row, i));
  return cells;
}

// Told inside the statement's call (which may be a unit of the program's
// own): what it settled is noted at once, since a later statement may
// settle more before the rows are read, and the rows are read once it has
// returned, from the event loop, and only while nothing waits on the
// connection (BusyChanged brings it back).
void TPgRollbackReads::SettledMeanwhile() {
  switch (FConnection.Settled()) {
  case TPgConnection::TSettled::KeptAll:
    // With no undo still to be seen to, the rows show what is now kept.
    if (FSettledSeen + 1 == FConnection.SettledCount()) {
      FPosted.Forget();
      FSettledSeen = FConnection.SettledCount();
      emit HeldChanged();
      return;
    }
    FPosted.Commit();
    break;
  case TPgConnection::TSettled::UndoneAll:
    FPosted.UndoAll();
    break;
  case TPgConnection::TSettled::UndonePart:
    break;
  }
  emit HeldChanged();
  ReadLater();
}

void TPgRollbackReads::ReadLater() {
  if (FReading || FQueued || FPosted.IsEmpty())
    return;
  FQueued = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FQueued = false;
        if (FGrid.Posting() || FConnection.Busy())
          return;
        try {
          ReadAgain();
        } catch (const EQuenbyError &) {
          // A failure leaves the reads due: the next edit reads the rows
          // again, and says why it cannot; a current row gone is said then.
        }
      },
      Qt::QueuedConnection);
}

void TPgRollbackReads::ReadAgain() {
  if (FReading || FSettledSeen == FConnection.SettledCount())
    return;
  if (FPosted.IsEmpty() || FConnection.SessionNumber() != FSession || !FConnection.Connected()) {
    FSettledSeen = FConnection.SettledCount();
    return;
  }
  // An aborted transaction reads nothing; its ROLLBACK is told again.
  if (FConnection.InFailedTransaction())
    return;
  const quint64 seen = FConnection.SettledCount();
  TCurrentGone current;
  FReading = true;
  std::vector<TPgPostedRows::TRow> rows = FPosted.Take();
  size_t next = 0;
  try {
    for (; next < rows.size(); ++next)
      ReadRow(rows[next], current);
  } catch (...) {
    for (; next < rows.size(); ++next)
      FPosted.Keep(std::move(rows[next]));
    FReading = false;
    FPoster.RowsMoved();
    throw;
  }
  FReading = false;
  FPoster.RowsMoved();
  FSettledSeen = seen;
  emit HeldChanged();
  if (current.Gone)
    PgRefuseTakenRow(current.Inserted);
}

void TPgRollbackReads::BeforeWrite() {
  ReadAgain();
  if (const TPgPostedRows::TRow *undone = FPosted.Undone(FGrid.CurrentRow()))
    PgRefuseTakenRow(undone->Inserted);
}

bool TPgRollbackReads::Undoable() const {
  return FConnection.InTransaction();
}

// A row the transaction still wrote stays one its rollback may undo; any
// other shows what the server holds and is no longer the transaction's.
void TPgRollbackReads::ReadRow(TPgPostedRows::TRow &posted, TCurrentGone &current) {
  if (posted.Undone) {
    if (!posted.Deleted)
      KeepForEdit(posted, current);
    return;
  }
  if (posted.Deleted) {
    PutBack(posted);
    return;
  }
  const std::optional<TFound> found = Find(posted);
  if (found) {
    FGrid.ShowRow(posted.Row, found->Cells);
    if (found->Ours && !posted.Committed && Undoable())
      FPosted.Keep(std::move(posted));
  } else if (posted.Inserted && !posted.Committed) {
    KeepForEdit(posted, current);
  } else {
    Gone(posted, current);
  }
}

// The row the grid shows as posted, as the server holds it now: by the key
// it shows while the transaction's own version stands there (another
// session's row under that key is no row the user saw), else by the key it
// had before its first post, or a new row's as inserted (an undone edit of
// the key restored it there).
// A row settled for good, or only deleted here, is the one under its key.
std::optional<TPgRollbackReads::TFound> TPgRollbackReads::Find(const TPgPostedRows::TRow &posted) {
  const bool anyVersion = posted.Committed || (posted.Before.empty() && !posted.Inserted);
  const std::optional<TFound> shown = FindBy(posted.Row, HeldRow(posted.Row));
  if (shown && (shown->Ours || anyVersion))
    return shown;
  if (posted.Before.empty())
    return std::nullopt;
  std::optional<TFound> before = FindBy(posted.Row, posted.Before);
  // Under a new row's first key, only the transaction's own insert (or, once
  // committed, any version of it) is that row: another session's is not.
  if (before && posted.Inserted && !before->Ours && !posted.Committed)
    return std::nullopt;
  return before;
}

std::optional<TPgRollbackReads::TFound>
TPgRollbackReads::FindBy(qint64 row, const std::vector<TPgHeldValue> &key) {
  const std::vector<TPgHeldValue> shown = HeldRow(row);
  const bool other = !PgSameCells(shown, key);
  // The poster reads by the key the grid holds for the row.
  if (other)
    FRows.Replace(row, key);
  TFound found;
  std::optional<std::vector<TPgHeldValue>> now;
  try {
    now = FPoster.ReadRow(row, &found.Ours);
  } catch (...) {
    if (other)
      FRows.Replace(row, shown);
    throw;
  }
  if (other)
    FRows.Replace(row, shown);
  if (!now)
    return std::nullopt;
  found.Cells = std::move(*now);
  return found;
}

// A row the server no longer holds leaves the grid (one in edit once it is
// left); while the transaction lasts a rollback may still bring it back, as
// it would a delete's.
void TPgRollbackReads::Gone(TPgPostedRows::TRow &posted, TCurrentGone &current) {
  std::vector<TPgHeldValue> shown = HeldRow(posted.Row);
  if (KeepForEdit(posted, current))
    return;
  posted.Shown = std::move(shown);
  posted.Deleted = true;
  if (!posted.Committed && Undoable())
    FPosted.Keep(std::move(posted));
}

// A deleted row comes back to its place while the server holds it again
// (the delete was undone); one still deleted stays so while the transaction
// that deleted it lasts, since a later rollback may still undo it.
void TPgRollbackReads::PutBack(TPgPostedRows::TRow &deleted) {
  const qint64 row = std::min(deleted.Row, FRows.Count());
  FGrid.PutRow(row, deleted.Shown);
  deleted.Row = row;
  std::optional<TFound> found;
  try {
    found = Find(deleted);
  } catch (...) {
    FGrid.TakeRow(row);
    throw;
  }
  if (found) {
    FGrid.ShowRow(row, found->Cells);
    // Back as the transaction's own post: a later rollback may undo that.
    if (found->Ours && !deleted.Committed && Undoable()) {
      deleted.Deleted = false;
      deleted.Shown.clear();
      FPosted.Keep(std::move(deleted));
    }
    return;
  }
  FGrid.TakeRow(row);
  if (!deleted.Committed && Undoable())
    FPosted.Keep(std::move(deleted));
}

// A row the server no longer holds (a new row whose insert was undone)
// stays while it is in edit, so that nothing typed goes unasked, but is
// never posted; otherwise it goes. Returns whether it stays.
bool TPgRollbackReads::KeepForEdit(TPgPostedRows::TRow &undone, TCurrentGone &current) {
  const bool isCurrent = undone.Row == FGrid.CurrentRow();
  if (isCurrent && FGrid.RowInEdit()) {
    undone.Undone = true;
    FPosted.Keep(std::move(undone));
    return true;
  }
  if (isCurrent)
    current = {true, undone.Inserted};
  const qint64 row = undone.Row;
  FGrid.TakeRow(row);
  return false;
}
