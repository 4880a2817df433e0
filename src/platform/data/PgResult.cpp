/*
 * Holds one libpq result and reads its cells through checked accessors. TClear frees the result
 * with PQclear when the TPgResult is destroyed, and a default-constructed one reads as no rows and
 * no fields. Each cell accessor goes through CheckCell, so a bad row or column raises before libpq
 * is reached. The pgrow functions IsNull and Bytes are the unchecked reads that TPgReader also
 * uses.
 */
#include "platform/data/PgResult.h"

#include "platform/core/Exception.h"
#include "platform/data/PgRow.h"

#include <libpq-fe.h>

void TPgResult::TClear::operator()(pg_result *result) const {
  PQclear(result);
}

TPgResult::TPgResult(pg_result *result) : FResult(result) {}

bool pgrow::IsNull(const pg_result *result, int row, int field) {
  return PQgetisnull(result, row, field) != 0;
}

QByteArrayView pgrow::Bytes(const pg_result *result, int row, int field) {
  return QByteArrayView(PQgetvalue(result, row, field), PQgetlength(result, row, field));
}

// A null result reads as empty, so CheckColumn and CheckCell refuse any index on it.
int TPgResult::RowCount() const {
  return FResult ? PQntuples(FResult.get()) : 0;
}

int TPgResult::FieldCount() const {
  return FResult ? PQnfields(FResult.get()) : 0;
}

QString TPgResult::FieldName(int column) const {
  CheckColumn(column);
  return QString::fromUtf8(PQfname(FResult.get(), column));
}

TPgOid TPgResult::FieldOid(int column) const {
  CheckColumn(column);
  return PQftype(FResult.get(), column);
}

int TPgResult::FieldIndex(const QString &name) const {
  // FieldName checks each index it gets; here they all lie within FieldCount.
  return pgrow::FieldIndex(FieldCount(), name, [this](int i) { return FieldName(i); });
}

int TPgResult::Column(const QString &name) const {
  const int index = FieldIndex(name);
  if (index < 0)
    throw EQuenbyError(QStringLiteral("The result has no field \"%1\".").arg(name));
  return index;
}

void TPgResult::CheckColumn(int column) const {
  if (column < 0 || column >= FieldCount())
    throw EQuenbyError(QStringLiteral("The result has no field number %1.").arg(column));
}

void TPgResult::CheckCell(int row, int column) const {
  CheckColumn(column);
  if (row < 0 || row >= RowCount())
    throw EQuenbyError(QStringLiteral("The result has no row number %1.").arg(row));
}

bool TPgResult::IsNull(int row, int column) const {
  CheckCell(row, column);
  return pgrow::IsNull(FResult.get(), row, column);
}

QByteArray TPgResult::Bytes(int row, int column) const {
  if (IsNull(row, column))
    return {};
  return pgrow::Bytes(FResult.get(), row, column).toByteArray();
}

QString TPgResult::String(int row, int column) const {
  if (IsNull(row, column))
    return {};
  return QString::fromUtf8(pgrow::Bytes(FResult.get(), row, column));
}

qint64 TPgResult::Int64(int row, int column) const {
  bool ok = false;
  // NULL reads as empty bytes, which toLongLong rejects, so a NULL raises here as well.
  const qint64 value = Bytes(row, column).toLongLong(&ok);
  if (!ok)
    throw EQuenbyError(
        QStringLiteral("Field \"%1\" does not hold a whole number.").arg(FieldName(column)));
  return value;
}

bool TPgResult::Boolean(int row, int column) const {
  const QByteArray text = Bytes(row, column);
  return !text.isEmpty() && text[0] == 't';
}

qint64 TPgResult::AffectedRows() const {
  // PQcmdTuples gives an empty string for a command without a count, and toLongLong turns that
  // into 0.
  return FResult ? QByteArray(PQcmdTuples(FResult.get())).toLongLong() : 0;
}

QString TPgResult::CommandTag() const {
  return FResult ? QString::fromUtf8(PQcmdStatus(FResult.get())) : QString();
}
