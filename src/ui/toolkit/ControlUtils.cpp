/*
 * Implements the shared control helpers: lookups that throw EQuenbyError instead of returning
 * null, a combo selection that emits nothing, a conditional focus change and a drop-down width
 * fit.
 */
#include "ui/toolkit/ControlUtils.h"

#include "platform/core/Exception.h"

#include <QAbstractItemView>
#include <QSignalBlocker>

QObject *FindControlByName(const QObject *owner, const QString &name) {
  // findChild searches all descendants; a null owner fails with an empty owner name.
  QObject *found = owner ? owner->findChild<QObject *>(name) : nullptr;
  if (!found)
    throw EQuenbyError(QStringLiteral("Can not find '%1' in '%2'")
                           .arg(name, owner ? owner->objectName() : QString()));
  return found;
}

void SelectComboItem(QComboBox *combo, const QString &text) {
  const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0)
    return;
  const QSignalBlocker blocker(combo);
  combo->setCurrentIndex(index);
}

void TrySetFocus(QWidget *control) {
  if (control && control->isEnabled() && control->isVisible())
    control->setFocus(Qt::OtherFocusReason);
}

int FitComboDropDownWidth(QComboBox *combo) {
  const QFontMetrics metrics(combo->font());
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i)
    widest = qMax(widest, metrics.horizontalAdvance(combo->itemText(i)));
  // Padding by the width of "ok": items 80 and 120 pixels wide, with "ok" at 14, give 134.
  const int width = widest + metrics.horizontalAdvance(QStringLiteral("ok"));
  combo->view()->setMinimumWidth(width);
  return width;
}
