#pragma once
// The last step of creating a table: the generated script, which the user may
// edit, and "Execute" to run what the editor holds. ExecuteResult tells the
// create-table dialog how the showing ended: "created", "failed", "canceled",
// or empty when the window was closed before any of them.
//
// While the script runs (it may wait in a local event loop) its buttons are
// disabled, and Esc or the close box stop it instead of closing the window.

#include <QDialog>
#include <QString>

class QPushButton;
class QsciScintilla;
class TTableCreator;

class TTableCreateExecuteForm : public QDialog {
  Q_OBJECT
public:
  explicit TTableCreateExecuteForm(QWidget *parent = nullptr);

  // The creator (borrowed) whose description was set for this build.
  void SetTableCreator(TTableCreator *creator) { TableCreator = creator; }
  // Builds the script, shows it and runs the window modally.
  void Execute();
  const QString &ExecuteResult() const { return FExecuteResult; }

  void reject() override;

private:
  void BitBtn1Click();
  void BitBtn2Click();

  QsciScintilla *edtSql;
  QPushButton *BitBtn1;
  QPushButton *BitBtn2;
  TTableCreator *TableCreator = nullptr;
  QString FExecuteResult;
  bool FRunning = false;
};
