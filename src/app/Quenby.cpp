/*
 * On construction the object registers itself as the one application instance, and it clears that
 * registration on destruction. Create then calls BuildServices, which runs the four creation
 * operations in order. On failure it logs the error, may show the exception report, and throws
 * EQuenbyError.
 */
#include "app/Quenby.h"

#include "app/Log.h"

TQuenby::TQuenby(const QStringList &arguments) : TDataApp(arguments) {
  if (AppInstance())
    throw EQuenbyError(QStringLiteral("The application object exists already."));
  SetAppInstance(this);
}

TQuenby::~TQuenby() {
  // The database object factory goes first: it closes the connection while
  // everything else still exists.
  FDBObjectFactory.reset();
  FLobObjectFactory.reset();
  FBatchFileCreator.reset();
  FSessionManager.reset();
  if (AppInstance() == this)
    SetAppInstance(nullptr);
}

TQuenby &TQuenby::Instance() {
  // dynamic_cast yields null when the registered object is another kind of TDataApp, which is
  // reported like no object at all.
  auto *app = dynamic_cast<TQuenby *>(AppInstance());
  if (!app)
    throw EQuenbyError(QStringLiteral("TQuenby not create."));
  return *app;
}

void TQuenby::BuildServices() {
  try {
    FDBObjectFactory = CreateDBObjectFactory();
    FLobObjectFactory = CreateObjectFactory();
    FBatchFileCreator = CreateBatchFileCreator();
    FSessionManager = CreateSessionManager(FBatchFileCreator.get());
  } catch (...) {
    // Read while the caught exception is still current, because the report call below may throw
    // one of its own.
    const QString message = CurrentExceptionMessage();
    TLog::Global().Error(message);
    // A run with arguments may be unattended: it never waits for a window.
    if (!HasParams() && Hooks().ShowExceptionReport) {
      try {
        Hooks().ShowExceptionReport(message);
      } catch (...) {
        TLog::Global().Error(CurrentExceptionMessage());
      }
    }
    // Services built before the failure stay in their members. They are freed when Create's
    // unique_ptr destroys the object as the exception leaves.
    throw EQuenbyError(message);
  }
}

QString TQuenby::GetSystemInfo() {
  QString info = TDataApp::GetSystemInfo();
  const QString version = ConnectedServerVersion();
  // Appended only when a version is known, so without a connection the text is the base info
  // alone.
  if (!version.isEmpty())
    info += QStringLiteral("\r\nDB Version: ") + version;
  return info;
}

TServicePtr<TDBObjectFactory> TQuenby::CreateDBObjectFactory() {
  return NoService<TDBObjectFactory>();
}

TServicePtr<TLobObjectFactory> TQuenby::CreateObjectFactory() {
  return NoService<TLobObjectFactory>();
}

TServicePtr<TLogonBatchFileCreator> TQuenby::CreateBatchFileCreator() {
  return NoService<TLogonBatchFileCreator>();
}

TServicePtr<TSessionManager> TQuenby::CreateSessionManager(TLogonBatchFileCreator *) {
  return NoService<TSessionManager>();
}

QString TQuenby::ConnectedServerVersion() {
  return QString();
}
