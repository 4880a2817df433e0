#pragma once
// The dictionary layer shared by the database types the data layer reaches:
// table and view lists from the generic metadata, the connection's display
// text, and the record count of any query.

#include "db/DBDictionary.h"

#include <QtGlobal>

class TUniDBDictionary : public TDBDictionary {
public:
  QString GetConnectionText() const override;
  QStringList GetTables(const QString &schema) override;
  QStringList GetViews(const QString &schema) override;
  // The names of the schema's tables (tableType "TABLE") or views ("VIEW").
  virtual QStringList GetTableList(const QString &schema, const QString &tableType);

  // The number of rows the query gives, counted by the server; -1 when the
  // count fails (the caller then reads to the end rather than stopping at a
  // wrong total). Never raises, and leaves an open transaction usable.
  qint64 GetRecordCount(const QString &sql);
};
