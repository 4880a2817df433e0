#include "platform/data/PgDataSet.h"

#include "platform/data/PgPackedRow.h"
#include "platform/data/PgRow.h"
#include "platform/data/PgScript.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <libpq-fe.h>

namespace {

QString QuoteName(const QString &name) {
  QString inner = name;
  inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The value of a text-format result cell: bytea decoded to its bytes.
QByteArray CellBytes(const TPgResult &result, int row, int column, bool bytea) {
  if (!bytea)
    return result.Bytes(row, column);
  size_t length = 0;
  unsigned char *raw = PQunescapeBytea(
      reinterpret_cast<const unsigned char *>(PQgetvalue(result.Handle(), row, column)), &length);
  if (!raw)
    throw EQuenbyError(QStringLiteral("The server sent a bytea value that cannot be read."));
  QByteArray bytes(reinterpret_cast<const char *>(raw), qsizetype(length));
  PQfreemem(raw);
  return bytes;
}

bool IsBytea(const TPgColumn &column) {
  return column.BaseTypeOid == pgoid::Bytea;
}

// A statement that cannot be the source of a stored table: one that is no
// query (INSERT ... RETURNING, SHOW, a data-modifying WITH), or a read-only
// transaction or server. The failed attempt ran nothing.
bool NotStorable(const EQuenbyError &error) {
  static const QStringList states{QStringLiteral("42601"), QStringLiteral("0A000"),
                                  QStringLiteral("25006"), QStringLiteral("42P16"),
                                  QStringLiteral("42P07"), QStringLiteral("42701"),
                                  QStringLiteral("42804"), QStringLiteral("42809")};
  return states.contains(error.SqlState());
}

// Objects that exist only in the shared connection's session (temporary tables
// and functions): the statement then runs there.
bool SessionObjectMissing(const EQuenbyError &error) {
  return error.SqlState() == QLatin1String("42P01") || error.SqlState() == QLatin1String("42883");
}

// Types a table cannot hold; stored as their text.
bool IsPseudoType(TPgOid oid) {
  static const QList<TPgOid> pseudo{705, 2249, 2275, 2278, 2279, 2287};
  return pseudo.contains(oid);
}

// The settings under which every text form reads back as the same value: a
// role or database may lower extra_float_digits (then 0.3 and 0.1 + 0.2 look
// alike) or choose a date order that another session would read otherwise.
const QString ExactSettings =
    QStringLiteral("SELECT pg_catalog.set_config('extra_float_digits', '1', %1), "
                   "pg_catalog.set_config('DateStyle', 'ISO', %1), "
                   "pg_catalog.set_config('IntervalStyle', 'postgres', %1)");

QAtomicInt StoreNumber;

// A long value as its prefix followed by its length (octet_length reads a
// stored value's size without fetching it, and substr fetches only the slice
// it returns); with a number, named cN and lN.
QString PrefixAndLength(const TPgColumn &field, const QString &value, const QString &number = {}) {
  const QString text = IsBytea(field) ? value : value + QStringLiteral("::pg_catalog.text");
  const QString as = number.isEmpty() ? QString() : QStringLiteral(" AS c") + number;
  const QString lengthAs = number.isEmpty() ? QString() : QStringLiteral(" AS l") + number;
  return QStringLiteral("CASE WHEN pg_catalog.octet_length(%1) > %2 THEN "
                        "pg_catalog.substr(%1, 1, %3) ELSE %1 END%4, "
                        "pg_catalog.octet_length(%1)%5")
      .arg(text)
      .arg(TPgDataSet::LongValueThreshold)
      .arg(TPgDataSet::PrefixChars)
      .arg(as, lengthAs);
}

// A plain read: "select *" or a list of column names, from one table, nothing
// else; reading it again changes nothing.
const QRegularExpression &PlainReadPattern() {
  // An unquoted name is letters, digits, "_" and "$", or any character beyond
  // ASCII; none of them makes an operator or a call.
  static const QString ident =
      QStringLiteral(R"((?:[A-Za-z_\x{80}-\x{FFFF}][\w$\x{80}-\x{FFFF}]*|"(?:[^"]|"")+"))");
  static const QRegularExpression pattern(
      QStringLiteral(R"(\A\s*select\s+(?:\*|%1(?:\s*,\s*%1)*)\s+from\s+%1(?:\s*\.\s*%1)?\s*\z)")
          .arg(ident),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

} // namespace

TPgDataSet::TPgDataSet(TPgConnection &connection, QObject *parent)
    : QObject(parent), FShared(connection) {}

TPgDataSet::~TPgDataSet() {
  blockSignals(true);
  Close();
}

TPgConnection &TPgDataSet::Browser() {
  return FOnShared ? FShared : *FOwn;
}

const TPgColumn &TPgDataSet::Field(int field) const {
  if (field < 0 || field >= FieldCount())
    throw EQuenbyError(QStringLiteral("The result has no field number %1.").arg(field));
  return FFields[size_t(field)];
}

int TPgDataSet::FieldIndex(const QString &name) const {
  return pgrow::FieldIndex(FieldCount(), name,
                           [this](int i) -> const QString & { return FFields[size_t(i)].Name; });
}

bool TPgDataSet::FieldReadOnly(int field) const {
  Field(field);
  return !CanModify() || FColumnNames[size_t(field)].isEmpty();
}

QString TPgDataSet::TableName() const {
  return FTable.value_or(QString());
}

// --- opening and closing ---------------------------------------------------

void TPgDataSet::Open(const QString &sql) {
  Close();
  const QStringList statements = TPgScript::Split(sql);
  if (statements.isEmpty())
    throw EQuenbyError(QStringLiteral("There is no statement to run."));
  if (statements.size() > 1)
    throw EQuenbyError(QStringLiteral("The text holds %1 statements; a query runs one statement "
                                      "only (run the text as a script).")
                           .arg(statements.size()));
  emit AboutToReset();
  // The first rows belong to the reset, not to an insertion of their own.
  FResetting = true;
  try {
    FSql = statements.first();
    FOnShared = FShared.InTransaction();
    if (!FOnShared)
      PrepareOwn();
    Describe();
    ChooseReading();
    FState = dsBrowse;
    if (!FAllFetched)
      FetchMore();
  } catch (...) {
    FResetting = false;
    Clear();
    emit Reset();
    throw;
  }
  FResetting = false;
  FCurrent = FRows.empty() ? -1 : 0;
  FBof = true;
  FEof = FRows.empty();
  emit Reset();
  emit StateChanged();
  emit CurrentChanged(FCurrent);
}

void TPgDataSet::PrepareOwn() {
  const TPgConnectParams &params = FShared.Params();
  if (!FShared.Connected())
    throw EQuenbyError(QStringLiteral("Not connected to a database."), TErrorKind::ConnectionLost);
  if (!FOwn) {
    FOwn = std::make_unique<TPgConnection>();
    FOwn->SetLostHandler([this](const EQuenbyError &error) { FLostReason = error.Message(); });
  }
  const TPgConnectParams &own = FOwn->Params();
  if (!FOwn->Connected() || own.Host != params.Host || own.Port != params.Port ||
      own.Database != params.Database || own.User != params.User ||
      own.Password != params.Password) {
    FOwn->Connect(params);
    FOwn->Exec(ExactSettings.arg(QStringLiteral("false")));
  }
  // Names resolve as they do on the shared connection.
  FOwn->Exec(
      QStringLiteral("SELECT pg_catalog.set_config('search_path', $1, false)"),
      {TPgValue::Text(
          FShared.FirstValue(QStringLiteral("SELECT pg_catalog.current_setting('search_path')"))
              .value_or(QString()))});
}

void TPgDataSet::Describe() {
  TPgStatementInfo info;
  try {
    Guarded([&] { info = Browser().Describe(FSql); });
  } catch (const EQuenbyError &error) {
    if (FOnShared || !SessionObjectMissing(error))
      throw;
    FOnShared = true;
    info = FShared.Describe(FSql);
  }
  FFields.assign(info.Columns.cbegin(), info.Columns.cend());
  FColumnNames.assign(FFields.size(), QString());
  FEquality.assign(FFields.size(), false);
  if (FFields.empty())
    return;
  TPgOid table = 0;
  for (const TPgColumn &field : FFields) {
    if (field.TableOid && table && field.TableOid != table) {
      FReadOnlyReason = QStringLiteral("The result holds the columns of more than one table.");
      return;
    }
    table = field.TableOid ? field.TableOid : table;
  }
  if (!table) {
    FReadOnlyReason = QStringLiteral("The result holds no column of a table.");
    return;
  }
  LearnTable(table);
}

void TPgDataSet::LearnTable(TPgOid table) {
  TPgResult relation, columns, key, family;
  const QList<TPgValue> oid{TPgValue::Integer(table)};
  Guarded([&] {
    TPgConnection &connection = Browser();
    relation =
        connection.Query(QStringLiteral("SELECT n.nspname, c.relname, c.relkind, c.relrowsecurity "
                                        "FROM pg_catalog.pg_class c "
                                        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                        "WHERE c.oid = $1::oid"),
                         oid);
    columns = connection.Query(QStringLiteral("SELECT attnum, attname FROM pg_catalog.pg_attribute "
                                              "WHERE attrelid = $1::oid AND attnum > 0 AND NOT "
                                              "attisdropped"),
                               oid);
    key = connection.Query(
        QStringLiteral("SELECT k.attnum FROM pg_catalog.pg_index i CROSS JOIN LATERAL "
                       "unnest(i.indkey::pg_catalog.int2[]) WITH ORDINALITY AS k(attnum, n) "
                       "WHERE i.indrelid = $1::oid AND i.indisprimary ORDER BY k.n"),
        oid);
    // The table and the partitions or child tables a scan of it reads.
    family = connection.Query(
        QStringLiteral("WITH RECURSIVE d(oid) AS (SELECT $1::oid UNION SELECT i.inhrelid FROM "
                       "pg_catalog.pg_inherits i JOIN d ON i.inhparent = d.oid) "
                       "SELECT n.nspname, c.relname FROM d JOIN pg_catalog.pg_class c ON c.oid = "
                       "d.oid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"),
        oid);
  });
  if (relation.RowCount() == 0) {
    FReadOnlyReason = QStringLiteral("The table of the result no longer exists.");
    return;
  }
  const QString name = QuoteName(relation.String(0, 0)) + '.' + QuoteName(relation.String(0, 1));
  const QString kind = relation.String(0, 2);
  if (kind != QLatin1String("r") && kind != QLatin1String("p")) {
    FReadOnlyReason = QStringLiteral("%1 is not a table; its rows cannot be edited.").arg(name);
    return;
  }
  FRowSecurity = relation.String(0, 3) == QLatin1String("t");
  // A plain read of a keyless table without partitions or children can be
  // read in pages of its row addresses, which are unique in that one table.
  FPhysicalSource.clear();
  if (kind == QLatin1String("r") && family.RowCount() == 1 &&
      std::all_of(FFields.cbegin(), FFields.cend(),
                  [table](const TPgColumn &field) { return field.TableOid == table; }))
    FPhysicalSource = name;
  if (key.RowCount() == 0) {
    FReadOnlyReason =
        QStringLiteral("The table %1 has no primary key; its rows cannot be edited.").arg(name);
    return;
  }
  QHash<qint64, QString> names;
  for (int i = 0; i < columns.RowCount(); ++i)
    names.insert(columns.Int64(i, 0), columns.String(i, 1));
  std::vector<QString> fieldColumns(FFields.size());
  for (size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i].TableOid == table)
      fieldColumns[i] = names.value(FFields[i].TableColumn);
  std::vector<int> keyFields;
  for (int i = 0; i < key.RowCount(); ++i) {
    const qint64 column = key.Int64(i, 0);
    int found = -1;
    for (size_t f = 0; f < FFields.size() && found < 0; ++f)
      if (FFields[f].TableOid == table && FFields[f].TableColumn == column)
        found = int(f);
    if (found < 0) {
      FReadOnlyReason =
          QStringLiteral("The result does not hold the whole primary key of %1; its rows cannot "
                         "be edited.")
              .arg(name);
      return;
    }
    keyFields.push_back(found);
  }
  QStringList members;
  for (int i = 0; i < family.RowCount(); ++i)
    members << family.String(i, 0) + QLatin1Char('.') + family.String(i, 1);
  CheckOneReading(members);
  if (!FReadOnlyReason.isEmpty())
    return;
  FColumnNames = std::move(fieldColumns);
  FKeyFields = std::move(keyFields);
  FTable = name;
  LearnEquality();
}

// Column origins name a table, not a reading of it: in a self-join both
// aliases look alike, and a row of the grid may join one row's key to
// another's values. The plan tells how often the table is read and whether
// rows are locked or multiplied by a set-returning function.
void TPgDataSet::CheckOneReading(const QStringList &family) {
  const QString cannot = QStringLiteral("The rows of this statement cannot be edited.");
  TPgResult plan;
  try {
    Guarded(
        [&] { plan = Browser().Query(QStringLiteral("EXPLAIN (VERBOSE, FORMAT JSON) ") + FSql); });
  } catch (const EQuenbyError &) {
    FReadOnlyReason = cannot;
    return;
  }
  const QJsonDocument document = QJsonDocument::fromJson(plan.Bytes(0, 0));
  QHash<QString, int> readings;
  QString reason;
  std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
    const QString type = node.value(QStringLiteral("Node Type")).toString();
    if (type == QLatin1String("LockRows"))
      reason = QStringLiteral("The statement locks the rows it reads (FOR UPDATE or FOR SHARE); "
                              "its rows cannot be edited.");
    else if (type == QLatin1String("ModifyTable"))
      reason = QStringLiteral("The statement changes data; its rows cannot be edited.");
    else if ((type == QLatin1String("ProjectSet") || type == QLatin1String("Function Scan") ||
              type == QLatin1String("Table Function Scan")) &&
             reason.isEmpty())
      reason = QStringLiteral("The result repeats rows through a set-returning function; its "
                              "rows cannot be edited.");
    const QString relation = node.value(QStringLiteral("Relation Name")).toString();
    if (!relation.isEmpty()) {
      const QString qualified =
          node.value(QStringLiteral("Schema")).toString() + QLatin1Char('.') + relation;
      if (family.contains(qualified) && ++readings[qualified] > 1)
        reason = QStringLiteral("The statement reads the table more than once; its rows cannot "
                                "be edited.");
    }
    for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray())
      walk(child.toObject());
  };
  const QJsonArray top = document.array();
  if (top.isEmpty()) {
    FReadOnlyReason = cannot;
    return;
  }
  walk(top.first().toObject().value(QStringLiteral("Plan")).toObject());
  FReadOnlyReason = reason;
}

// A type without "=" (json, xml, point) is compared through its text.
void TPgDataSet::LearnEquality() {
  QStringList oids;
  for (const TPgColumn &field : FFields)
    oids << QString::number(field.BaseTypeOid);
  TPgResult result;
  Guarded([&] {
    result = Browser().Query(
        QStringLiteral(
            "SELECT t.oid, EXISTS (SELECT 1 FROM pg_catalog.pg_opclass c JOIN pg_catalog.pg_am a "
            "ON a.oid = c.opcmethod WHERE a.amname = 'btree' AND c.opcdefault AND c.opcintype = "
            "CASE WHEN t.typcategory = 'A' THEN t.typelem ELSE t.oid END) "
            "FROM pg_catalog.pg_type t WHERE t.oid = ANY ($1::pg_catalog.oid[])"),
        {TPgValue::Text(QLatin1Char('{') + oids.join(QLatin1Char(',')) + QLatin1Char('}'))});
  });
  QHash<TPgOid, bool> equality;
  for (int i = 0; i < result.RowCount(); ++i)
    equality.insert(TPgOid(result.Int64(i, 0)), result.String(i, 1) == QLatin1String("t"));
  for (size_t i = 0; i < FFields.size(); ++i)
    FEquality[i] = equality.value(FFields[i].BaseTypeOid, false);
}

bool TPgDataSet::PlainRead() const {
  return PlainReadPattern().match(FSql).hasMatch();
}

void TPgDataSet::ChooseReading() {
  FPrefixed = std::any_of(FFields.cbegin(), FFields.cend(),
                          [](const TPgColumn &field) { return IsLob(field.FieldType); });
  if (FFields.empty()) {
    // A statement without a result (an update, a utility statement) runs once.
    ReadWhole();
    return;
  }
  if (!FRowSecurity && PlainRead()) {
    if (CanModify() && std::none_of(FColumnNames.cbegin(), FColumnNames.cend(),
                                    [](const QString &name) { return name.isEmpty(); })) {
      FPath = TReadPath::Keyed;
      return;
    }
    // Reading a range of row addresses needs a server of version 14 or later.
    if (!FPhysicalSource.isEmpty() && PQserverVersion(Browser().Handle()) >= 140000) {
      FPath = TReadPath::Physical;
      return;
    }
  }
  if (!TryStore())
    ReadWhole();
}

// The select list that reads the fields: ref gives each field's value (empty:
// none); with prefixed, a long value comes as its prefix and its length.
QString TPgDataSet::SelectList(const std::function<QString(int)> &ref, bool prefixed) const {
  QStringList list;
  for (int i = 0; i < FieldCount(); ++i) {
    const TPgColumn &field = FFields[size_t(i)];
    const QString value = ref(i);
    if (value.isEmpty())
      continue;
    list << (prefixed && IsLob(field.FieldType) ? PrefixAndLength(field, value) : value);
  }
  return list.join(QStringLiteral(", "));
}

QString TPgDataSet::KeyOrder() const {
  QStringList order;
  for (const int field : FKeyFields)
    order << QuoteName(FColumnNames[size_t(field)]);
  return order.join(QStringLiteral(", "));
}

// Runs the statement once into a numbered temporary table of the reading
// connection and commits it: its effects are done, nothing stays locked, and
// the count, the pages and the values by position are read from the table.
// An editable result keeps only the prefixes of long values (read whole by
// key); a read-only one keeps them whole, since only their position finds them.
bool TPgDataSet::TryStore() {
  FStore = QStringLiteral("pgq_grid_%1").arg(StoreNumber.fetchAndAddRelaxed(1));
  FStorePrefixed = CanModify() && FPrefixed;
  QStringList aliases, list{QStringLiteral("pg_catalog.row_number() OVER () AS pgq_row")};
  for (int i = 0; i < FieldCount(); ++i) {
    const TPgColumn &field = FFields[size_t(i)];
    aliases << QStringLiteral("c%1").arg(i);
    QString ref = QStringLiteral("q.c%1").arg(i);
    if (IsPseudoType(field.BaseTypeOid))
      ref += QStringLiteral("::pg_catalog.text");
    list << (FStorePrefixed && IsLob(field.FieldType)
                 ? PrefixAndLength(field, ref, QString::number(i))
                 : ref + QStringLiteral(" AS c%1").arg(i));
  }
  try {
    Guarded([&] {
      TPgConnection &connection = Browser();
      FRecordCount = connection.Exec(QStringLiteral("CREATE TEMPORARY TABLE %1 AS SELECT %2 FROM "
                                                    "(\n%3\n) AS q(%4)")
                                         .arg(QuoteName(FStore), list.join(QStringLiteral(", ")),
                                              FSql, aliases.join(QStringLiteral(", "))));
      if (*FRecordCount > 2 * DefaultFetchRows)
        connection.Exec(
            QStringLiteral("CREATE INDEX ON pg_temp.%1 (pgq_row)").arg(QuoteName(FStore)));
    });
  } catch (const EQuenbyError &error) {
    FStore.clear();
    FRecordCount.reset();
    if (!NotStorable(error))
      throw;
    return false;
  }
  FPath = TReadPath::Stored;
  return true;
}

// Run once and read whole: the statement cannot be stored, so its rows are
// not tied to anything that could find them again.
void TPgDataSet::ReadWhole() {
  FPath = TReadPath::Whole;
  FTable.reset();
  FKeyFields.clear();
  if (FReadOnlyReason.isEmpty())
    FReadOnlyReason = QStringLiteral("The rows of this statement cannot be edited.");
  AppendRows(Browser().Query(FSql), false);
  FAllFetched = true;
}

void TPgDataSet::DropStore() noexcept {
  if (FStore.isEmpty())
    return;
  const QString drop = QStringLiteral("DROP TABLE IF EXISTS pg_temp.%1").arg(QuoteName(FStore));
  FStore.clear();
  try {
    if (!FOnShared) {
      if (FOwn && FOwn->Connected() && !FOwn->Busy())
        FOwn->Exec(drop);
    } else if (FShared.Connected() && !FShared.Busy() && !FShared.InFailedTransaction()) {
      Guarded([&] { FShared.Exec(drop); });
    }
  } catch (...) {
    // The table goes with its session at the latest.
  }
}

void TPgDataSet::Clear() {
  DropStore();
  FState = dsInactive;
  FOnShared = FAllFetched = FPrefixed = FStorePrefixed = FRowSecurity = false;
  FPhysicalSource.clear();
  FRowAddresses.clear();
  FRowAddresses.shrink_to_fit();
  FNextBlock = 0;
  FBlocks = -1;
  FBlocksPerPage = 8;
  FPath = TReadPath::Whole;
  FReadCount = 0;
  FLastKey.clear();
  FFields.clear();
  FColumnNames.clear();
  FEquality.clear();
  FTable.reset();
  FKeyFields.clear();
  FReadOnlyReason.clear();
  FLostReason.clear();
  FRows.clear();
  FRows.shrink_to_fit();
  FWholeHashes.clear();
  FRecordCount.reset();
  FCountAdjust = 0;
  FCurrent = -1;
  FBof = FEof = true;
  FEdit = {};
}

void TPgDataSet::Close() {
  if (FState == dsInactive && FFields.empty())
    return;
  emit AboutToReset();
  Clear();
  emit Reset();
  emit StateChanged();
  emit CurrentChanged(-1);
}

void TPgDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  const QString sql = FSql;
  const qint64 row = FCurrent;
  Open(sql);
  if (row > 0)
    MoveTo(row);
}

