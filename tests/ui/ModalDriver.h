#pragma once
// Answers modal windows from inside their own event loop: the test queues
// what to do with the next modal window of a type, then starts the operation
// that opens it.

#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace modal {

// Runs action on the next modal window of type T once its event loop runs.
template <class T> class When {
public:
  explicit When(std::function<void(T &)> action) : Action(std::move(action)) {
    Timer.setInterval(0);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget())) {
        Timer.stop();
        ++FCount;
        Action(*window);
      }
    });
    Timer.start();
  }
  // How many windows the action ran on (0 or 1).
  int Count() const { return FCount; }

private:
  std::function<void(T &)> Action;
  QTimer Timer;
  int FCount = 0;
};

// The modal window of type T that is up now; fails the test when there is none.
template <class T> T *Active() {
  auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
  EXPECT_NE(window, nullptr) << "no modal " << T::staticMetaObject.className();
  return window;
}

} // namespace modal
