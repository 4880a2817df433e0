#pragma once
// The find and the replace dialog of the text page: a modeless window that
// asks the page to find the next match, replace it, or replace every match.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TFindDialog : public QDialog {
  Q_OBJECT

public:
  TFindDialog(QWidget *parent, bool replace);

  QString FindText() const;
  QString ReplaceText() const;
  bool MatchCase() const;
  bool WholeWord() const;
  void SetFindText(const QString &text);
  // Read-only text: the replace buttons are disabled.
  void SetReplaceEnabled(bool enabled);

signals:
  void FindNext();
  void Replace();
  void ReplaceAll();

private:
  QLineEdit *FFindEdit;
  QLineEdit *FReplaceEdit = nullptr;
  QCheckBox *FMatchCase;
  QCheckBox *FWholeWord;
  QPushButton *FReplaceButton = nullptr;
  QPushButton *FReplaceAllButton = nullptr;
};