void TPgDataSet::Guarded(const std::function<void()> &work) {
  TPgConnection &connection = Browser();
  // A failure inside a transaction would end the user's transaction.
  if (!connection.InTransaction()) {
    work();
    return;
  }
  connection.Exec(QStringLiteral("SAVEPOINT pgq_grid"));
  try {
    work();
  } catch (...) {
    try {
      connection.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT pgq_grid"));
      connection.Exec(QStringLiteral("RELEASE SAVEPOINT pgq_grid"));
    } catch (const EQuenbyError &) {
      // The first failure is the one to report.
    }
    throw;
  }
  connection.Exec(QStringLiteral("RELEASE SAVEPOINT pgq_grid"));
}

void TPgDataSet::Exactly(const std::function<void()> &work) {
  if (!FOnShared) {
    work(); // the own connection has these settings for its whole session
    return;
  }
  // On the shared connection the settings hold for this read only: a
  // savepoint rolled back takes them back (the read changes nothing else).
  const bool transaction = FShared.InTransaction();
  FShared.Exec(transaction ? QStringLiteral("SAVEPOINT pgq_exact") : QStringLiteral("BEGIN"));
  const auto end = [&] {
    try {
      if (transaction) {
        FShared.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT pgq_exact"));
        FShared.Exec(QStringLiteral("RELEASE SAVEPOINT pgq_exact"));
      } else {
        FShared.Exec(QStringLiteral("ROLLBACK"));
      }
    } catch (const EQuenbyError &) {
      // A lost connection is reported by the read itself.
    }
  };
  try {
    FShared.Exec(ExactSettings.arg(QStringLiteral("true")));
    work();
  } catch (...) {
    end();
    throw;
  }
  end();
}

