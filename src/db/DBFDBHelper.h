#pragma once
// The DBF dialect (text only: this program never connects to DBF files).

#include "db/DBHelper.h"

class TDBFDBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TDBFDBHelper"); }
  QString QuoteIdentifier(const QString &name) const override;
  // DBF files have no schemas: the table alone.
  QString GetQualifiedTableName(const QString &schema, const QString &table) const override;
  bool DialectFlagA() const override { return false; }
  bool HasStringToDateFunction() const override { return false; }
  QString GetBlobTypeNames() const override { return QStringLiteral("General"); }
  QString GetClobTypeNames() const override { return QStringLiteral("Memo"); }
  bool CanWrapQuery(TDBConnection *connection, const QString &sql) const override;
  // Older DBF formats lack varchar, datetime and the binary number types. The
  // format is the "DBFFormat" option of the connection of the run's target
  // factory; without a target, or with the option unset, "dfAuto" or
  // "dfVisualFoxPro", nothing changes.
  void AdjustColumnType(TNameValueList &types) const override;
};
