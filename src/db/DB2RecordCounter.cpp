#include "db/DB2RecordCounter.h"

void TDB2RecordCounter::LoadVersion() {
  FVersionNumber.clear();
}

bool TDB2RecordCounter::IsVersion6() {
  if (FVersionNumber.isEmpty())
    LoadVersion();
  return FVersionNumber.startsWith(QLatin1Char('6'));
}