// --- fetching --------------------------------------------------------------

std::vector<TPgHeldValue> TPgDataSet::ReadCells(const TPgResult &result, int row,
                                                bool prefixed) const {
  std::vector<TPgHeldValue> cells(FFields.size());
  int column = 0;
  for (size_t i = 0; i < FFields.size(); ++i) {
    const TPgColumn &field = FFields[i];
    TPgHeldValue &cell = cells[i];
    cell.Null = result.IsNull(row, column);
    if (!cell.Null)
      cell.Data = CellBytes(result, row, column, IsBytea(field));
    ++column;
    if (prefixed && IsLob(field.FieldType)) {
      if (!cell.Null) {
        const qint64 length = result.Int64(row, column);
        if (length > LongValueThreshold)
          cell.Length = length;
      }
      ++column;
    }
  }
  return cells;
}

void TPgDataSet::AppendRows(const TPgResult &result, bool prefixed) {
  const int count = result.RowCount();
  if (count == 0)
    return;
  std::vector<QByteArray> rows;
  rows.reserve(size_t(count));
  std::vector<TPgHeldValue> cells;
  for (int r = 0; r < count; ++r) {
    cells = ReadCells(result, r, prefixed);
    rows.push_back(PackRow(cells));
  }
  if (FPath == TReadPath::Keyed) {
    FLastKey.clear();
    for (const int field : FKeyFields)
      FLastKey << (IsBytea(FFields[size_t(field)])
                       ? TPgValue::Bytes(cells[size_t(field)].Data)
                       : TPgValue::Text(QString::fromUtf8(cells[size_t(field)].Data)));
  }
  FReadCount += count;
  const qint64 first = FetchedCount();
  if (!FResetting)
    emit AboutToInsertRows(first, first + count - 1);
  FRows.insert(FRows.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  if (!FResetting)
    emit RowsInserted();
}

void TPgDataSet::CheckReadable() const {
  if (!FLostReason.isEmpty())
    throw EQuenbyError(QStringLiteral("No more rows can be read: the connection that read them "
                                      "was lost (%1). Run the statement again to read them anew.")
                           .arg(FLostReason),
                       TErrorKind::ConnectionLost);
}

qint64 TPgDataSet::FetchMore(qint64 rows) {
  CheckActive();
  if (FAllFetched || rows <= 0)
    return 0;
  CheckReadable();
  if (FPath == TReadPath::Physical)
    return FetchPhysical(rows);
  TPgResult result;
  Exactly([&] {
    if (FPath == TReadPath::Keyed) {
      QList<TPgValue> params = FLastKey;
      QString after;
      if (!params.isEmpty()) {
        QStringList places;
        for (int i = 1; i <= params.size(); ++i)
          places << QStringLiteral("$%1").arg(i);
        after =
            QStringLiteral(" WHERE (%1) > (%2)").arg(KeyOrder(), places.join(QStringLiteral(", ")));
        if (params.size() == 1)
          after = QStringLiteral(" WHERE %1 > $1").arg(KeyOrder());
      }
      result = Browser().Query(
          QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
              .arg(SelectList([this](int i) { return QuoteName(FColumnNames[size_t(i)]); }, true),
                   *FTable, after, KeyOrder())
              .arg(rows),
          params);
    } else {
      const QString list =
          FStorePrefixed ? SelectList(
                               [this](int i) {
                                 return IsLob(FFields[size_t(i)].FieldType)
                                            ? QStringLiteral("c%1, l%1").arg(i)
                                            : QStringLiteral("c%1").arg(i);
                               },
                               false)
                         : SelectList([](int i) { return QStringLiteral("c%1").arg(i); }, true);
      result = Browser().Query(QStringLiteral("SELECT %1 FROM pg_temp.%2 WHERE pgq_row > $1 "
                                              "ORDER BY pgq_row LIMIT %3")
                                   .arg(list, QuoteName(FStore))
                                   .arg(rows),
                               {TPgValue::Integer(FReadCount)});
    }
  });
  if (result.RowCount() < rows)
    FAllFetched = true;
  // A pending insert stays the last row when it was appended.
  const bool insertAtEnd = FState == dsInsert && FCurrent == FetchedCount() - 1;
  if (insertAtEnd) {
    QByteArray pending = std::move(FRows.back());
    emit AboutToRemoveRows(FCurrent, FCurrent);
    FRows.pop_back();
    emit RowsRemoved();
    AppendRows(result, true);
    emit AboutToInsertRows(FetchedCount(), FetchedCount());
    FRows.push_back(std::move(pending));
    FCurrent = FetchedCount() - 1;
    emit RowsInserted();
    emit CurrentChanged(FCurrent);
  } else {
    AppendRows(result, true);
  }
  if (FEof && !FRows.empty() && FCurrent < FetchedCount() - 1)
    FEof = false;
  // A table only the statement's rows needed goes once they are all here.
  if (FAllFetched && FPath == TReadPath::Stored && (CanModify() || !FPrefixed))
    DropStore();
  return result.RowCount();
}

// A page of a keyless table: every row of a range of its blocks, in the
// order of their addresses; ranges grow or shrink to bring about the rows
// asked for, and the table's end is looked up again before it counts as read.
qint64 TPgDataSet::FetchPhysical(qint64 rows) {
  const QString list = SelectList([this](int i) { return QuoteName(Field(i).Name); }, true) +
                       QStringLiteral(", ctid");
  TPgConnection &connection = Browser();
  const auto blocks = [&] {
    return connection
        .FirstValue(QStringLiteral("SELECT pg_catalog.pg_relation_size($1::pg_catalog.regclass) / "
                                   "pg_catalog.current_setting('block_size')::bigint"),
                    {TPgValue::Text(FPhysicalSource)})
        .value_or(QStringLiteral("0"))
        .toLongLong();
  };
  qint64 read = 0;
  while (read < rows) {
    if (FBlocks < 0 || FNextBlock >= FBlocks) {
      FBlocks = blocks();
      if (FNextBlock >= FBlocks) {
        FAllFetched = true;
        break;
      }
    }
    const qint64 last = std::min(FNextBlock + FBlocksPerPage, FBlocks);
    TPgResult result;
    Exactly([&] {
      result = connection.Query(QStringLiteral("SELECT %1 FROM %2 WHERE ctid >= $1::pg_catalog.tid "
                                               "AND ctid < $2::pg_catalog.tid ORDER BY ctid")
                                    .arg(list, FPhysicalSource),
                                {TPgValue::Text(QStringLiteral("(%1,0)").arg(FNextBlock)),
                                 TPgValue::Text(QStringLiteral("(%1,0)").arg(last))});
    });
    const qint64 spanned = last - FNextBlock;
    FNextBlock = last;
    const int count = result.RowCount();
    // The next range aims at what is still wanted, at this range's density.
    FBlocksPerPage = std::clamp<qint64>(
        count > 0 ? std::max(rows - read - count, rows) * spanned / count + 1 : spanned * 4, 1,
        65536);
    for (int r = 0; r < count; ++r)
      FRowAddresses.push_back(result.Bytes(r, result.FieldCount() - 1));
    AppendRows(result, true);
    read += count;
  }
  if (FEof && !FRows.empty() && FCurrent < FetchedCount() - 1)
    FEof = false;
  return read;
}

QByteArray TPgDataSet::ValueByAddress(qint64 row, int field) {
  const TPgColumn &column = FFields[size_t(field)];
  const QString name = QuoteName(column.Name);
  TPgResult result;
  Guarded([&] {
    result = Browser().QueryBinary(
        QStringLiteral("SELECT %1 FROM %2 WHERE ctid = $1::pg_catalog.tid")
            .arg(IsBytea(column) ? name : name + QStringLiteral("::pg_catalog.text"),
                 FPhysicalSource),
        {TPgValue::Text(QString::fromLatin1(FRowAddresses[size_t(row)]))});
  });
  if (result.RowCount() != 1)
    throw EQuenbyError(
        QStringLiteral("The row is no longer where it was read; it may have been "
                       "changed or deleted by another user. Refresh reads it anew."));
  return result.IsNull(0, 0) ? QByteArray() : result.Bytes(0, 0);
}

void TPgDataSet::FetchAll() {
  while (!FAllFetched)
    FetchMore(std::max<qint64>(DefaultFetchRows, FetchedCount()));
}

qint64 TPgDataSet::RecordCount() {
  CheckActive();
  if (FAllFetched)
    return FetchedCount() - (FState == dsInsert ? 1 : 0);
  if (!FRecordCount) {
    // Only a plain read gets here: counting it again runs nothing but reads.
    try {
      CheckReadable();
      Guarded([&] {
        FRecordCount =
            Browser()
                .FirstValue(QStringLiteral("SELECT pg_catalog.count(*) FROM %1")
                                .arg(FPath == TReadPath::Physical ? FPhysicalSource : *FTable))
                .value_or(QStringLiteral("-1"))
                .toLongLong();
      });
    } catch (const EQuenbyError &) {
      FRecordCount = -1;
    }
  }
  return *FRecordCount < 0 ? -1 : *FRecordCount + FCountAdjust;
}

// --- navigation ------------------------------------------------------------

void TPgDataSet::SetCurrent(qint64 row) {
  if (row == FCurrent)
    return;
  FCurrent = row;
  emit CurrentChanged(row);
}

void TPgDataSet::MoveTo(qint64 row) {
  CheckActive();
  if (row == FCurrent && FState != dsBrowse)
    return;
  // An insert left without a value is dropped, and the rows after it move up.
  if (FState == dsInsert && !Modified() && row > FCurrent)
    --row;
  CheckBrowseMode();
  while (row >= FetchedCount() && !FAllFetched)
    FetchMore();
  FBof = row < 0;
  FEof = row >= FetchedCount();
  if (FRows.empty())
    return;
  SetCurrent(std::clamp<qint64>(row, 0, FetchedCount() - 1));
}

void TPgDataSet::First() {
  MoveTo(0);
  FBof = true;
}

void TPgDataSet::Prior() {
  MoveTo(FCurrent - 1);
}

void TPgDataSet::Next() {
  MoveTo(FCurrent + 1);
}

void TPgDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  FetchAll();
  MoveTo(FetchedCount() - 1);
  FEof = true;
}

