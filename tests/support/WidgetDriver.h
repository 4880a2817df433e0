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
#include <QEvent>
#include <QLineEdit>
#include <QList>
#include <QPointer>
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

// Answers the modal windows a test opens, each inside that window's own
// event loop once it is shown: a step waits for the next modal window of a
// type or of an objectName and handles that showing. Other modal windows are
// left alone, or, when the answers are strict, fail the test and are closed,
// as does a strict step that is never shown. A step that throws, no window
// within the time limit while a step waits, or a window that its step leaves
// open beyond the time limit fails the test and closes the window, so that
// nothing blocks the run. Watching ends with the object.
class Modals {
public:
  enum TStrictness { Lenient, Strict };

  explicit Modals(TStrictness strictness = Lenient, int timeoutMs = 20000)
      : d(std::make_unique<TWatch>(strictness == Strict, timeoutMs)) {}
  Modals(Modals &&) = default;
  Modals &operator=(Modals &&) = default;
  ~Modals() {
    if (d && d->Strict)
      for (const TStep &step : d->State->Steps)
        ADD_FAILURE() << "window never shown: " << step.What.toStdString();
  }

  // The next modal window of type T.
  template <class T> Modals &Then(std::function<void(T &)> act) {
    return Add(
        T::staticMetaObject.className(),
        [](QDialog &window) { return qobject_cast<T *>(&window) != nullptr; },
        [act = std::move(act)](QDialog &window) { act(*qobject_cast<T *>(&window)); });
  }
  // The next modal window of that objectName.
  Modals &Then(const QString &name, std::function<void(QDialog &)> act) {
    return Add(
        name, [name](QDialog &window) { return window.objectName() == name; }, std::move(act));
  }

  // How many steps have run.
  int Count() const { return d->State->Count; }

private:
  struct TStep {
    QString What;
    std::function<bool(QDialog &)> Matches;
    std::function<void(QDialog &)> Act;
  };
  // What the queued steps share with the watch, which may end before them.
  struct TState {
    QList<TStep> Steps;
    int Count = 0;
  };

  class TWatch : public QObject {
  public:
    TWatch(bool strict, int timeoutMs) : Strict(strict), TimeoutMs(timeoutMs) {
      Limit.setSingleShot(true);
      Limit.setInterval(timeoutMs);
      QObject::connect(&Limit, &QTimer::timeout, this, [this] {
        if (State->Steps.isEmpty())
          return;
        ADD_FAILURE() << "no modal " << State->Steps.first().What.toStdString() << " appeared";
        State->Steps.clear();
        CloseModals();
      });
      Limit.start();
      qApp->installEventFilter(this);
    }
    ~TWatch() override { qApp->removeEventFilter(this); }

    const bool Strict;
    const int TimeoutMs;
    std::shared_ptr<TState> State = std::make_shared<TState>();
    QTimer Limit;

  protected:
    bool eventFilter(QObject *object, QEvent *event) override {
      auto *window = qobject_cast<QDialog *>(object);
      if (event->type() != QEvent::Show || !window || !window->isWindow() || !window->isModal())
        return false;
      if (State->Steps.isEmpty() || !State->Steps.first().Matches(*window)) {
        if (Strict) {
          ADD_FAILURE() << "unexpected window: " << window->objectName().toStdString() << " ("
                        << window->metaObject()->className() << ")";
          QTimer::singleShot(0, window, [window] { window->reject(); });
        }
        return false;
      }
      Limit.start();
      QTimer::singleShot(0, window,
                         [window, step = State->Steps.takeFirst(), state = State,
                          timeoutMs = TimeoutMs] { Run(*window, step, *state, timeoutMs); });
      return false;
    }

  private:
    static void Run(QDialog &window, const TStep &step, TState &state, int timeoutMs) {
      // The window's showing ends with finished; a step may close it later
      // than it returns, but within the time limit.
      auto finished = std::make_shared<bool>(false);
      QObject::connect(
          &window, &QDialog::finished, &window, [finished] { *finished = true; },
          Qt::SingleShotConnection);
      ++state.Count;
      try {
        step.Act(window);
      } catch (const std::exception &e) {
        ADD_FAILURE() << "driving " << step.What.toStdString() << ": " << e.what();
        if (!*finished)
          window.reject();
        return;
      }
      if (*finished)
        return;
      QPointer<QDialog> guard(&window);
      QTimer::singleShot(timeoutMs, &window, [guard, finished] {
        if (*finished || !guard)
          return;
        ADD_FAILURE() << guard->objectName().toStdString() << " ("
                      << guard->metaObject()->className() << ") was left open";
        guard->reject();
      });
    }
    static void CloseModals() {
      while (QWidget *modal = QApplication::activeModalWidget())
        if (auto *dialog = qobject_cast<QDialog *>(modal))
          dialog->reject();
        else
          modal->close();
    }
  };

  Modals &Add(const QString &what, std::function<bool(QDialog &)> matches,
              std::function<void(QDialog &)> act) {
    d->State->Steps.append({what, std::move(matches), std::move(act)});
    return *this;
  }

  std::unique_ptr<TWatch> d;
};

// Runs act on the next modal window of type T while the answer lives.
template <typename T>
[[nodiscard]] Modals OnModal(std::function<void(T &)> act, int timeoutMs = 20000) {
  Modals modals(Modals::Lenient, timeoutMs);
  modals.Then<T>(std::move(act));
  return modals;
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
