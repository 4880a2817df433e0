/*
 * Emits DroppingDown from showPopup before the base class opens the list.
 */
#include "ui/toolkit/DropDownComboBox.h"

TDropDownComboBox::TDropDownComboBox(QWidget *parent) : QComboBox(parent) {}

void TDropDownComboBox::showPopup() {
  emit DroppingDown();
  QComboBox::showPopup();
}