// --- values ----------------------------------------------------------------

void TPgDataSet::CheckActive() const {
  if (FState == dsInactive)
    throw EQuenbyError(QStringLiteral("The dataset is not open."));
}

void TPgDataSet::CheckCell(qint64 row, int field) const {
  CheckActive();
  Field(field);
  if (row < 0 || row >= FetchedCount())
    throw EQuenbyError(QStringLiteral("The dataset has no row number %1.").arg(row + 1));
}

const TPgHeldValue *TPgDataSet::EditedCell(qint64 row, int field) const {
  if (row != FCurrent || FState == dsBrowse || !FEdit.Changed[size_t(field)])
    return nullptr;
  return &FEdit.Values[size_t(field)];
}

bool TPgDataSet::IsNull(qint64 row, int field) const {
  CheckCell(row, field);
  if (const TPgHeldValue *edited = EditedCell(row, field))
    return edited->Null;
  return PackedCell(FRows[size_t(row)], FieldCount(), field).Null;
}

bool TPgDataSet::IsComplete(qint64 row, int field) const {
  CheckCell(row, field);
  return EditedCell(row, field) || PackedCell(FRows[size_t(row)], FieldCount(), field).Length < 0;
}

qint64 TPgDataSet::ValueLength(qint64 row, int field) const {
  CheckCell(row, field);
  if (const TPgHeldValue *edited = EditedCell(row, field))
    return edited->Null ? 0 : edited->Data.size();
  const TPgPackedCell cell = PackedCell(FRows[size_t(row)], FieldCount(), field);
  return cell.Null ? 0 : cell.Length >= 0 ? cell.Length : cell.Data.size();
}

