#pragma once
// The Redshift dialect: the PostgreSQL dialect under its own class name, since
// Redshift speaks the same SQL for every operation the program sends.

#include "db/PostgresDBHelper.h"

class TRedshiftDBHelper : public TPostgresDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TRedshiftDBHelper"); }
};
