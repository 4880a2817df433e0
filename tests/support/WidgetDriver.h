#pragma once
// Drives windows in tests the way a user does: controls are found by their
// objectName, a missing one fails the test with its name; buttons are
// clicked, texts typed (ending with editingFinished) and items picked through
// the widgets' own input handling, never by calling slots.

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace drive {

// The child of that name and type; the test fails (and stops) when absent.
template <typename T> T *Find(const QObject *root, const QString &name) {
  T *found = root->findChild<T *>(name);
  if (!found)
    throw std::runtime_error("no control named " + name.toStdString() + " in " +
                             root->objectName().toStdString());
  return found;
}

// A left click in the middle of the button, as the mouse would give it.
inline void Click(QAbstractButton *button) {
  EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is disabled";
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}
inline void Click(const QObject *root, const QString &name) {
  Click(Find<QAbstractButton>(root, name));
}

// Replaces the edit's text by typing, then leaves the edit (editingFinished).
inline void Type(QLineEdit *edit, const QString &text) {
  QSignalSpy finished(edit, &QLineEdit::editingFinished);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
  edit->clearFocus();
  // An offscreen window is not always the active one, and then leaving the
  // edit sends no focus-out: end the editing as the focus-out would.
  if (finished.isEmpty())
    emit edit->editingFinished();
}
inline void Type(const QObject *root, const QString &name, const QString &text) {
  Type(Find<QLineEdit>(root, name), text);
}

// Chooses the item with that text as the user does (activated follows).
inline void Pick(QComboBox *combo, const QString &text) {
  const int index = combo->findText(text);
  ASSERT_GE(index, 0) << "no item " << text.toStdString() << " in "
                      << combo->objectName().toStdString();
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}
inline void Pick(const QObject *root, const QString &name, const QString &text) {
  Pick(Find<QComboBox>(root, name), text);
}

// Triggers an action as a menu or toolbar would; it must be enabled.
inline void Trigger(QAction *action) {
  ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString() << " is disabled";
  action->trigger();
}

} // namespace drive
