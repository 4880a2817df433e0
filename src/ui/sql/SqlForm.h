#pragma once
// The query window, a tab of the main window: the user types SQL, runs it on
// the program's connection, browses and edits a result in the grid, or reads
// a script's messages in the information memo.
//
// A text of one statement that starts with "select" is opened as one query in
// the grid; any other text runs as a script, statement by statement, stopping
// at the first failure, and the rows of its last statement, when it returns
// rows, come up in the grid.
//
// A statement that takes more than a moment waits in a local event loop: the
// window repaints, "Stop" cancels it (its failure then shows in red like any
// other), and Run, the navigator and cell editing are disabled until it ends.
// A Stop of the grid's own work (a page, a post, a count) is the user's act:
// one line, no box.
// A row still in edit is never dropped unasked: a new run and closing the
// window ask "Save Changes?" first. A window kept for its row after the
// connection was lost offers only what asks about that row (Post, closing, a
// move) and Cancel; Run and the rest of the navigator are disabled.

#include "ui/frame/MDIPager.h"

#include "platform/data/PgScript.h"
#include "ui/sql/DataNavigator.h"
#include "ui/sql/SqlTextEncoding.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class EQuenbyError;
class QAction;
class QColor;
class QIdentityProxyModel;
class QLabel;
class QModelIndex;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QToolButton;
class QsciScintilla;
class TDBConnection;
class TPgConnection;
class TPgDataSet;
class TPgDataSetModel;
class TCellEditors;
class TSqlGrid;
class TUnsavedRow;

class TSqlForm : public QWidget, public ICloseQuery {
  Q_OBJECT

public:
  static constexpr const char *DeleteQuestion = TDataNavigator::DeleteQuestion;
  static constexpr const char *TransactionNote = "The change is part of the open transaction; it "
                                                 "is kept only when the transaction is committed.";
  // What a Stop ended, said in the status bar and the memo instead of a failure.
  static constexpr const char *StoppedRead =
      "Stopped: no more rows were read; the rows shown stay.";
  static constexpr const char *StoppedPost =
      "Stopped: the row was not saved; it is still in edit as typed.";
  static constexpr const char *StoppedCount = "Stopped: the rows were not counted.";

  // Works on the application object's connection, which must be open.
  explicit TSqlForm(QWidget *parent = nullptr);
  ~TSqlForm() override;

  // The text of an .sql file as psql reads it (textfiles/SqlFileText.h);
  // none when it cannot be read, which a message box has said.
  static std::optional<TSqlFileText> ReadSqlFile(const QString &fileName);
  // The file's text into the editor, its notes, if any, into the memo, and
  // its form kept for Save.
  void LoadSqlFile(const TSqlFileText &file);

  void SetSqlText(const QString &sql);
  void actRunSqlExecute();
  void actClearExecute();
  void tbLoadClick();
  void tbSaveClick();
  void Font1Click();

  TPgDataSet &DataSet() const { return *DataSetSql; }
  // Milliseconds the last run took.
  double ElapsedMs() const { return FElapsedMs; }
  // The status bar's first panel, and its text beside the panels.
  QString StatusPanelText() const;
  QString StatusSimpleText() const;
  bool GridShown() const;
  // The colour of the information memo's text: red after a failure.
  QColor InfoColour() const;

  // Refused while a statement waits; a row still in edit is posted,
  // discarded or kept (and the window with it) as the user answers.
  bool CanClose() override;

protected:
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  // The layout, built once (SqlFormLayout.cpp).
  void CreateControls();
  void CreateActions();
  void CreateToolBar();
  void CreateEditor();
  void CreateInfoPanel();
  void CreateStatusBar();
  QWidget *CreateGridPanel();
  QToolBar *CreateNavigator();
  void CreateGridPopup();
  void ShowGridPanel();
  void ShowInfoPanel();
  void OpenQuery(const QString &sql);
  void ExecuteScript(const TScriptPlan &plan);
  void SaveSqlFile(const QString &fileName);
  void ClearFileNotes();
  void RunStatement(const QString &statement, bool last);
  QString SelectedOrWholeText() const;
  QString EditorFirstLine() const;
  // The status bar's count of the rows just read; false when the count's
  // failure ended them, which is then shown as a failing open is.
  bool AfterRows(double ms);
  // A failure of the server shown in red in the memo.
  void AddError(const QString &message);
  // A refused post or move: in the memo and a box; a lost connection only in
  // the memo, since the main window tells it in its one box; a Stop in one
  // quiet line (ShowStopped).
  void ShowUpdateError(const EQuenbyError &error);
  // The line of a Stop, in the status bar and the memo; no box.
  void ShowStopped(const char *line);
  // After a post or delete: one made inside the user's transaction says so.
  void AfterWrite();
  // Runs a step that may post the row in edit (a move, a post).
  void Writing(const std::function<void()> &step);
  void SetMemoColour(const QColor &colour);
  void UpdateNavigator();
  void SyncGridToCurrent();
  void GridCurrentRowChanged(int row);
  void GridEditorTyped(int row);
  // A row being edited is posted; false (the user told) when the server
  // refuses it.
  bool PostPendingEdit();
  // Before a row still in edit would go: the user posts it, drops it or keeps
  // it (false); see TUnsavedRow.
  bool SettlePendingEdit();
  // Run, the navigator and cell editing follow whether a statement waits.
  void UpdateRunState();
  // Opens the field editor that fits the cell's column on the grid's cell.
  void EditGridCell(const QModelIndex &index);
  void pmGridPopup();

  TDBConnection &Connection;
  TPgConnection &Shared;
  std::unique_ptr<TPgDataSet> DataSetSql;
  std::unique_ptr<TPgDataSetModel> dsQuery;
  // What the grid shows of dsQuery (see CreateGridPanel).
  std::unique_ptr<QIdentityProxyModel> GridModel;
  // The string, binary and blob cell editors, built once for the window.
  std::unique_ptr<TCellEditors> CellEditors;
  std::unique_ptr<TUnsavedRow> FUnsaved;
  double FElapsedMs = 0;
  // How the editor's file was read, so that Save writes it back so.
  TSqlFileForm FFileForm;
  // The notes of the last file opened while the memo shows them.
  QString FFileNotes;
  bool FSyncing = false;

  QToolBar *ToolBar2 = nullptr;
  QAction *actRunSql = nullptr;
  QAction *actClear = nullptr;
  QAction *actStop = nullptr;
  QSplitter *Splitter2 = nullptr;
  QsciScintilla *edtSql = nullptr;
  QStackedWidget *pnlPages = nullptr;
  QWidget *pnlGrid = nullptr;
  QWidget *pnlInfo = nullptr;
  TDataNavigator *dbnvgr1 = nullptr;
  TSqlGrid *grdData = nullptr;
  QMenu *pmGrid = nullptr;
  QAction *mniEditCell = nullptr;
  QPlainTextEdit *memInfo = nullptr;
  QStatusBar *SqlStatusBar = nullptr;
  QLabel *SqlStatusPanel = nullptr;
  QLabel *SqlStatusText = nullptr;
  QLabel *SqlTransactionText = nullptr;
};