QByteArray TPgDataSet::HeldValue(qint64 row, int field) const {
  CheckCell(row, field);
  if (const TPgHeldValue *edited = EditedCell(row, field))
    return edited->Data;
  return PackedCell(FRows[size_t(row)], FieldCount(), field).Data.toByteArray();
}

QByteArray TPgDataSet::Value(qint64 row, int field) {
  if (IsComplete(row, field))
    return HeldValue(row, field);
  CheckReadable();
  if (FPath == TReadPath::Physical)
    return ValueByAddress(row, field);
  return CanModify() ? ValueByKey(row, field) : ValueByPosition(row, field);
}

QByteArray TPgDataSet::ValueByKey(qint64 row, int field) {
  const TPgColumn &column = FFields[size_t(field)];
  const QString name = QuoteName(FColumnNames[size_t(field)]);
  QList<TPgValue> params;
  const QString condition = KeyCondition(row, params);
  TPgResult result;
  Guarded([&] {
    result = Browser().QueryBinary(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(IsBytea(column) ? name : name + QStringLiteral("::pg_catalog.text"), *FTable,
                 condition),
        params);
  });
  if (result.RowCount() != 1)
    throw EQuenbyError(QStringLiteral("The row is no longer in %1; it may have been deleted by "
                                      "another user.")
                           .arg(*FTable));
  QByteArray value = result.IsNull(0, 0) ? QByteArray() : result.Bytes(0, 0);
  FWholeHashes[{row, field}] = QCryptographicHash::hash(value, QCryptographicHash::Md5).toHex();
  return value;
}

