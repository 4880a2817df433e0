/*
 * Keeps one entry per posted grid place, in the order posts and deletes came. Moved shifts the
 * places as rows come and go, and Take hands every entry back ordered so that restoring one moves
 * none still to come. An entry is pending until an undo, a commit or its transaction's end settles
 * it, and Holds and HoldsAny look only at pending entries.
 */
#include "platform/data/PgPostedRows.h"

#include <algorithm>

namespace {

bool Live(const TPgPostedRows::TRow &held, qint64 row) {
  return held.Row == row && !held.Deleted;
}

bool Pending(const TPgPostedRows::TRow &held) {
  return !held.Undone && !held.Committed && !held.Ended;
}

} // namespace

void TPgPostedRows::Posted(qint64 row, std::vector<TPgHeldValue> before, bool inserted) {
  // A row whose earlier entry was committed or ended is no longer held, so it gets a new entry
  // with its current before values.
  if (!Holds(row))
    FRows.push_back({row, std::move(before), inserted, false, {}});
}

void TPgPostedRows::Deleted(qint64 row, std::vector<TPgHeldValue> shown) {
  const auto posted =
      std::find_if(FRows.begin(), FRows.end(), [row](const TRow &held) { return Live(held, row); });
  TRow deleted{row, {}, false, true, std::move(shown)};
  // Any live entry at row counts here, pending or not, so an undone delete brings back the row as
  // it was before its first post.
  if (posted != FRows.end()) {
    deleted.Before = std::move(posted->Before);
    deleted.Inserted = posted->Inserted;
  }
  // This drops that live entry and shifts later rows up one place before the deleted entry is
  // added at the place the row left.
  Moved(row, -1);
  FRows.push_back(std::move(deleted));
}

bool TPgPostedRows::Holds(qint64 row) const {
  return std::any_of(FRows.cbegin(), FRows.cend(),
                     [row](const TRow &held) { return Live(held, row) && Pending(held); });
}

bool TPgPostedRows::HoldsAny() const {
  return std::any_of(FRows.cbegin(), FRows.cend(), Pending);
}

const TPgPostedRows::TRow *TPgPostedRows::Undone(qint64 row) const {
  const auto undone = std::find_if(FRows.cbegin(), FRows.cend(), [row](const TRow &held) {
    return Live(held, row) && held.Undone;
  });
  return undone == FRows.cend() ? nullptr : &*undone;
}

void TPgPostedRows::Moved(qint64 row, int delta) {
  if (delta < 0)
    FRows.erase(std::remove_if(FRows.begin(), FRows.end(),
                               [row](const TRow &held) { return Live(held, row); }),
                FRows.end());
  // On a removal, deleted entries at row stay there; on an insert at row they move down with it,
  // e.g. a deleted entry at 5 goes to 6.
  for (TRow &held : FRows)
    if (held.Row > row || (held.Row == row && delta > 0))
      held.Row += delta;
}

std::vector<TPgPostedRows::TRow> TPgPostedRows::Take() {
  std::vector<TRow> rows = std::move(FRows);
  FRows.clear();
  // Reversing first makes the stable sort put, at one place, the last deleted row first.
  std::reverse(rows.begin(), rows.end());
  // A deleted row comes back before the row that took its place.
  std::stable_sort(rows.begin(), rows.end(), [](const TRow &a, const TRow &b) {
    return a.Row != b.Row ? a.Row > b.Row : !a.Deleted && b.Deleted;
  });
  return rows;
}

void TPgPostedRows::UndoAll() {
  for (TRow &held : FRows) {
    // A committed insert stays on the server, so only an uncommitted one becomes undone.
    held.Undone = held.Undone || (held.Inserted && !held.Committed);
    held.Ended = true;
  }
}

void TPgPostedRows::Forget() {
  FRows.erase(
      std::remove_if(FRows.begin(), FRows.end(), [](const TRow &held) { return !held.Undone; }),
      FRows.end());
}

void TPgPostedRows::Commit() {
  for (TRow &held : FRows)
    held.Committed = !held.Undone;
}
