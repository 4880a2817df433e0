#pragma once
// The rows of a grid posted inside the user's open transaction (an edit, a
// new row, a delete), which a ROLLBACK or ROLLBACK TO SAVEPOINT of the
// user's, from any window, may undo. Each is kept by its place in the grid,
// which moves as rows are inserted or removed before it, with the row as it
// was before its first post (a new row's as its insert made it): an edit of the key moves
// the row, and the undo moves it back. A COMMIT AND CHAIN settles them as a
// COMMIT does, though a transaction stays open. A deleted row keeps the place it left
// and its values as shown, to come back there if the delete is undone.

#include "platform/data/PgPackedRow.h"

#include <vector>

class TPgPostedRows {
public:
  struct TRow {
    qint64 Row = 0;
    std::vector<TPgHeldValue> Before; // a new row's: as its insert made it
    bool Inserted = false;
    bool Deleted = false;
    std::vector<TPgHeldValue> Shown; // a deleted row's values
    bool Undone = false; // no longer on the server (a new row's insert undone), kept while in edit
    bool Committed = false; // kept for good, still to be read again once
    bool Ended = false;     // undone with its whole transaction, still to be read again
  };

  bool IsEmpty() const { return FRows.empty(); }
  void Clear() { FRows.clear(); }
  // A post to row kept; a row posted before keeps what it was first.
  void Posted(qint64 row, std::vector<TPgHeldValue> before, bool inserted);
  // The row shown as shown was deleted (and removed from the grid).
  void Deleted(qint64 row, std::vector<TPgHeldValue> shown);
  // The row is there because of a post inside the open transaction.
  bool Holds(qint64 row) const;
  // Some post or delete is part of the open transaction.
  bool HoldsAny() const;
  // The row is one the server no longer holds (a new one a rollback took
  // back, or one gone since), left only for its edit; null when it is not.
  const TRow *Undone(qint64 row) const;
  // A row was inserted at row (delta 1) or removed from it (-1).
  void Moved(qint64 row, int delta);
  // Takes them all, the last place first, so that a row put back or taken
  // away moves none of those still to come; at one place, the row there
  // before the deleted ones that left it, and of those the last deleted
  // first, so that they come back in their order.
  std::vector<TRow> Take();
  void Keep(TRow row) { FRows.push_back(std::move(row)); }
  // The transaction's work was undone whole (its end, or a chain): none of
  // the rows is part of a transaction any more, and no new row is there,
  // whatever another session has put under its key since.
  void UndoAll();
  // The transaction was committed (and maybe chained): nothing of it can be
  // undone any more. Forget drops the rows; Commit keeps them to be read
  // again once, for an undo before the commit not yet seen to.
  void Forget();
  void Commit();

private:
  std::vector<TRow> FRows;
};
