#include "db/DB2RecordCounter.h"

#include "db/DBConnection.h"
#include "platform/data/PgConnection.h"

#include <exception>

void TDB2RecordCounter::LoadVersion() {
  FVersionNumber.clear();
  // Only a DB2 connection has this catalog; asking any other server would
  // only fail, and would break an open transaction on the way.
  if (!FConnection || FConnection->ProviderName() != QLatin1String("DB2") ||
      !FConnection->Connected())
    return;
  try {
    FVersionNumber = FConnection->Pg()
                         .FirstValue(QStringLiteral("select VERSIONNUMBER from sysibm.sysversions"))
                         .value_or(QString());
  } catch (const std::exception &) {
    FVersionNumber.clear();
  }
}

bool TDB2RecordCounter::IsVersion6() {
  if (FVersionNumber.isEmpty())
    LoadVersion();
  return FVersionNumber.startsWith(QLatin1Char('6'));
}
