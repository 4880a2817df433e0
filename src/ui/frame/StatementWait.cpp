#include "ui/frame/StatementWait.h"

#include "platform/data/PgActivity.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>

namespace {

quint64 Stops = 0;

// A Stop the user asked for, by the action or by Esc.
void AskStop() {
  ++Stops;
  TPgActivity::Instance().StopAll();
}

// Esc while a statement waits is Stop, wherever the focus is. The Stop
// actions' shortcut alone would miss it whenever the key does not come to
// them as a shortcut: when the widget with the focus claims Esc for itself
// (an editor cancels with it), or when no Stop action's window counts as the
// active one. Such a key press then reaches the focus widget; it is taken
// here instead. A dialog, a modal window or a popup keeps its own Esc (it
// closes it; a dialog's run takes its closing as Stop).
class TEscapeStops : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !StatementRunning())
      return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier ||
        QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        qobject_cast<QDialog *>(static_cast<QWidget *>(watched)->window()))
      return false;
    AskStop();
    return true;
  }
};

void StopOnEscapeEverywhere() {
  static QPointer<TEscapeStops> filter;
  if (filter || !qApp)
    return;
  filter = new TEscapeStops(qApp);
  qApp->installEventFilter(filter);
}

} // namespace

QAction *NewStopAction(QObject *parent) {
  StopOnEscapeEverywhere();
  auto *action = new QAction(QStringLiteral("Stop"), parent);
  action->setObjectName(QStringLiteral("actStop"));
  action->setToolTip(QStringLiteral("Stop the running statement"));
  action->setStatusTip(action->toolTip());
  action->setIcon(QApplication::style()->standardIcon(QStyle::SP_BrowserStop));
  action->setEnabled(StatementRunning());
  QObject::connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged, action,
                   &QAction::setEnabled);
  QObject::connect(action, &QAction::triggered, action, Guarded([] { AskStop(); }));
  return action;
}

quint64 StopsAsked() {
  return Stops;
}

bool StatementRunning() {
  return TPgActivity::Instance().Busy();
}

bool RefusedWhileRunning() {
  if (!StatementRunning())
    return false;
  TMessages::ShowMessage(StillRunningMessage);
  return true;
}
