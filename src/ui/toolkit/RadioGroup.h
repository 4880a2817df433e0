#pragma once
// A framed group of radio buttons, one per item, laid out in Columns columns
// (filled column by column). ItemIndex is the checked item, -1 for none.
//
// SetItemIndex is the code's way to choose an item and emits nothing; Clicked
// is the user's choice (mouse or keyboard), so a dialog's click handler
// connects to Clicked and, where a dialog's own logic wants its handler run
// after setting a value, calls it itself. The buttons are named
// "<group name>_<index>" for tests.

#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QStringList>

class QGridLayout;

class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  explicit TRadioGroup(QWidget *parent = nullptr);
  TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

  const QStringList &Items() const { return FItems; }
  // Replaces the buttons; no item is checked afterwards.
  void SetItems(const QStringList &items);
  int ItemIndex() const;
  // -1 clears the choice; any other index outside the items raises
  // EQuenbyError naming the group and the index.
  void SetItemIndex(int index);
  // The text of the checked item, empty when none is.
  QString ItemText() const;
  int Columns() const { return FColumns; }
  void SetColumns(int columns);
  QRadioButton *Button(int index) const;

signals:
  // The user checked the item (a click on the checked item repeats it).
  void Clicked(int index);

private:
  void Arrange();
  void NameButtons();

  QStringList FItems;
  int FColumns = 1;
  QList<QRadioButton *> FButtons;
  QButtonGroup *FGroup;
  QGridLayout *FLayout;
};
