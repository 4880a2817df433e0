#include "conversion/loop/LobConverter.h"

#include "app/App.h"
#include "app/Log.h"
#include "app/Quenby.h"
#include "app/Settings.h"
#include "conversion/sessions/TaskSession.h"
#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgReader.h"
#include "textfiles/FileUtils.h"

namespace {

TDBConnection *ApplicationConnection() {
  TDBObjectFactory *factory = TQuenby::Instance().DBObjectFactory();
  if (!factory)
    throw EQuenbyError(QStringLiteral("There is no database connection to convert with."));
  return &factory->GetConnection();
}

} // namespace

TLobConverter::TLobConverter(TDBConnection *connection)
    : FConnection(connection ? connection : ApplicationConnection()) {}

TLobConverter::~TLobConverter() = default;

void TLobConverter::Stop() {
  TIterativeConverter::Stop();
  if (!Running() || !FConnection->Connected())
    return;
  try {
    TPgConnection &pg = FConnection->Pg();
    // Only a statement waiting in an event loop can be the run's own: the
    // run is further down the stack, inside that wait.
    if (pg.Busy() && StopMayCancel())
      pg.CancelStatement();
  } catch (...) {
    // The stop request holds; the statement then ends as it would have.
  }
}

void TLobConverter::Close() {
  Query.reset();
  Buffer = QByteArray();
}

void TLobConverter::SaveRecentSessionCopy() {
  if (!Session || !TApp::IsGui())
    return;
  TLogger &log = TLog::Global();
  log.Debug(QStringLiteral("Session Desc: ") + Session->GetDescription());
  try {
    const QString fileName =
        ForceAppConfigFolder() + QStringLiteral("recent.") + Session->FileExt();
    Session->SaveToIni(fileName);
    log.Debug(ReadTextFile(fileName));
  } catch (...) {
    log.Log(TLogLevel::Warn, QStringLiteral("The copy of the recent task could not be written: ") +
                                 TApp::CurrentExceptionMessage());
  }
}
