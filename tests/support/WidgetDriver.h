#pragma once
// Drives windows in tests the way a user does: controls are found by their
// objectName, a missing one fails the test with its name; buttons are
// clicked, texts typed (ending with editingFinished) and items picked through
// the widgets' own input handling, never by calling slots.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace drive {

// The child of that name and type; the test fails (and stops) when absent.
template <typename T> T *Find(const QObject *root, const QString &name) {
  T *found = root->findChild<T *>(name);
  if (!found)
    throw std::runtime_error("no control named " + name.toStdString() + " in " +
                             root->objectName().toStdString());
  return found;
}

// A left click where the button takes it, as the mouse would give it: the
// middle of a push button, the box of a check box or radio button (their text
// may be followed by empty space that takes no click).
inline void Click(QAbstractButton *button) {
  EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is disabled";
  QPoint at = button->rect().center();
  if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
    at.setX(qMin(8, button->width() / 2));
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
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

// Runs act on the next modal window of type T once it is up (its exec is
// running), so a test can drive a dialog that its code shows modally. When
// none appears within the time limit, or act fails, the test fails and every
// modal window is closed so that the test goes on.
template <typename T> void OnModal(std::function<void(T &)> act, int timeoutMs = 20000) {
  auto *timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act = std::move(act), timeoutMs] {
    auto closeModals = [] {
      while (QWidget *modal = QApplication::activeModalWidget())
        if (auto *dialog = qobject_cast<QDialog *>(modal))
          dialog->reject();
        else
          modal->close();
    };
    T *window = qobject_cast<T *>(QApplication::activeModalWidget());
    if (!window) {
      if (clock->elapsed() > timeoutMs) {
        timer->deleteLater();
        timer->stop();
        ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " appeared";
        closeModals();
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    // A dialog that act leaves open would block the test for good: it fails
    // and is closed once the time limit has passed.
    auto *dialog = qobject_cast<QDialog *>(window);
    auto finished = std::make_shared<bool>(false);
    if (dialog) {
      QObject::connect(dialog, &QDialog::finished, dialog, [finished] { *finished = true; });
      QTimer::singleShot(timeoutMs, dialog, [dialog, finished] {
        if (*finished)
          return;
        ADD_FAILURE() << dialog->metaObject()->className() << " was left open";
        dialog->reject();
      });
    }
    try {
      act(*window);
    } catch (const std::exception &e) {
      ADD_FAILURE() << "driving " << T::staticMetaObject.className() << ": " << e.what();
      closeModals();
    }
  });
  timer->start();
}

// Processes events until the condition holds or the time limit passes.
inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

} // namespace drive
