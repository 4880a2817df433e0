#pragma once
// Answers the modal windows a test opens. Each step names the window it
// waits for (its objectName) and runs inside that window's own event loop
// once it is shown; a step handles one showing whole and must close the
// window. A window that no step expects, a step that fails or throws, or a
// step that leaves its window open fails the test and closes the window, so
// that nothing blocks the run.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

class TModalScript : public QObject {
public:
  using TStep = std::function<void(QDialog &)>;

  TModalScript() { qApp->installEventFilter(this); }
  ~TModalScript() override {
    qApp->removeEventFilter(this);
    for (const auto &step : FSteps)
      ADD_FAILURE() << "window never shown: " << step.first.toStdString();
  }
  TModalScript(const TModalScript &) = delete;
  TModalScript &operator=(const TModalScript &) = delete;

  TModalScript &Then(const QString &windowName, TStep step) {
    FSteps.append({windowName, std::move(step)});
    return *this;
  }

protected:
  bool eventFilter(QObject *object, QEvent *event) override {
    auto *dialog = qobject_cast<QDialog *>(object);
    if (event->type() != QEvent::Show || !dialog || !dialog->isModal())
      return false;
    if (FSteps.isEmpty() || FSteps.first().first != dialog->objectName()) {
      ADD_FAILURE() << "unexpected window: " << dialog->objectName().toStdString();
      QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
      return false;
    }
    TStep step = FSteps.takeFirst().second;
    QPointer<QDialog> window(dialog);
    QTimer::singleShot(0, dialog, [window, step] { Run(window, step); });
    return false;
  }

private:
  static void Run(const QPointer<QDialog> &window, const TStep &step) {
    try {
      step(*window);
    } catch (const std::exception &e) {
      ADD_FAILURE() << "step failed: " << e.what();
    }
    if (window && window->isVisible()) {
      ADD_FAILURE() << "step left its window open: " << window->objectName().toStdString();
      window->reject();
    }
  }

  QList<std::pair<QString, TStep>> FSteps;
};
