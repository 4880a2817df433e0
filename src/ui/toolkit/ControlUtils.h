#pragma once
// Small routines the dialogs share for finding, setting and focusing their
// controls.
//
// Every control a form's description names gets that name as its objectName
// (Named below), so tests find it with findChild and a reader finds the code
// from the name. Code that sets a control's value blocks its signals
// (QSignalBlocker) unless the form's logic wants the handler to run; handlers
// of user changes connect to the user's signals (activated, a button group's
// click, editingFinished, TRadioGroup::Clicked).

#include "platform/core/Exception.h"

#include <QComboBox>
#include <QObject>
#include <QString>
#include <QWidget>

// Gives a new control its name and returns it:
//   auto *edServer = Named(new QLineEdit(panel), "edServer");
template <typename W> W *Named(W *widget, const QString &name) {
  widget->setObjectName(name);
  return widget;
}

// The control of that name below owner; raises EQuenbyError "Can not find
// '<name>' in '<owner's name>'" when there is none.
QObject *FindControlByName(const QObject *owner, const QString &name);
// The same for a control of type T; one of another type is not found.
template <typename T> T *FindControl(const QObject *owner, const QString &name) {
  if (T *control = qobject_cast<T *>(FindControlByName(owner, name)))
    return control;
  throw EQuenbyError(QStringLiteral("Can not find '%1' in '%2'").arg(name, owner->objectName()));
}

// Selects the item whose text is exactly text; otherwise the selection stays.
// Emits nothing, as any selection made by code.
void SelectComboItem(QComboBox *combo, const QString &text);
// Gives the control the focus when it is enabled and visible.
void TrySetFocus(QWidget *control);
// Widens the drop-down list to the widest item text plus the width of "ok"
// in the combo's font; returns that width.
int FitComboDropDownWidth(QComboBox *combo);
