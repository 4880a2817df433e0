#pragma once
// The navigator over a grid's dataset: a toolbar whose buttons move, insert,
// delete, edit, post, cancel and refresh. One table says, for each button,
// its name, hint and icon, what it does and when it is enabled.

#include <QToolBar>
#include <functional>
#include <vector>

class EQuenbyError;
class QToolButton;
class TPgDataSet;

class TDataNavigator : public QToolBar {
public:
  static constexpr const char *DeleteQuestion = "Delete record?";

  // What the window around the navigator does for it.
  struct THost {
    // A cell editor still open gives its text to the row (true) or drops it.
    std::function<void(bool keep)> FinishTyping;
    // Opens the grid's editor on the current cell.
    std::function<void()> EditCurrentCell;
    std::function<void(const EQuenbyError &error)> ShowError;
    // A click wrote to the database: it posted the row in edit, or deleted one.
    std::function<void()> Wrote;
    // After every click: the grid follows the current row.
    std::function<void()> AfterClick;
    // Refresh read the rows anew, in ms: the count shown is counted again.
    std::function<void(double ms)> Reread;
    // A statement waits: every button would need its connection.
    std::function<bool()> Waiting;
    // The connection is lost: only Post and Cancel of a row in edit are left,
    // and Post asks about the row, which can no longer be saved.
    std::function<bool()> Offline;
    std::function<void()> PostOffline;
  };

  // Named "dbnvgr1", its buttons by the table's names ("nbFirst" ...).
  TDataNavigator(QWidget *parent, TPgDataSet &data, THost host);
  void UpdateButtons();

  struct TButton;

private:
  void Click(const TButton &button);
  bool Editing() const;

  TPgDataSet &FData;
  THost FHost;
  std::vector<std::pair<QToolButton *, const TButton *>> FButtons;
};
