/*
 * Finds the running TDataApp, and sets the progress step bound as one of its defaults.
 */
#include "app/DataApp.h"

#include "platform/core/Exception.h"

qint32 MaxProgressStep = 0;

TDataApp &TDataApp::Instance() {
  auto *app = dynamic_cast<TDataApp *>(AppInstance());
  if (!app)
    throw EQuenbyError(QStringLiteral("TDataApp not create."));
  return *app;
}

void TDataApp::InitDefaults() {
  TApp::InitDefaults();
  MaxProgressStep = 1000;
}
