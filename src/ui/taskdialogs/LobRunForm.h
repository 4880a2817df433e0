#pragma once
// What the export, import and merge dialogs share: the schema, table and LOB
// field boxes filled from the dictionary, the progress page and log memo
// driven by a TProgressConvertOutputer, the checks that refuse a run, and the
// rules while a run goes on.
//
// A run holds the window thread and lets events through about once a second.
// While it goes on, the settings and every button that would start a run or
// save are disabled (a second run can never start on the same converter, and
// no list reload can use the connection the run reads from), "Stop" is
// enabled, and a close request acts as "Stop": the dialog closes once the run
// has ended.

#include <QDialog>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TDBDictionary;
class TDBObjectFactory;
class TProgressConvertOutputer;

class TLobRunForm : public QDialog {
  Q_OBJECT
public:
  ~TLobRunForm() override;

  // Fills the schema list (the current schema selected) and the table list of
  // the current schema (the first selected), then the field lists.
  void InitForm();
  // The preset from the main window's tree: the schema, when listed, with its
  // tables, then the table, when listed; then the field lists.
  void SelectTable(const QString &schema, const QString &table);

  // Runs the preparation of a dialog not yet shown (its lists, a task file):
  // false when the user's Stop cancelled a statement it waited on, which ends
  // it quietly, so that the dialog is not shown half filled.
  static bool PrepareUnlessStopped(const std::function<void()> &prepare);

  TProgressConvertOutputer &Outputer() const { return *FOutputer; }
  bool Running() const { return FRunning; }

  // Reloads the field lists of the table box's table.
  virtual void cbTableChange() = 0;
  void cbbSchemaChange();

protected:
  // The settings panel ("pnlSettings") and its grid, without margins.
  QGridLayout *NewSettingsGrid();
  explicit TLobRunForm(QWidget *parent = nullptr);

  // One check of ValidateOptions: when Fails, Message is shown and Focus
  // gets the focus (when enabled and visible).
  struct TCheck {
    std::function<bool()> Fails;
    QString Message;
    QWidget *Focus;
  };
  // Runs the checks in order; the first that fails stops them. True when all pass.
  static bool RunChecks(const std::vector<TCheck> &checks);

  // The progress page ("Progress") and the log page (logCaption) along the
  // bottom, with the outputer set up on their controls.
  QTabWidget *CreateOutputPages(const QString &logCaption);
  // The controls disabled while a run goes on, and the "Stop" button.
  void SetRunControls(QList<QWidget *> disabledWhileRunning, QPushButton *stopButton);
  // Runs body as one run: controls disabled, "Stop" enabled, both restored
  // however body ends; a close asked for meanwhile happens afterwards. The
  // progress page starts empty: no error line of an earlier run stays. A
  // failure that ends the run is told on the log page by body, which knows
  // how far the run came (OutputRunFailure), before it leaves body.
  void RunWith(const std::function<void()> &body);
  // Asks the run in progress to end before its next record.
  virtual void StopRun() = 0;
  // Runs when the dialog closes outside a run; a failure goes to the
  // top-level handler and the close goes ahead.
  virtual void CloseQuery() {}

  void done(int result) override;

  static TDBObjectFactory &DBObjectFactory();
  static TDBDictionary &Dictionary();
  // Replaces the items; selects the first when selectFirst and there is one,
  // else nothing. Emits nothing.
  static void SetComboItems(QComboBox *combo, const QStringList &items, bool selectFirst);
  static void ClearComboText(QComboBox *combo);

  QComboBox *cbbSchema = nullptr;
  QComboBox *cbTable = nullptr;
  QComboBox *cbLobField = nullptr;
  QTabWidget *pgcOutput = nullptr;
  QLabel *lblNotify = nullptr;
  QProgressBar *pbSave = nullptr;
  QLabel *lblMessage = nullptr;
  QLabel *lblPercent = nullptr;
  QPlainTextEdit *memOutput = nullptr;

private:
  // The table list of the schema box's schema, keeping a listed table.
  void ReloadTables();
  void SetRunning(bool running);
  // A run ended by a lost connection (true), which the run told in its log
  // page and the main window tells in its box.
  bool ShownAsLost(const std::exception_ptr &failure);

  std::unique_ptr<TProgressConvertOutputer> FOutputer;
  QList<QWidget *> DisabledWhileRunning;
  QPushButton *StopButton = nullptr;
  bool FRunning = false;
  bool CloseRequested = false;
};
