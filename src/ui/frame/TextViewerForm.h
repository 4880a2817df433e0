#pragma once
// The read-only text preview: a resizable window with the text of a file,
// whole or only its first lines, under a caption that says which.

#include <QDialog>

class QPlainTextEdit;

class TTextViewerForm : public QDialog {
  Q_OBJECT
public:
  explicit TTextViewerForm(QWidget *parent = nullptr);

  void SetTitle(const QString &caption);
  // Puts the text in and shows the window modally.
  void ShowText(const QString &text);

private:
  QPlainTextEdit *memLog;
};

// Shows the file: all of it when n is 0 or not below its line count,
// otherwise its first n lines and "...". Raises EQuenbyError when the file
// cannot be read.
void ShowTextFile(const QString &fileName, qint64 n);
