// The grid's side of the reads after an undo (TPgRollbackReads): the rows
// they show, put back or take away, and the base an edit keeps.
#include "platform/data/PgDataSet.h"

#include <algorithm>

std::vector<TPgHeldValue> TPgDataSet::HeldRow(qint64 row) const {
  std::vector<TPgHeldValue> cells;
  for (int i = 0; i < FShape.StoredFieldCount(); ++i)
    cells.push_back(FRows.Held(row, i));
  return cells;
}

// A write matches the row as it shows now, which must be the row the user
// based the write on: a row read again meanwhile (in the background, or by
// this very click) shows what the server holds, with what was typed, and
// the next click writes.
void TPgDataSet::CheckBase(std::vector<TPgHeldValue> &base, const QString &again) {
  FReads.BeforeWrite();
  if (FCurrent < 0 || FCurrent >= FetchedCount() || base.empty())
    return;
  std::vector<TPgHeldValue> now = HeldRow(FCurrent);
  if (PgSameCells(base, now))
    return;
  base = std::move(now);
  emit RowChanged(FCurrent);
  throw EQuenbyError(QStringLiteral("The row was read again, as a rollback undid what was "
                                    "posted to it, and now shows what the server holds. "
                                    "Nothing was written: %1.")
                         .arg(again));
}

void TPgDataSet::ShowRow(qint64 row, const std::vector<TPgHeldValue> &cells) {
  FRows.Replace(row, cells);
  emit RowChanged(row);
}

// A row put back moves the current row down with the rows after it.
void TPgDataSet::PutRow(qint64 row, const std::vector<TPgHeldValue> &cells) {
  emit AboutToInsertRows(row, row);
  FRows.Insert(row, cells);
  FReads.Moved(row, 1);
  emit RowsInserted();
  ++FCountAdjust;
  if (FCurrent >= row) {
    ++FCurrent;
    emit CurrentChanged(FCurrent);
  }
}

// A row the server no longer holds leaves the grid, as a delete would.
void TPgDataSet::TakeAway(qint64 row) {
  emit AboutToRemoveRows(row, row);
  FRows.Erase(row);
  FReads.Moved(row, -1);
  emit RowsRemoved();
  --FCountAdjust;
  const qint64 at = FCurrent > row ? FCurrent - 1 : std::min(FCurrent, FetchedCount() - 1);
  FCurrent = -2;
  SetCurrent(FRows.IsEmpty() ? -1 : at);
}
