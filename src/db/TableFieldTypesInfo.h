#pragma once
// The field names of one table, split into LOB and name fields, learned from
// the table's own definition without reading a row.

#include "db/FieldTypesInfo.h"

#include <QString>

class TDBConnection;

// What loading a table's fields needs from the database object factory: its
// connection and its dictionary's qualified table name. The factory (or a
// small adapter over it) implements this.
class TTableFieldsSource {
public:
  virtual ~TTableFieldsSource() = default;
  virtual TDBConnection *GetConnection() = 0;
  virtual QString GetQualifiedTableName(const QString &schema, const QString &table) = 0;
};

class TTableFieldTypesInfo : public TFieldTypesInfo {
public:
  // The factory to use (borrowed).
  void SetDBObjectFactory(TTableFieldsSource *factory) { FDBObjectFactory = factory; }
  // Fills the three lists from the table's columns, in table order.
  virtual void LoadTable(const QString &schema, const QString &table);

private:
  TTableFieldsSource *FDBObjectFactory = nullptr;
};
