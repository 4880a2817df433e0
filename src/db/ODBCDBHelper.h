#pragma once
// The ODBC dialect: the quoting of the driver behind it is unknown, so names
// pass unchanged and everything else is the common behaviour.

#include "db/DBHelper.h"

class TODBCDBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TODBCDBHelper"); }
  bool HasStringToDateFunction() const override { return false; }
};
