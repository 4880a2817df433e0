/*
 * Resolves the types of a statement's result columns and parameters, following created domain
 * types down to their base types through pg_catalog.pg_type and caching each answer in FBaseTypes.
 * Describe prepares the unnamed statement, looks up the created types not yet cached, then
 * prepares it once more. MakeInfo reads only that cache, so building the info never runs a query
 * that would replace the prepared statement.
 */
#include "platform/data/PgConnection.h"

#include <libpq-fe.h>

TPgStatementInfo TPgConnection::Describe(const QString &sql, const QList<TPgValue> &params) {
  CheckReady();
  const QByteArray text = sql.toUtf8();
  // Looking a domain up runs a query, which replaces the unnamed statement; so
  // the statement is prepared again once the types are known.
  for (int attempt = 0;; ++attempt) {
    const TPgResult description = PrepareUnnamed(text, params);
    QList<TPgOid> unknown;
    pg_result *raw = description.Handle();
    for (int i = 0; i < PQnfields(raw); ++i)
      unknown << PQftype(raw, i);
    for (int i = 0; i < PQnparams(raw); ++i)
      unknown << PQparamtype(raw, i);
    unknown.removeIf([this](TPgOid oid) { return !NeedsLookup(oid); });
    if (unknown.isEmpty() || attempt > 0)
      return MakeInfo(description);
    for (TPgOid oid : unknown)
      LookUpBaseType(oid);
  }
}

TPgStatementInfo TPgConnection::MakeInfo(const TPgResult &description) {
  // Only cached types here: a lookup would undo the prepared statement.
  auto cachedBase = [this](TPgOid oid, int typmod) {
    const auto found = FBaseTypes.constFind(oid);
    if (found == FBaseTypes.cend())
      return std::pair<TPgOid, int>(oid, typmod);
    // A typmod the column carries wins over the domain's own; -1 stands for none.
    return std::pair<TPgOid, int>(found->Oid, typmod >= 0 ? typmod : found->TypeMod);
  };
  TPgStatementInfo info;
  pg_result *raw = description.Handle();
  for (int i = 0; i < PQnfields(raw); ++i) {
    TPgColumn column;
    column.Name = QString::fromUtf8(PQfname(raw, i));
    column.TypeOid = PQftype(raw, i);
    column.TypeMod = PQfmod(raw, i);
    const auto [base, typmod] = cachedBase(column.TypeOid, column.TypeMod);
    column.BaseTypeOid = base;
    column.FieldType = FieldTypeOfBaseType(base, typmod);
    column.TableOid = PQftable(raw, i);
    column.TableColumn = PQftablecol(raw, i);
    info.Columns << column;
  }
  for (int i = 0; i < PQnparams(raw); ++i) {
    info.ParamTypes << PQparamtype(raw, i);
    info.ParamBaseTypes << cachedBase(PQparamtype(raw, i), -1).first;
  }
  return info;
}

bool TPgConnection::NeedsLookup(TPgOid oid) const {
  return oid >= pgoid::FirstCreatedObject && !IsKnownBaseType(oid) && !FBaseTypes.contains(oid);
}

void TPgConnection::LookUpBaseType(TPgOid oid) {
  TPgOid current = oid;
  int typmod = -1;
  // Walks a chain of domains, at most 32 deep, and stops at a built-in oid, a cached entry, a
  // missing row or a type that is not a domain.
  for (int depth = 0; depth < 32 && current >= pgoid::FirstCreatedObject; ++depth) {
    if (const auto found = FBaseTypes.constFind(current); found != FBaseTypes.cend()) {
      current = found->Oid;
      typmod = typmod >= 0 ? typmod : found->TypeMod;
      break;
    }
    const TPgResult row =
        Run(QStringLiteral("SELECT typtype, typbasetype, typtypmod FROM pg_catalog.pg_type "
                           "WHERE oid = $1::oid"),
            {TPgValue::Integer(current)});
    if (row.RowCount() == 0 || row.String(0, 0) != QLatin1String("d"))
      break;
    // The outermost typmod found is kept: for domain d2 with typmod -1 over domain d1 with typmod
    // t, the result carries t.
    if (typmod < 0)
      typmod = int(row.Int64(0, 2));
    current = TPgOid(row.Int64(0, 1));
  }
  // The oid is cached even when its first row is missing or no domain, mapping it to itself, so
  // NeedsLookup never asks for it again.
  FBaseTypes.insert(oid, {current, typmod});
}

std::pair<TPgOid, int> TPgConnection::BaseTypeOf(TPgOid oid, int typmod) {
  if (NeedsLookup(oid)) {
    // CheckReady comes first because the lookup runs a query on this connection.
    CheckReady();
    LookUpBaseType(oid);
  }
  const auto found = FBaseTypes.constFind(oid);
  if (found == FBaseTypes.cend())
    return {oid, typmod};
  return {found->Oid, typmod >= 0 ? typmod : found->TypeMod};
}

TFieldType TPgConnection::FieldTypeOf(TPgOid oid, int typmod) {
  const auto [base, baseTypmod] = BaseTypeOf(oid, typmod);
  return FieldTypeOfBaseType(base, baseTypmod);
}
