#pragma once
// The main window of the windowed program: the database tree on the left,
// child windows as tabs on the right, and the actions that open every other
// window. It starts logged off, logs on at its first activation, and switches
// between the logged-off and the logged-on state.
//
// Every action exists from the start with its caption and hint, named by its
// objectName. An action is enabled only once something runs it: the windows
// that come later call WireAction with their handler, and from then on the
// action follows the logon state.
//
// While a statement waits in its local event loop (the window repaints and
// takes input meanwhile), "Stop" cancels it, and every action that would run
// another statement or close the connection is disabled; logging off and
// closing the program are refused until it ends. Logging off, closing the
// program and logging on again after a lost connection ask each query window
// first about a row still in edit.
//
// When the shared connection is lost the user is told once, with the server's
// or the system's reason, and the window goes to its logged-off state, so that
// Log On works at once.

#include "ui/frame/MainActions.h"

#include <QMainWindow>
#include <QStyle>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QTreeWidget;
class TDBDictionary;
class TDBFacade;
class TDBObjectFactory;
class TDBObjectView;
class TDialogFactory;
class TPgConnection;
class TQuenbyFormManager;

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainForm(QWidget *parent = nullptr);
  ~TMainForm() override;

  QAction *Action(TMainAction action) const;
  // The action's objectName ("actLogon" ...).
  static QString ActionName(TMainAction action);
  // The action (or menu entry) of that objectName; raises when there is none.
  QAction *Action(const QString &name) const;
  // Runs handler when the action is triggered (the one handler: a second call
  // replaces the first) and lets the action follow the logon state.
  void WireAction(TMainAction action, std::function<void()> handler);
  bool IsWired(TMainAction action) const { return FWired[size_t(action)]; }

  enum class TNeeds { LoggedOff, LoggedOn, Nothing, NeverEnabled };
  struct TActionSpec {
    TMainAction action;
    const char *name;
    const char *caption;
    const char *hint;
    TNeeds needs;
    // Runs a statement on the shared connection, or replaces or closes it.
    bool connection;
    QStyle::StandardPixmap icon;
  };

  bool LoggedOn() const { return FLoggedOn; }
  TQuenbyFormManager &FormManager() const { return *FFormManager; }
  TDBObjectView &DBObjectView() const { return *FDBObjectView; }
  // The dictionary of the connection; null before the first logon.
  TDBDictionary *Dictionary() const { return FDictionary; }
  TDBObjectFactory *DBObjectFactory() const { return FDBObjectFactory; }
  TDialogFactory &DialogFactory() const { return *FDialogFactory; }

  void actLogonExecute();
  void actLogoffExecute();
  // The query windows: an empty one, one holding an .sql file, and one
  // showing the rows of the table or view selected in the tree.
  void actNewSqlExecute();
  void actOpenExecute();
  void actEditDataExecute();
  // The export and import dialogs preset with the tree's schema and table.
  void actExportLobExecute();
  void actImportLobExecute();
  // The task file picked in the open dialog, in the dialog of its kind.
  void actOpenImportTaskExecute();
  void actOpenExportTaskExecute();
  void OpenImportTaskFile(const QString &fileName);
  void OpenExportTaskFile(const QString &fileName);

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  // The actions, menus, toolbar and client area (MainFormLayout.cpp).
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateClientArea();
  void UpdateActionStates();
  bool Enabled(TNeeds needs, bool connection) const;
  void EnterLoggedOffState();
  // Has the shared connection tell the window when it is found lost.
  void WatchConnection();
  // transaction: a transaction was open, and the server rolled it back.
  void ConnectionLost(int logon, const QString &reason, bool transaction);
  // Logged on while the connection is gone and nobody has said so yet: the
  // loss is told now (true).
  bool LostUntold();
  static bool ActionNeedsConnection(TMainAction action);
  // Before the connection closes with a transaction open that holds changes:
  // Commit, Roll Back, or Cancel (false: nothing closes).
  bool SettleOpenTransaction();
  void FormActivate();
  // The small dialogs' factory and actions, then the update check, as the
  // last step of creation.
  void CreateDialogFactory();
  void pmTreePopup(const QPoint &pos);

  bool Activated = false;
  bool FLoggedOn = false;
  // Counts the logons, so that news of a lost connection is taken only for
  // the session it came from.
  int FLogonCount = 0;
  // The shared connection of the logon, which lives on after it is lost.
  TPgConnection *FShared = nullptr;
  std::array<QAction *, size_t(TMainAction::Count)> FActions{};
  std::array<bool, size_t(TMainAction::Count)> FWired{};
  QAction *FStop = nullptr;
  std::unique_ptr<TDBFacade> DBFacade;
  TDBObjectFactory *FDBObjectFactory = nullptr;
  TDBDictionary *FDictionary = nullptr;
  QMenu *mniLoadTask = nullptr;
  QMenu *pmTree = nullptr;
  QAction *pmiEditData = nullptr;
  QLabel *lblSchema = nullptr;
  QComboBox *cbbSchema = nullptr;
  QTreeWidget *tvDB = nullptr;
  QTabWidget *pgcChild = nullptr;
  std::unique_ptr<TQuenbyFormManager> FFormManager;
  TDBObjectView *FDBObjectView = nullptr;
  std::unique_ptr<TDialogFactory> FDialogFactory;
};
