#pragma once
// The options dialog: whether the export dialog offers LOB fields too as the
// source of file names, extensions and sub-folders. OK stores the choice in
// config.ini and the running program uses it at once; Cancel changes nothing.

#include <QDialog>

class QCheckBox;
class QPushButton;

class TQuenbyOptionDlg : public QDialog {
  Q_OBJECT
public:
  explicit TQuenbyOptionDlg(QWidget *parent = nullptr);

private:
  QCheckBox *chkUseLobValueAsName;
  QPushButton *btnOKBtn;
  QPushButton *btnCancelBtn;
};
