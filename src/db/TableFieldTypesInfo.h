#pragma once
// The field names of one table, split into LOB and name fields, learned from
// the table's own definition without reading a row.

#include "db/FieldTypesInfo.h"

#include <QString>
#include <memory>

class TDBConnection;
class TDBObjectFactory;

// What loading a table's fields needs from the database object factory: its
// connection and its dictionary's qualified table name.
class TTableFieldsSource {
public:
  virtual ~TTableFieldsSource() = default;
  virtual TDBConnection *GetConnection() = 0;
  virtual QString GetQualifiedTableName(const QString &schema, const QString &table) = 0;
};

class TTableFieldTypesInfo : public TFieldTypesInfo {
public:
  TTableFieldTypesInfo();
  ~TTableFieldTypesInfo() override;

  // The factory to use (borrowed): its connection, and its dictionary for the
  // table's qualified name.
  void SetDBObjectFactory(TDBObjectFactory *factory);
  // Any other source of the two (borrowed).
  void SetDBObjectFactory(TTableFieldsSource *factory);
  // Fills the three lists from the table's columns, in table order.
  virtual void LoadTable(const QString &schema, const QString &table);

private:
  TTableFieldsSource *FDBObjectFactory = nullptr;
  // The factory given, seen as a source.
  std::unique_ptr<TTableFieldsSource> FFactorySource;
};