QByteArray TPgDataSet::ValueByPosition(qint64 row, int field) {
  if (FStore.isEmpty())
    throw EQuenbyError(QStringLiteral("The row can no longer be read from the statement."));
  const TPgColumn &column = FFields[size_t(field)];
  const QString name = QStringLiteral("c%1").arg(field);
  TPgResult result;
  Guarded([&] {
    result = Browser().QueryBinary(
        QStringLiteral("SELECT %1 FROM pg_temp.%2 WHERE pgq_row = $1")
            .arg(IsBytea(column) ? name : name + QStringLiteral("::pg_catalog.text"),
                 QuoteName(FStore)),
        {TPgValue::Integer(row + 1)});
  });
  if (result.RowCount() != 1)
    throw EQuenbyError(QStringLiteral("The row can no longer be read from the statement."));
  return result.IsNull(0, 0) ? QByteArray() : result.Bytes(0, 0);
}

// --- editing ---------------------------------------------------------------

void TPgDataSet::CheckEditable() const {
  CheckActive();
  if (!CanModify())
    throw EQuenbyError(FReadOnlyReason);
}

void TPgDataSet::CheckCurrent() const {
  if (FCurrent < 0 || FCurrent >= FetchedCount())
    throw EQuenbyError(QStringLiteral("There is no current row."));
}

