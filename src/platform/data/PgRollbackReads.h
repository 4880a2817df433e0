#pragma once
// What a grid does once a statement of the user's (from any window) settled
// work of the transaction it posted rows in: a ROLLBACK, a ROLLBACK TO
// SAVEPOINT or AND CHAIN may have undone posts, and a COMMIT, with or
// without AND CHAIN, keeps them for good. The rows posted are read again by
// key, from the event loop once nothing waits on the connection and anyway
// before the next edit, post or delete, so that the grid shows each row the
// server holds once: a post still standing is told apart by the server (the
// transaction wrote the version found), a key edit undone shows the row
// under the key the undo restored, a new row undone leaves the grid, a
// delete undone brings the row back, and a row gone from the server goes.

#include "platform/data/PgPostedRows.h"

#include <QObject>
#include <optional>

class TPgConnection;
class TPgEditPoster;
class TPgRowStore;

// The same cells, value for value.
bool PgSameCells(const std::vector<TPgHeldValue> &a, const std::vector<TPgHeldValue> &b);

// Refuses an edit of a row the server no longer holds since a rollback:
// inserted, the rollback took back the insert that made it.
[[noreturn]] void PgRefuseTakenRow(bool inserted);

class TPgRollbackReads : public QObject {
  Q_OBJECT

public:
  // What the reads change in the grid they belong to; each call announces
  // its change to the grid's views.
  class TGrid {
  public:
    virtual qint64 CurrentRow() const = 0;
    // The current row is being edited or inserted.
    virtual bool RowInEdit() const = 0;
    virtual bool Posting() const = 0;
    virtual void ShowRow(qint64 row, const std::vector<TPgHeldValue> &cells) = 0;
    // A row comes (back) at row; the rows from there move down.
    virtual void PutRow(qint64 row, const std::vector<TPgHeldValue> &cells) = 0;
    virtual void TakeRow(qint64 row) = 0;

  protected:
    ~TGrid() = default;
  };

  // What Refresh keeps, to go back to when it is refused.
  struct TSaved {
    TPgPostedRows Posted;
    quint64 Seen = 0;
  };

  TPgRollbackReads(TPgConnection &connection, TPgEditPoster &poster, TPgRowStore &rows,
                   TGrid &grid);
  ~TPgRollbackReads() override;

  void Clear();
  TSaved Save() const { return {FPosted, FSettledSeen}; }
  void Restore(TSaved saved);

  // The grid posted or deleted a row inside the user's open transaction.
  void Posted(qint64 row, std::vector<TPgHeldValue> before, bool inserted) {
    FPosted.Posted(row, std::move(before), inserted);
  }
  void Deleted(qint64 row, std::vector<TPgHeldValue> shown) {
    FPosted.Deleted(row, std::move(shown));
  }
  // A row was inserted at row (delta 1) or removed from it (-1).
  void Moved(qint64 row, int delta) { FPosted.Moved(row, delta); }
  bool Holds(qint64 row) const { return FPosted.Holds(row); }
  bool Undone(qint64 row) const { return FPosted.Undone(row) != nullptr; }
  // Some change of the grid's is part of the open transaction still.
  bool HoldsAny() const { return FPosted.HoldsAny(); }

  // Reads the posted rows again when an undo is still to be seen to, and
  // refuses (PgRefuseTakenRow) when the current row went meanwhile. A row in
  // edit stays, so that nothing typed goes unasked.
  void ReadAgain();
  // Before a post or a delete writes: reads the rows again, and refuses a
  // current row a rollback took away.
  void BeforeWrite();

signals:
  // HoldsAny may have changed: a statement settled work, or rows were read again.
  void HeldChanged();

private:
  struct TFound {
    std::vector<TPgHeldValue> Cells;
    bool Ours = false; // the open transaction wrote the version found
  };

  void SettledMeanwhile();
  void ReadLater();
  // Whether the current row went, and whether it was a new one.
  struct TCurrentGone {
    bool Gone = false;
    bool Inserted = false;
  };
  void ReadRow(TPgPostedRows::TRow &posted, TCurrentGone &current);
  std::optional<TFound> Find(const TPgPostedRows::TRow &posted);
  std::optional<TFound> FindBy(qint64 row, const std::vector<TPgHeldValue> &key);
  void PutBack(TPgPostedRows::TRow &deleted);
  bool KeepForEdit(TPgPostedRows::TRow &undone, TCurrentGone &current);
  void Gone(TPgPostedRows::TRow &posted, TCurrentGone &current);
  bool Undoable() const;
  std::vector<TPgHeldValue> HeldRow(qint64 row) const;

  TPgConnection &FConnection;
  TPgEditPoster &FPoster;
  TPgRowStore &FRows;
  TGrid &FGrid;
  TPgPostedRows FPosted;    // rows posted inside the user's open transaction
  quint64 FSettledSeen = 0; // the connection's SettledCount once they were read again
  quint64 FSession = 0;     // the session they were posted in
  int FSettledWatch = 0;
  bool FReading = false;
  bool FQueued = false;
};
