#pragma once
// The rows of a grid posted inside the user's open transaction (an edit or a
// new row), which a ROLLBACK or ROLLBACK TO SAVEPOINT of the user's, from
// any window, may undo. Each is kept by its place in the grid, which moves
// as rows are inserted or removed before it, with the row as it was before
// its first post (none for a new row): an edit of the key moves the row,
// and the undo moves it back.

#include "platform/data/PgPackedRow.h"

#include <vector>

class TPgPostedRows {
public:
  struct TRow {
    qint64 Row = 0;
    std::vector<TPgHeldValue> Before; // empty for a new row
    bool Inserted = false;
  };

  bool IsEmpty() const { return FRows.empty(); }
  void Clear() { FRows.clear(); }
  // A post to row kept; a row posted before keeps what it was first.
  void Posted(qint64 row, std::vector<TPgHeldValue> before, bool inserted);
  // The row is there because of a post inside the open transaction.
  bool Holds(qint64 row) const;
  // A row was inserted at row (delta 1) or removed from it (-1).
  void Moved(qint64 row, int delta);
  // Takes them all, the last row first, so that one taken away moves none
  // of those still to come.
  std::vector<TRow> Take();
  void Keep(TRow row) { FRows.push_back(std::move(row)); }

private:
  std::vector<TRow> FRows;
};