void TPgDataSet::SetState(TState state) {
  if (state == FState)
    return;
  FState = state;
  emit StateChanged();
}

void TPgDataSet::BeginEdit() {
  FEdit.Values.assign(FFields.size(), TPgHeldValue());
  FEdit.Changed.assign(FFields.size(), false);
}

bool TPgDataSet::Modified() const {
  return FState != dsBrowse && FState != dsInactive &&
         std::find(FEdit.Changed.cbegin(), FEdit.Changed.cend(), true) != FEdit.Changed.cend();
}

void TPgDataSet::CheckBrowseMode() {
  if (FState != dsEdit && FState != dsInsert)
    return;
  if (Modified())
    Post();
  else
    Cancel();
}

void TPgDataSet::Edit() {
  CheckEditable();
  if (FState != dsBrowse)
    return;
  CheckCurrent();
  BeginEdit();
  SetState(dsEdit);
}

void TPgDataSet::InsertAt(qint64 row) {
  FWholeHashes.clear(); // the rows after it move
  emit AboutToInsertRows(row, row);
  FRows.insert(FRows.begin() + row, PackRow(std::vector<TPgHeldValue>(FFields.size())));
  emit RowsInserted();
  BeginEdit();
  FState = dsInsert;
  FCurrent = -2; // so that the new row is always announced as current
  SetCurrent(row);
  emit StateChanged();
}

void TPgDataSet::Insert() {
  CheckEditable();
  CheckBrowseMode();
  InsertAt(std::max<qint64>(FCurrent, 0));
}

void TPgDataSet::Append() {
  CheckEditable();
  CheckBrowseMode();
  FetchAll();
  InsertAt(FetchedCount());
}

void TPgDataSet::Cancel() {
  if (FState == dsInsert) {
    const qint64 row = FCurrent;
    FState = dsBrowse;
    emit AboutToRemoveRows(row, row);
    FRows.erase(FRows.begin() + row);
    FWholeHashes.clear();
    emit RowsRemoved();
    FCurrent = -2;
    SetCurrent(FRows.empty() ? -1 : std::min(row, FetchedCount() - 1));
    emit StateChanged();
  } else if (FState == dsEdit) {
    FState = dsBrowse;
    emit RowChanged(FCurrent);
    emit StateChanged();
  }
  FEdit = {};
}

void TPgDataSet::SetValue(int field, const QByteArray &value) {
  CheckCell(FCurrent, field);
  if (FieldReadOnly(field))
    throw EQuenbyError(
        QStringLiteral("The field \"%1\" cannot be modified: %2")
            .arg(FieldName(field), CanModify()
                                       ? QStringLiteral("it is not a column of %1.").arg(*FTable)
                                       : FReadOnlyReason));
  Edit();
  TPgHeldValue &cell = FEdit.Values[size_t(field)];
  cell.Data = value;
  cell.Null = false;
  FEdit.Changed[size_t(field)] = true;
  emit RowChanged(FCurrent);
}

void TPgDataSet::SetNull(int field) {
  SetValue(field, {});
  FEdit.Values[size_t(field)].Null = true;
  emit RowChanged(FCurrent);
}

// A value as the row holds it, bound so that the server reads it back exactly.
TPgValue TPgDataSet::HeldParam(int field, const TPgPackedCell &cell) const {
  if (cell.Null)
    return TPgValue::Null();
  if (IsBytea(FFields[size_t(field)]))
    return TPgValue::Bytes(cell.Data.toByteArray());
  return TPgValue::Text(QString::fromUtf8(cell.Data));
}

// The key as the row was read: an edit of a key column moves the row by its old key.
QString TPgDataSet::KeyCondition(qint64 row, QList<TPgValue> &params) const {
  QStringList parts;
  for (const int field : FKeyFields) {
    params << HeldParam(field, PackedCell(FRows[size_t(row)], FieldCount(), field));
    parts << QStringLiteral("%1 = $%2")
                 .arg(QuoteName(FColumnNames[size_t(field)]))
                 .arg(params.size());
  }
  return parts.join(QStringLiteral(" AND "));
}

