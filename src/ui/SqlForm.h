#pragma once
// The query window, a tab of the main window: the user types SQL, runs it on
// the program's connection, browses and edits a result in the grid, or reads
// a script's messages in the information memo.
//
// A text that starts with "select" is opened as one query in the grid (a text
// of several statements is refused before anything runs); any other text runs
// as a script, statement by statement, stopping at the first failure, and the
// rows of its last statement, when it returns rows, come up in the grid.

#include <QWidget>
#include <memory>

class QAction;
class QColor;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;
class QsciScintilla;
class TDBConnection;
class TPgConnection;
class TPgDataSet;
class TPgDataSetModel;

class TSqlForm : public QWidget {
  Q_OBJECT

public:
  static constexpr const char *DeleteQuestion = "Delete record?";

  // Works on the application object's connection, which must be open.
  explicit TSqlForm(QWidget *parent = nullptr);
  ~TSqlForm() override;

  // The text of an .sql file (UTF-8); raises when it cannot be read.
  static QString ReadSqlFile(const QString &fileName);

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

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void CreateControls();
  QWidget *CreateGridPanel();
  QToolBar *CreateNavigator();
  void CreateGridPopup();
  void ShowGridPanel();
  void ShowInfoPanel();
  void OpenQuery(const QString &sql);
  void ExecuteScript();
  void RunStatement(const QString &statement, bool last);
  QString SelectedOrWholeText() const;
  QString EditorFirstLine() const;
  void AfterRows(double seconds);
  // A failure of the server shown in red in the memo.
  void AddError(const QString &message);
  void ShowUpdateError(const QString &message);
  void SetMemoColour(const QColor &colour);
  void UpdateNavigator();
  void SyncGridToCurrent();
  void GridCurrentRowChanged(int row);
  void GridEditorTyped(int row);
  // A row being edited is posted before the grid's rows go, as leaving it
  // would; false (the user told) when the server refuses it.
  bool PostPendingEdit();
  // A cell editor still open in the grid gives its text to the row (or drops it).
  void FinishGridEditor(bool commit);
  void NavigatorClick(const QString &name);
  void ResizeColumns();

  TDBConnection &Connection;
  TPgConnection &Shared;
  std::unique_ptr<TPgDataSet> DataSetSql;
  std::unique_ptr<TPgDataSetModel> dsQuery;
  double FElapsedMs = 0;
  bool FSyncing = false;

  QToolBar *ToolBar2 = nullptr;
  QAction *actRunSql = nullptr;
  QAction *actClear = nullptr;
  QSplitter *Splitter2 = nullptr;
  QsciScintilla *edtSql = nullptr;
  QStackedWidget *pnlPages = nullptr;
  QWidget *pnlGrid = nullptr;
  QWidget *pnlInfo = nullptr;
  QToolBar *dbnvgr1 = nullptr;
  QTableView *grdData = nullptr;
  QMenu *pmGrid = nullptr;
  QAction *mniEditCell = nullptr;
  QPlainTextEdit *memInfo = nullptr;
  QStatusBar *SqlStatusBar = nullptr;
  QLabel *SqlStatusPanel = nullptr;
  QLabel *SqlStatusText = nullptr;
};
