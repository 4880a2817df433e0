#pragma once
// A combo box that tells before its list opens (DroppingDown), so a dialog
// can fill or widen the list on demand, as the logon dialog's database list
// does. The list opens after the handlers have run.

#include <QComboBox>

class TDropDownComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TDropDownComboBox(QWidget *parent = nullptr);

  void showPopup() override;

signals:
  void DroppingDown();
};
