#include "platform/data/PgPlan.h"

#include "platform/data/PgTypeParts.h"
#include "platform/data/PgUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

namespace {

struct TNames {
  QSet<QString> &Functions;
  QSet<QString> &Types;
  QSet<QString> &Operators;
};

void AddMatches(const QRegularExpression &pattern, const QString &text, QSet<QString> &names) {
  for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
    QString name = it.next().captured(1);
    if (name.startsWith(QLatin1Char('"')))
      name = name.mid(1, name.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    names.insert(name);
  }
}

// What an expression the plan prints (or the statement's text) names: a
// call is a name, maybe schema-qualified, then "("; a cast "::" and a type
// (its last name counts); an operator a run of operator characters. Words
// of the expression syntax that look alike (ANY, CASE, ROW), or a name
// inside a literal, name nothing; a false match only ever makes the
// statement look less safe.
void AddNames(const QString &text, const TNames &names) {
  static const QString ident = QStringLiteral(R"(("(?:[^"]|"")+"|[A-Za-z_][\w$]*))");
  static const QRegularExpression call(ident + QStringLiteral(R"(\s*\()"));
  static const QRegularExpression cast(
      QStringLiteral(R"(::\s*(?:(?:"(?:[^"]|"")+"|[A-Za-z_][\w$]*)\s*\.\s*)*)") + ident);
  static const QRegularExpression op(QStringLiteral(R"(([-+*/<>=~!@#%^&|`?]+))"));
  AddMatches(call, text, names.Functions);
  AddMatches(cast, text, names.Types);
  AddMatches(op, text, names.Operators);
}

void AddNames(const QJsonValue &value, const TNames &names) {
  if (value.isString())
    AddNames(value.toString(), names);
  else if (value.isArray())
    for (const QJsonValue item : value.toArray())
      AddNames(item, names);
}

QString JsonList(const QStringList &items) {
  return QString::fromUtf8(
      QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact));
}

// A Refresh's plan is made in a read-only transaction that is then rolled
// back: a function the planner folds runs as the plan is made, and what it
// did to a temporary table or queued as a notification is undone. A plan
// whose making wrote anything (it took a transaction id) is not trusted.
TPgResult ReadOnlyPlan(TPgConnection &connection, const QString &explain) {
  TPgUnit unit;
  unit.ReadOnly = true;
  unit.Trial = true;
  TPgResult plan;
  PgRunUnit(connection, unit, [&] {
    plan = connection.Query(explain);
    if (connection.TransactionWrote())
      throw EQuenbyError(QStringLiteral("Planning the statement wrote data."));
  });
  return plan;
}

// Whether a function that may change something (volatile, the user's own:
// not built in, FirstNormalObjectId being 16384, nor of an extension, or a
// built-in one that reads the rows of relations named only at run time, and
// so runs whatever their views call) is named ($1), or may run unseen for a
// type involved: one a cast names ($2), a field's ($4), a column's of a
// table read ($5), and what those are made of (see PgTypePartsCte). Unseen is an operator a sort, a
// grouping or a join takes from an index's family (one written shows: $3), a
// cast to the type (from it only when implicit: one written names its
// target), an index's support, a type's input or output, and a domain's
// check.
QString EffectsQuery(TPgConnection &connection) {
  static const QString query = QStringLiteral(R"(
WITH RECURSIVE unsafe(oid) AS (
  SELECT p.oid FROM pg_catalog.pg_proc p
   WHERE p.provolatile = 'v'
      OR (p.oid >= 16384 AND NOT EXISTS (
            SELECT 1 FROM pg_catalog.pg_depend e
             WHERE e.classid = 'pg_catalog.pg_proc'::pg_catalog.regclass AND e.objid = p.oid
               AND e.deptype = 'e'))
      OR (p.pronamespace = 'pg_catalog'::pg_catalog.regnamespace
          AND p.proname IN ('table_to_xml', 'table_to_xml_and_xmlschema', 'schema_to_xml',
                            'schema_to_xml_and_xmlschema', 'database_to_xml',
                            'database_to_xml_and_xmlschema'))),
seeds(t) AS (
  SELECT y.oid FROM pg_catalog.pg_type y
   WHERE y.typname::pg_catalog.text IN (SELECT pg_catalog.json_array_elements_text($2::pg_catalog.json))
  UNION SELECT pg_catalog.json_array_elements_text($4::pg_catalog.json)::pg_catalog.oid
  UNION SELECT a.atttypid FROM pg_catalog.pg_attribute a
          JOIN pg_catalog.pg_class c ON c.oid = a.attrelid
          JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
         WHERE pg_catalog.concat(n.nspname, '.', c.relname)
               IN (SELECT pg_catalog.json_array_elements_text($5::pg_catalog.json))
           AND a.attnum > 0),
%1,
involved(t) AS (SELECT part FROM parts)
SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_proc p JOIN unsafe u ON u.oid = p.oid
                WHERE p.proname::pg_catalog.text
                      IN (SELECT pg_catalog.json_array_elements_text($1::pg_catalog.json)))
    OR EXISTS (SELECT 1 FROM pg_catalog.pg_operator o JOIN unsafe u ON u.oid = o.oprcode
                WHERE o.oprname::pg_catalog.text
                      IN (SELECT pg_catalog.json_array_elements_text($3::pg_catalog.json))
                   OR ((o.oprleft IN (SELECT t FROM involved)
                        OR o.oprright IN (SELECT t FROM involved))
                       AND EXISTS (SELECT 1 FROM pg_catalog.pg_amop m WHERE m.amopopr = o.oid)))
    OR EXISTS (SELECT 1 FROM pg_catalog.pg_cast k JOIN unsafe u ON u.oid = k.castfunc
                WHERE k.casttarget IN (SELECT t FROM involved)
                   OR (k.castsource IN (SELECT t FROM involved) AND k.castcontext <> 'e'))
    OR EXISTS (SELECT 1 FROM pg_catalog.pg_amproc a JOIN unsafe u ON u.oid = a.amproc
                WHERE a.amproclefttype IN (SELECT t FROM involved)
                   OR a.amprocrighttype IN (SELECT t FROM involved))
    OR EXISTS (SELECT 1 FROM pg_catalog.pg_type y JOIN unsafe u
                 ON u.oid IN (y.typinput, y.typoutput, y.typreceive, y.typsend, y.typmodin,
                              y.typmodout)
                WHERE y.oid IN (SELECT t FROM involved))
    OR EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k
                 JOIN pg_catalog.pg_depend d
                   ON d.classid = 'pg_catalog.pg_constraint'::pg_catalog.regclass
                  AND d.objid = k.oid
                WHERE k.contypid IN (SELECT t FROM involved)
                  AND ((d.refclassid = 'pg_catalog.pg_proc'::pg_catalog.regclass
                        AND d.refobjid IN (SELECT oid FROM unsafe))
                    OR (d.refclassid = 'pg_catalog.pg_operator'::pg_catalog.regclass
                        AND d.refobjid IN (SELECT o.oid FROM pg_catalog.pg_operator o
                                             JOIN unsafe u ON u.oid = o.oprcode)))))");
  return query.arg(
      PgTypePartsCte(connection, QStringLiteral("parts"), QStringLiteral("SELECT t FROM seeds")));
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
      plan = ReadOnlyPlan(FConnection, explain);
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
  const TNames names{FFunctions, FTypes, FOperators};
  // A call the planner folded into a constant shows in the text alone.
  AddNames(FSql, names);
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
        AddNames(it.value(), names);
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

// Looked up by name alone: any function of a name named counts. Other
// servers' and custom scans run code the catalog cannot tell.
bool TPgPlan::MayHaveEffects(const QList<TPgOid> &resultTypes) {
  if (!Known() || FNodeTypes.contains(QStringLiteral("Foreign Scan")) ||
      FNodeTypes.contains(QStringLiteral("Custom Scan")))
    return true;
  if (FEffects)
    return *FEffects;
  QStringList types, tables;
  for (const TPgOid type : resultTypes)
    types << QString::number(type);
  for (const TRead &read : std::as_const(FReads))
    tables << read.Member;
  std::optional<QString> found;
  // The recursive walk of the types makes the planner guess a cost far above
  // jit_above_cost: compiling it would take most of a second for a query
  // that runs in milliseconds.
  PgAsOneUnit(FConnection, {{QStringLiteral("jit"), QStringLiteral("off")}},
              QStringLiteral("pgq_plan"), [&] {
                found = FConnection.FirstValue(EffectsQuery(FConnection),
                                               {TPgValue::Text(JsonList(FFunctions.values())),
                                                TPgValue::Text(JsonList(FTypes.values())),
                                                TPgValue::Text(JsonList(FOperators.values())),
                                                TPgValue::Text(JsonList(types)),
                                                TPgValue::Text(JsonList(tables))});
              });
  FEffects = found != QLatin1String("f");
  return *FEffects;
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
