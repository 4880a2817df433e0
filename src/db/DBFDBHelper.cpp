/*
 * Writes DBF table names in square brackets without a schema, refuses to wrap statements that hold
 * a where clause, and rewrites column types for older DBF formats. AdjustColumnType reads the
 * format from the global store's target factory on every call, so it follows whichever target is
 * set at that moment.
 */
#include "db/DBFDBHelper.h"

#include "db/DBConnection.h"
#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "platform/core/Text.h"

QString TDBFDBHelper::QuoteIdentifier(const QString &name) const {
  return QuoteBetween(name, QLatin1Char('['), QLatin1Char(']'));
}

QString TDBFDBHelper::GetQualifiedTableName(const QString &, const QString &table) const {
  return QuoteIdentifier(TrimControls(table));
}

// Matched in lower case, so WHERE blocks wrapping as well. The text looked for is "where" followed
// by a space.
bool TDBFDBHelper::CanWrapQuery(TDBConnection *, const QString &sql) const {
  return !sql.toLower().contains(QLatin1String("where "));
}

namespace {

// An unset option leaves the provider's default, which is "dfAuto".
QString TargetDbfFormat() {
  const TDBObjectFactory *target = TDBGlobalStore::TargetFactory();
  return target ? target->GetConnection().SpecificOption(QStringLiteral("DBFFormat")) : QString();
}

// Everything up to and including the first "var" is dropped, so varchar(50) gives char(50) and
// nvarchar(20) gives char(20), while varchar(255) becomes char(254). Types containing datetime
// become date, and exactly integer, double or float become numeric. Rewritten types come out
// lower-case; any other type keeps its original spelling.
QString AdjustForOldDbf(const QString &type) {
  const QString lower = type.toLower();
  if (lower.contains(QLatin1String("varchar"))) {
    if (lower == QLatin1String("varchar(255)"))
      return QStringLiteral("char(254)");
    return lower.mid(lower.indexOf(QLatin1String("var")) + 3);
  }
  if (lower.contains(QLatin1String("datetime")))
    return QStringLiteral("date");
  static const QStringList numeric = {QStringLiteral("integer"), QStringLiteral("double"),
                                      QStringLiteral("float")};
  if (numeric.contains(lower))
    return QStringLiteral("numeric");
  return type;
}

} // namespace

void TDBFDBHelper::AdjustColumnType(TNameValueList &types) const {
  const QString format = TargetDbfFormat();
  if (format.isEmpty() || format == QLatin1String("dfAuto") ||
      format == QLatin1String("dfVisualFoxPro"))
    return;
  for (int i = 0; i < types.Count(); ++i)
    types.SetValueFromIndex(i, AdjustForOldDbf(types.ValueFromIndex(i)));
}
