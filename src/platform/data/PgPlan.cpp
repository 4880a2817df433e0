#include "platform/data/PgPlan.h"

#include "platform/data/PgResultShape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace {

// A call in an expression the plan prints: a name, maybe schema-qualified,
// then "(". Words of the expression syntax that look alike (ANY, CASE, ROW)
// name no function; a false match only ever makes the plan look less safe.
void AddCalls(const QString &text, QSet<QString> &names) {
  static const QRegularExpression call(QStringLiteral(R"(("(?:[^"]|"")+"|[A-Za-z_][\w$]*)\s*\()"));
  for (QRegularExpressionMatchIterator it = call.globalMatch(text); it.hasNext();) {
    QString name = it.next().captured(1);
    if (name.startsWith(QLatin1Char('"')))
      name = name.mid(1, name.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    names.insert(name);
  }
}

void AddCalls(const QJsonValue &value, QSet<QString> &names) {
  if (value.isString())
    AddCalls(value.toString(), names);
  else if (value.isArray())
    for (const QJsonValue item : value.toArray())
      AddCalls(item, names);
}

} // namespace

TPgPlan::TPgPlan(TPgConnection &connection, const QString &sql, bool readOnly)
    : FConnection(connection), FSql(sql), FReadOnly(readOnly) {}

// Inside the user's transaction a failing EXPLAIN would abort it: it runs in
// a savepoint. A plan that fails is the statement's failure, which its run
// then reports; a Stop or a lost connection ends the open at once.
void TPgPlan::Read() {
  if (FRead)
    return;
  FRead = true;
  TPgResult plan;
  const QString explain = QStringLiteral("EXPLAIN (VERBOSE, FORMAT JSON) ") + FSql;
  try {
    if (FReadOnly && !FConnection.InTransaction())
      PgAsOneUnit(FConnection, {}, QString(), [&] {
        FConnection.Exec(QStringLiteral("SET TRANSACTION READ ONLY"));
        plan = FConnection.Query(explain);
      });
    else
      PgGuarded(FConnection, [&] { plan = FConnection.Query(explain); });
  } catch (const EQuenbyError &error) {
    if (error.Kind() == TErrorKind::ConnectionLost || error.SqlState() == QLatin1String("57014"))
      throw;
    return;
  }
  const QJsonArray top = QJsonDocument::fromJson(plan.Bytes(0, 0)).array();
  if (top.isEmpty())
    return;
  FKnown = true;
  std::function<void(const QJsonObject &, QString)> walk = [&](const QJsonObject &node,
                                                               QString cte) {
    const QString subplan = node.value(QStringLiteral("Subplan Name")).toString();
    if (subplan.startsWith(QLatin1String("CTE ")))
      cte = subplan.mid(4);
    const QString type = node.value(QStringLiteral("Node Type")).toString();
    FNodeTypes.insert(type);
    if (type == QLatin1String("CTE Scan"))
      FCteScans.insert(node.value(QStringLiteral("CTE Name")).toString(), cte);
    const QString relation = node.value(QStringLiteral("Relation Name")).toString();
    if (!relation.isEmpty())
      FReads.append(
          {node.value(QStringLiteral("Schema")).toString() + QLatin1Char('.') + relation, cte});
    for (auto it = node.constBegin(); it != node.constEnd(); ++it)
      if (it.key() != QLatin1String("Plans"))
        AddCalls(it.value(), FFunctions);
    for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray())
      walk(child.toObject(), cte);
  };
  for (const QJsonValue statement : top)
    walk(statement.toObject().value(QStringLiteral("Plan")).toObject(), QString());
}

bool TPgPlan::Known() {
  Read();
  return FKnown;
}

bool TPgPlan::ChangesData() {
  return Known() && FNodeTypes.contains(QStringLiteral("ModifyTable"));
}

bool TPgPlan::LocksRows() {
  return Known() && FNodeTypes.contains(QStringLiteral("LockRows"));
}

// Looked up by name alone: any function of that name that is volatile counts.
bool TPgPlan::CallsVolatile() {
  if (!Known())
    return true;
  if (FVolatile)
    return *FVolatile;
  QJsonArray names;
  for (const QString &name : std::as_const(FFunctions))
    names.append(name);
  std::optional<QString> found;
  PgGuarded(FConnection, [&] {
    found = FConnection.FirstValue(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_proc WHERE provolatile = 'v' "
                       "AND proname IN (SELECT pg_catalog.json_array_elements_text($1::"
                       "pg_catalog.json)))"),
        {TPgValue::Text(QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)))});
  });
  FVolatile = found != QLatin1String("f");
  return *FVolatile;
}

// How often the rows of a CTE are read: once for each of its scans, as often
// as the CTE holding that scan is read.
qint64 TPgPlan::Times(const QString &cte, int depth) const {
  if (cte.isEmpty())
    return 1;
  qint64 sum = 0;
  if (depth < 32)
    for (const QString &holder : FCteScans.values(cte))
      sum += Times(holder, depth + 1);
  return sum;
}

// Column origins name a table, not a reading of it: in a self-join both
// aliases look alike, and a row of the grid may join one row's key to
// another's values. The plan tells how often the table is read (a CTE is
// read as often as it is scanned) and whether rows are locked, repeated by
// a recursive query or multiplied by a set-returning function.
QString TPgPlan::OneReading(const QStringList &family, bool &inherited) {
  inherited = false;
  if (!Known())
    return QStringLiteral("The rows of this statement cannot be edited.");
  QHash<QString, qint64> readings;
  bool twice = false;
  for (const TRead &read : std::as_const(FReads))
    if (family.contains(read.Member))
      twice = (readings[read.Member] += Times(read.Cte, 0)) > 1 || twice;
  inherited = std::any_of(family.cbegin() + 1, family.cend(),
                          [&](const QString &member) { return readings.value(member) > 0; });
  const auto has = [this](const char *type) { return FNodeTypes.contains(QLatin1String(type)); };
  if (twice)
    return QStringLiteral("The statement reads the table more than once; its rows cannot be "
                          "edited.");
  if (has("LockRows"))
    return QStringLiteral("The statement locks the rows it reads (FOR UPDATE or FOR SHARE); its "
                          "rows cannot be edited.");
  if (has("ModifyTable"))
    return QStringLiteral("The statement changes data; its rows cannot be edited.");
  if (has("Recursive Union"))
    return QStringLiteral("The statement is a recursive query, which can repeat rows; its rows "
                          "cannot be edited.");
  if (has("ProjectSet") || has("Function Scan") || has("Table Function Scan"))
    return QStringLiteral("The result repeats rows through a set-returning function; its rows "
                          "cannot be edited.");
  return QString();
}
