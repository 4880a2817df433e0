#include "db/UniSqlExecutor.h"

#include "app/Log.h"
#include "db/DBConnection.h"
#include "db/DBUtils.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgScript.h"

namespace {

// An aborted transaction would refuse every later statement of the run. The
// statement's own error is what the caller must see, so a failing rollback is
// left unsaid.
void EndAbortedTransaction(TPgConnection &pg) noexcept {
  try {
    if (pg.Connected() && pg.InTransaction())
      pg.Exec(QStringLiteral("ROLLBACK"));
  } catch (...) {
  }
}

} // namespace

bool TUniSqlExecutor::Execute(const QString &script) {
  TLog::Global().Debug(script);
  FSuccess = true;
  try {
    RunScript(script);
  } catch (...) {
    FSuccess = false;
    throw;
  }
  ReconnectIfDbf(*FConnection);
  return FSuccess;
}

void TUniSqlExecutor::RunScript(const QString &script) {
  if (!FConnection)
    throw EQuenbyError(QStringLiteral("The SQL executor has no connection."));
  TPgConnection &pg = FConnection->Pg();
  TPgScript runner(pg);
  try {
    runner.Execute(script);
  } catch (const EQuenbyError &) {
    EndAbortedTransaction(pg);
    throw;
  }
}
