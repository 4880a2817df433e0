#pragma once
// Shows the debug memory log, the run's whole log since start-up.

#include <QDialog>

class QPlainTextEdit;

class TLogViewerForm : public QDialog {
  Q_OBJECT
public:
  explicit TLogViewerForm(QWidget *parent = nullptr);

  void LoadLog();

private:
  QPlainTextEdit *memLog;
};
