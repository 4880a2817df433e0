/*
 * Keeps parallel lists of item texts and radio buttons. The buttons are registered in an exclusive
 * QButtonGroup with their index as id, so checkedId is the item index. SetItems rebuilds the
 * buttons, names them and lays them out again, and renaming the group renames its buttons through
 * objectNameChanged. SetItemIndex changes the check while the group's signals are blocked.
 */
#include "ui/toolkit/RadioGroup.h"

#include "platform/core/Exception.h"

#include <QGridLayout>
#include <QSignalBlocker>

TRadioGroup::TRadioGroup(QWidget *parent)
    : QGroupBox(parent), FGroup(new QButtonGroup(this)), FLayout(new QGridLayout(this)) {
  FGroup->setExclusive(true);
  connect(FGroup, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
  connect(this, &QObject::objectNameChanged, this, &TRadioGroup::NameButtons);
}

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : TRadioGroup(parent) {
  setTitle(caption);
  SetItems(items);
}

void TRadioGroup::SetItems(const QStringList &items) {
  for (QRadioButton *button : FButtons) {
    // Each old button is taken out of the group before deletion, so the ids start again from 0 for
    // the new items.
    FGroup->removeButton(button);
    delete button;
  }
  FButtons.clear();
  FItems = items;
  for (int i = 0; i < FItems.size(); ++i) {
    auto *button = new QRadioButton(FItems.at(i), this);
    FGroup->addButton(button, i);
    FButtons.append(button);
  }
  NameButtons();
  Arrange();
}

void TRadioGroup::NameButtons() {
  for (int i = 0; i < FButtons.size(); ++i)
    FButtons.at(i)->setObjectName(objectName() + u'_' + QString::number(i));
}

int TRadioGroup::ItemIndex() const {
  return FGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= FButtons.size())
    throw EQuenbyError(QStringLiteral("Item index %1 is out of range for \"%2\" (%3 items).")
                           .arg(index)
                           .arg(objectName().isEmpty() ? title() : objectName())
                           .arg(FButtons.size()));
  const QSignalBlocker blocker(FGroup);
  if (index == -1) {
    // An exclusive group never unchecks its last button by itself.
    FGroup->setExclusive(false);
    for (QRadioButton *button : FButtons)
      button->setChecked(false);
    FGroup->setExclusive(true);
    return;
  }
  FButtons.at(index)->setChecked(true);
}

QString TRadioGroup::ItemText() const {
  const int index = ItemIndex();
  return index < 0 ? QString() : FItems.at(index);
}

void TRadioGroup::SetColumns(int columns) {
  // Anything below one column counts as one, which also keeps Arrange from dividing by zero.
  FColumns = qMax(1, columns);
  Arrange();
}

QRadioButton *TRadioGroup::Button(int index) const {
  // An out-of-range index gives nullptr instead of throwing.
  return index >= 0 && index < FButtons.size() ? FButtons.at(index) : nullptr;
}

void TRadioGroup::Arrange() {
  for (QRadioButton *button : FButtons)
    FLayout->removeWidget(button);
  const int count = int(FButtons.size());
  // Rows is the ceiling of count over columns, and buttons fill each column top to bottom: 5 items
  // in 2 columns give 3 rows, with items 0-2 in column 0 and items 3-4 in column 1.
  const int rows = qMax(1, (count + FColumns - 1) / FColumns);
  for (int i = 0; i < count; ++i)
    FLayout->addWidget(FButtons.at(i), i % rows, i / rows);
}
