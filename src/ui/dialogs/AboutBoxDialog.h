#pragma once
// The about box: the product with the system it runs on, its version and
// release, and the home page as a link.

#include <QDialog>

class QLabel;
class QPushButton;
class TLinkLabel;

class TAboutBoxDialog : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBoxDialog(QWidget *parent = nullptr);

private:
  QLabel *ProgramIcon;
  QLabel *ProductName;
  QLabel *VersionLabel;
  QLabel *Copyright;
  QLabel *HyperType;
  TLinkLabel *HyperLink;
  QPushButton *OKButton;
};
