/*
 * Specializes the application object for PostgreSQL. It makes one database object factory and
 * records it as both the source and the target, so both logon options are the same object. Logon
 * and the server-version query go through that factory's logon object and connection.
 * RunCommandLine wires the factory and a task-file session factory into the command-line
 * processor.
 */
#include "tasks/PGQuenby.h"

#include "conversion/LobObjectFactory.h"
#include "db/DBConnection.h"
#include "db/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "tasks/BatchFileCreator.h"
#include "tasks/LobCmdLineProcessor.h"
#include "tasks/QuenbySessionObjectFactory.h"
#include "tasks/SessionManager.h"

namespace {

const QString ProgramDBType = QStringLiteral("PostgreSQL");

} // namespace

TPGQuenby::TPGQuenby(const QStringList &arguments) : TQuenby(arguments) {}

TPGQuenby &TPGQuenby::Instance() {
  // Any other TQuenby subclass as the instance also throws.
  auto *app = dynamic_cast<TPGQuenby *>(&TQuenby::Instance());
  if (!app)
    throw EQuenbyError(QStringLiteral("TQuenby not create."));
  return *app;
}

TDBLogonOption *TPGQuenby::GetSourceLogonOption() {
  return DBObjectFactory() ? DBObjectFactory()->GetDBLogon()->LogonOption() : nullptr;
}

TDBLogonOption *TPGQuenby::GetTargetLogonOption() {
  return GetSourceLogonOption();
}

bool TPGQuenby::Logon() {
  if (!DBObjectFactory())
    return false;
  TDBLogon *logon = DBObjectFactory()->GetDBLogon();
  // Marked disconnected before the form is shown; the result is the form's own.
  logon->Connection().SetConnected(false);
  return logon->ShowLogonForm();
}

int TPGQuenby::RunCommandLine() {
  TLobCmdLineProcessor processor(Params());
  // A null factory is passed on unchanged; the processor's logon then fails and so does the run.
  processor.SetDBObjectFactory(DBObjectFactory());
  // Borrowed by the processor and lives on the stack until Process returns.
  TQuenbySessionObjectFactory sessionObjectFactory;
  processor.SetSessionObjectFactory(&sessionObjectFactory);
  return processor.Process();
}

TServicePtr<TDBObjectFactory> TPGQuenby::CreateDBObjectFactory() {
  TServicePtr<TDBObjectFactory> factory = OwnService(new TDBObjectFactory(ProgramDBType));
  TDBGlobalStore::SetSourceFactory(factory.get());
  TDBGlobalStore::SetTargetFactory(factory.get());
  return factory;
}

TServicePtr<TLobObjectFactory> TPGQuenby::CreateObjectFactory() {
  return OwnService(new TLobObjectFactory());
}

TServicePtr<TLogonBatchFileCreator> TPGQuenby::CreateBatchFileCreator() {
  auto *creator = new TLogonBatchFileCreator();
  // The same name TLobCmdLineProcessor reads the task file from.
  creator->ParamName = QStringLiteral("task");
  return OwnService(creator);
}

TServicePtr<TSessionManager> TPGQuenby::CreateSessionManager(TLogonBatchFileCreator *creator) {
  auto *manager = new TSessionManager();
  manager->SetBatchFileCreator(creator);
  return OwnService(manager);
}

QString TPGQuenby::ConnectedServerVersion() {
  if (!DBObjectFactory())
    return QString();
  const TDBConnection &connection = DBObjectFactory()->GetConnection();
  return connection.Connected() ? connection.ServerVersion() : QString();
}
