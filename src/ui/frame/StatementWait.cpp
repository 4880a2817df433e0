#include "ui/frame/StatementWait.h"

#include "platform/data/PgActivity.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QAction>
#include <QApplication>
#include <QStyle>

namespace {

quint64 Stops = 0;

} // namespace

QAction *NewStopAction(QObject *parent) {
  auto *action = new QAction(QStringLiteral("Stop"), parent);
  action->setObjectName(QStringLiteral("actStop"));
  action->setToolTip(QStringLiteral("Stop the running statement"));
  action->setStatusTip(action->toolTip());
  action->setIcon(QApplication::style()->standardIcon(QStyle::SP_BrowserStop));
  action->setEnabled(StatementRunning());
  QObject::connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged, action,
                   &QAction::setEnabled);
  QObject::connect(action, &QAction::triggered, action, Guarded([] {
                     ++Stops;
                     TPgActivity::Instance().StopAll();
                   }));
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
