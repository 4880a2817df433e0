#pragma once
// The one place that asks about a grid's row still in edit before it would go:
// a new run, closing the window, logging off or on, closing the program, and,
// once the connection is lost, Post or a move. "Save Changes?" posts it, drops
// it or keeps it; while the connection is lost the row cannot be saved, and
// the question offers to copy its values instead. The box shows each value cut
// short, so that a long text cannot make it taller than the screen; Copy gives
// the values whole.

#include <QString>
#include <functional>

class TPgConnection;
class TPgDataSet;

class TUnsavedRow {
public:
  static constexpr const char *SaveQuestion = "Save Changes?";

  // What the grid around the row does for the questions.
  struct THost {
    // A cell editor of the grid holds text the user typed.
    std::function<bool()> Typed;
    // A cell editor still open gives its text to the row (true) or drops it.
    std::function<void(bool keep)> FinishTyping;
    // Posts the row in edit; false (the user told) when the server refuses it.
    std::function<bool()> Post;
  };

  TUnsavedRow(TPgDataSet &data, const TPgConnection &shared, THost host);

  // The row is posted (Yes), dropped (No) or kept (Cancel: false); while
  // the connection is lost, Copy and Discard drop it and Cancel keeps it. A
  // row without changes goes silently.
  bool Settle();
  // Nothing can reach the server any more: the connection is lost.
  bool Offline() const;

  // The current row's values, one "name: value" line each: each value cut to
  // the start of its first line for the box, or whole for the clipboard.
  QString RowText(bool whole) const;

private:
  bool Editing() const;
  bool SettleUnpostable();

  TPgDataSet &FData;
  const TPgConnection &FShared;
  THost FHost;
};
