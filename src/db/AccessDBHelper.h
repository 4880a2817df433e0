#pragma once
// The Access dialect (text only: this program never connects to Access).

#include "db/DBHelper.h"

class TAccessDBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TAccessDBHelper"); }
  // Brackets; Access names cannot hold "]", so a doubled one only makes the
  // statement fail instead of letting the name out of its brackets.
  QString QuoteIdentifier(const QString &name) const override;
  bool HasStringToDateFunction() const override { return false; }
  QString LimitRows(const QString &sql, int count) const override;
  QString GetBlobTypeNames() const override { return QStringLiteral("OLE Object"); }
  QString GetClobTypeNames() const override { return QStringLiteral("Memo"); }
};
