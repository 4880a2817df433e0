#pragma once
// The rows of a grid posted inside the user's open transaction (an edit, a
// new row, a delete), which a ROLLBACK or ROLLBACK TO SAVEPOINT of the
// user's, from any window, may undo. Each is kept by its place in the grid,
// which moves as rows are inserted or removed before it, with the row as it
// was before its first post (none for a new row): an edit of the key moves
// the row, and the undo moves it back. A deleted row keeps the place it left
// and its values as shown, to come back there if the delete is undone.

#include "platform/data/PgPackedRow.h"

#include <vector>

class TPgPostedRows {
public:
  struct TRow {
    qint64 Row = 0;
    std::vector<TPgHeldValue> Before; // empty for a new row
    bool Inserted = false;
    bool Deleted = false;
    std::vector<TPgHeldValue> Shown; // a deleted row's values
    bool Undone = false;             // a new row whose insert was undone, kept while in edit
  };

  bool IsEmpty() const { return FRows.empty(); }
  void Clear() { FRows.clear(); }
  // A post to row kept; a row posted before keeps what it was first.
  void Posted(qint64 row, std::vector<TPgHeldValue> before, bool inserted);
  // The row shown as shown was deleted (and removed from the grid).
  void Deleted(qint64 row, std::vector<TPgHeldValue> shown);
  // The row is there because of a post inside the open transaction.
  bool Holds(qint64 row) const;
  // The row is a new one a rollback took back, left only for its edit.
  bool Undone(qint64 row) const;
  // A row was inserted at row (delta 1) or removed from it (-1).
  void Moved(qint64 row, int delta);
  // Takes them all, the last place first, so that a row put back or taken
  // away moves none of those still to come; at one place, the row there
  // before the deleted ones that left it, and of those the last deleted
  // first, so that they come back in their order.
  std::vector<TRow> Take();
  void Keep(TRow row) { FRows.push_back(std::move(row)); }
  // The transaction ended with nothing kept: no new row is there any more,
  // whatever another session has put under its key since.
  void UndoInserts();

private:
  std::vector<TRow> FRows;
};
