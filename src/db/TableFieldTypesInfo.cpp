/*
 * Fills one table's field lists by running a query on the table that returns no rows, then copying
 * the lists that the query object sorts out. A factory given directly is wrapped in an adapter
 * that this object owns. Any other source is only borrowed. Setting either kind of source replaces
 * the other.
 */
#include "db/TableFieldTypesInfo.h"

#include "db/DBConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/QueryFieldTypesInfo.h"
#include "platform/core/Exception.h"

namespace {

class TFactoryFieldsSource final : public TTableFieldsSource {
public:
  explicit TFactoryFieldsSource(TDBObjectFactory &factory) : FFactory(factory) {}

  TDBConnection *GetConnection() override { return &FFactory.GetConnection(); }
  QString GetQualifiedTableName(const QString &schema, const QString &table) override {
    const TDBDictionary *dictionary = FFactory.GetDictionary();
    // A factory with no dictionary for its database type cannot qualify the table name, so the
    // load stops with an error naming that type.
    if (!dictionary)
      throw EQuenbyError(
          QStringLiteral("Database type %1 is not supported.").arg(FFactory.GetDBType()));
    return dictionary->GetQualifiedTableName(schema, table);
  }

private:
  TDBObjectFactory &FFactory;
};

} // namespace

TTableFieldTypesInfo::TTableFieldTypesInfo() = default;

TTableFieldTypesInfo::~TTableFieldTypesInfo() = default;

void TTableFieldTypesInfo::SetDBObjectFactory(TDBObjectFactory *factory) {
  // A null factory leaves no source, so a later LoadTable raises.
  FFactorySource = factory ? std::make_unique<TFactoryFieldsSource>(*factory) : nullptr;
  FDBObjectFactory = FFactorySource.get();
}

void TTableFieldTypesInfo::SetDBObjectFactory(TTableFieldsSource *factory) {
  FFactorySource.reset();
  FDBObjectFactory = factory;
}

void TTableFieldTypesInfo::LoadTable(const QString &schema, const QString &table) {
  // The lists are cleared first, so a load that raises leaves them empty rather than holding the
  // previous table's fields.
  Clear();
  if (!FDBObjectFactory)
    throw EQuenbyError(QStringLiteral("No database to read the table's fields from."));
  TDBConnection *connection = FDBObjectFactory->GetConnection();
  TQueryFieldTypesInfo query;
  query.SetConnection(connection);
  // On a SQLite connection (the provider name is compared without regard to case), rowid is
  // selected besides every column. With no connection, or on any other provider, only * is
  // selected.
  const bool sqlite = connection && connection->ProviderName().toLower() == QLatin1String("sqlite");
  const QString columns = sqlite ? QStringLiteral("*,rowid") : QStringLiteral("*");
  // "where 1=0" makes the server return no row, so only the result's column definitions are read.
  query.LoadFromSql(QStringLiteral("select ") + columns + QStringLiteral(" from ") +
                    FDBObjectFactory->GetQualifiedTableName(schema, table) +
                    QStringLiteral(" where 1=0"));
  AllFields = query.AllFields;
  LobFields = query.LobFields;
  NonBinaryFields = query.NonBinaryFields;
}
