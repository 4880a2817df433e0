#pragma once
// The table creator for PostgreSQL.

#include "db/TableCreator.h"

class TPostgresTableCreator final : public TTableCreator {
public:
  TPostgresTableCreator() { AfterConstruction(); }

  // A description's server expression as it is (an identity column's
  // "GENERATED ... AS IDENTITY" without DEFAULT). A value the user typed:
  // " DEFAULT now() " for date and time-stamp columns, otherwise the value as
  // an escaped string literal.
  QString GetDefaultClause() const override;
  QString GetAutoIncrementClause() const override { return QString(); }
  bool IndexNamesPerTable() const override { return false; }
  int GetMaxFieldNameLength() const override { return 63; }
  // Only A to Z: other letters keep their case, as the server's own folding does.
  QString AdjustNameCase(const QString &name) const override;
  bool SupportsTransactionalDDL() const override { return true; }

protected:
  std::unique_ptr<TDBHelper> CreateDBHelper() const override;
  void FillDataTypes() override;
  void FillNoLengthTypes() override;
};