// The key, and each of fields as the row was read: a row changed or deleted
// since by another session matches no more.
QString TPgDataSet::Matching(qint64 row, const std::vector<int> &fields,
                             QList<TPgValue> &params) const {
  QStringList parts{KeyCondition(row, params)};
  for (const int field : fields) {
    if (std::find(FKeyFields.cbegin(), FKeyFields.cend(), field) != FKeyFields.cend())
      continue;
    const TPgColumn &column = FFields[size_t(field)];
    const QString name = QuoteName(FColumnNames[size_t(field)]);
    const QString text = IsBytea(column) ? name : name + QStringLiteral("::pg_catalog.text");
    const TPgPackedCell cell = PackedCell(FRows[size_t(row)], FieldCount(), field);
    if (cell.Null) {
      parts << name + QStringLiteral(" IS NULL");
    } else if (const auto hash = FWholeHashes.find({row, field}); hash != FWholeHashes.end()) {
      params << TPgValue::Text(QString::fromLatin1(hash->second));
      parts << QStringLiteral("pg_catalog.md5(%1) = $%2").arg(text).arg(params.size());
    } else if (cell.Length >= 0) {
      // Only the start of a long value is here: its length and that start.
      params << TPgValue::Integer(cell.Length) << HeldParam(field, cell);
      parts << QStringLiteral("pg_catalog.octet_length(%1) = $%2 AND pg_catalog.substr(%1, 1, %3) "
                              "= $%4")
                   .arg(text)
                   .arg(params.size() - 1)
                   .arg(PrefixChars)
                   .arg(params.size());
    } else {
      params << HeldParam(field, cell);
      parts << QStringLiteral("%1 = $%2")
                   .arg(IsBytea(column) || FEquality[size_t(field)] ? name : text)
                   .arg(params.size());
    }
  }
  return parts.join(QStringLiteral(" AND "));
}

void TPgDataSet::RefuseChanged() const {
  throw EQuenbyError(QStringLiteral("The row was changed or deleted by another user since it was "
                                    "read; nothing was written. Refresh shows the row as it is "
                                    "now."),
                     TErrorKind::StatementRefused);
}

QString TPgDataSet::ReturningList() const {
  return SelectList(
      [this](int i) {
        const QString &name = FColumnNames[size_t(i)];
        return name.isEmpty() ? QString() : QuoteName(name);
      },
      true);
}

TPgValue TPgDataSet::ParamOf(int field) const {
  const TPgHeldValue &cell = FEdit.Values[size_t(field)];
  if (cell.Null)
    return TPgValue::Null();
  if (IsBytea(FFields[size_t(field)]))
    return TPgValue::Bytes(cell.Data);
  return TPgValue::Text(QString::fromUtf8(cell.Data));
}

void TPgDataSet::StoreReturned(const TPgResult &result) {
  // The server's values (defaults, triggers, a new key) replace the row; fields
  // that are no column of the table keep what the row held.
  std::vector<TPgHeldValue> cells(FFields.size());
  int column = 0;
  for (size_t i = 0; i < FFields.size(); ++i) {
    TPgHeldValue &cell = cells[i];
    if (FColumnNames[i].isEmpty()) {
      const TPgPackedCell held = PackedCell(FRows[size_t(FCurrent)], FieldCount(), int(i));
      cell.Null = held.Null;
      cell.Data = held.Data.toByteArray();
      cell.Length = held.Length;
      continue;
    }
    cell.Null = result.IsNull(0, column);
    if (!cell.Null)
      cell.Data = CellBytes(result, 0, column, IsBytea(FFields[i]));
    ++column;
    if (IsLob(FFields[i].FieldType)) {
      if (!cell.Null && result.Int64(0, column) > LongValueThreshold)
        cell.Length = result.Int64(0, column);
      ++column;
    }
  }
  FRows[size_t(FCurrent)] = PackRow(cells);
}

void TPgDataSet::PostUpdate() {
  QStringList sets;
  QList<TPgValue> params;
  std::vector<int> changed;
  for (int i = 0; i < FieldCount(); ++i)
    if (FEdit.Changed[size_t(i)]) {
      changed.push_back(i);
      params << ParamOf(i);
      sets << QStringLiteral("%1 = $%2").arg(QuoteName(FColumnNames[size_t(i)])).arg(params.size());
    }
  const QString condition = Matching(FCurrent, changed, params);
  const TPgResult result =
      FShared.Query(QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                        .arg(*FTable, sets.join(QStringLiteral(", ")), condition, ReturningList()),
                    params);
  if (result.RowCount() != 1)
    RefuseChanged();
  StoreReturned(result);
  for (const int field : changed)
    FWholeHashes.erase({FCurrent, field});
}

void TPgDataSet::PostInsert() {
  QStringList columns, placeholders;
  QList<TPgValue> params;
  for (int i = 0; i < FieldCount(); ++i)
    if (FEdit.Changed[size_t(i)]) {
      params << ParamOf(i);
      columns << QuoteName(FColumnNames[size_t(i)]);
      placeholders << QStringLiteral("$%1").arg(params.size());
    }
  const QString values = columns.isEmpty() ? QStringLiteral("DEFAULT VALUES")
                                           : QStringLiteral("(%1) VALUES (%2)")
                                                 .arg(columns.join(QStringLiteral(", ")),
                                                      placeholders.join(QStringLiteral(", ")));
  StoreReturned(FShared.Query(
      QStringLiteral("INSERT INTO %1 %2 RETURNING %3").arg(*FTable, values, ReturningList()),
      params));
  ++FCountAdjust;
}

void TPgDataSet::Post() {
  CheckActive();
  if (FState == dsBrowse)
    return;
  if (FState == dsEdit && !Modified()) {
    Cancel();
    return;
  }
  // A refusal leaves the state and the pending values as they are.
  if (FState == dsInsert)
    PostInsert();
  else
    PostUpdate();
  FState = dsBrowse;
  FEdit = {};
  emit RowChanged(FCurrent);
  emit StateChanged();
}

void TPgDataSet::Delete() {
  CheckEditable();
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  Cancel();
  CheckCurrent();
  std::vector<int> held;
  for (int i = 0; i < FieldCount(); ++i)
    if (!FColumnNames[size_t(i)].isEmpty())
      held.push_back(i);
  QList<TPgValue> params;
  const QString condition = Matching(FCurrent, held, params);
  if (FShared.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(*FTable, condition), params) == 0)
    RefuseChanged();
  const qint64 row = FCurrent;
  emit AboutToRemoveRows(row, row);
  FRows.erase(FRows.begin() + row);
  FWholeHashes.clear();
  emit RowsRemoved();
  --FCountAdjust;
  if (row >= FetchedCount() && !FAllFetched && FLostReason.isEmpty())
    FetchMore();
  FCurrent = -2;
  SetCurrent(FRows.empty() ? -1 : std::min(row, FetchedCount() - 1));
}
