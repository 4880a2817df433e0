#include "platform/data/PgDataSet.h"

#include "platform/data/PgPackedRow.h"
#include "platform/data/PgReader.h"
#include "platform/data/PgRow.h"
#include "platform/data/PgScript.h"

#include <QAtomicInt>
#include <QHash>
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

// Errors of a statement the cursor cannot hold (INSERT ... RETURNING, SHOW,
// a data-modifying WITH): such a statement is run once and read whole.
bool NotCursorable(const EQuenbyError &error) {
  return error.SqlState() == QLatin1String("42601") || error.SqlState() == QLatin1String("0A000");
}

// Objects that exist only in the shared connection's session (temporary tables
// and functions): the statement then runs there and is read whole.
bool SessionObjectMissing(const EQuenbyError &error) {
  return error.SqlState() == QLatin1String("42P01") || error.SqlState() == QLatin1String("42883");
}

QAtomicInt CursorNumber;

} // namespace

TPgDataSet::TPgDataSet(TPgConnection &connection, QObject *parent)
    : QObject(parent), FShared(connection) {}

TPgDataSet::~TPgDataSet() {
  blockSignals(true);
  Close();
}

TPgConnection &TPgDataSet::Browser() {
  return FOnShared || FFallback ? FShared : *FOwn;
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
    if (!FOnShared) {
      const TPgConnectParams &params = FShared.Params();
      if (!FShared.Connected())
        throw EQuenbyError(QStringLiteral("Not connected to a database."));
      if (!FOwn)
        FOwn = std::make_unique<TPgConnection>();
      const TPgConnectParams &own = FOwn->Params();
      if (!FOwn->Connected() || own.Host != params.Host || own.Port != params.Port ||
          own.Database != params.Database || own.User != params.User ||
          own.Password != params.Password)
        FOwn->Connect(params);
      // Names resolve as they do on the shared connection.
      FOwn->Exec(QStringLiteral("SELECT pg_catalog.set_config('search_path', $1, false)"),
                 {TPgValue::Text(FShared
                                     .FirstValue(QStringLiteral("SELECT pg_catalog.current_setting("
                                                                "'search_path')"))
                                     .value_or(QString()))});
    }
    Describe();
    if (!FFallback)
      OpenCursor();
    if (FFallback) {
      // Read whole on the shared connection, which stays free afterwards.
      AppendRows(FShared.Query(FSql), false);
      FAllFetched = true;
    }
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

void TPgDataSet::Describe() {
  TPgStatementInfo info;
  try {
    Guarded([&] { info = Browser().Describe(FSql); });
  } catch (const EQuenbyError &error) {
    if (FOnShared || !SessionObjectMissing(error))
      throw;
    FFallback = true;
    info = FShared.Describe(FSql);
  }
  FFields.assign(info.Columns.cbegin(), info.Columns.cend());
  FColumnNames.assign(FFields.size(), QString());
  // A statement without a result (an update, a utility statement) runs once.
  if (FFields.empty())
    FFallback = true;
  if (FFallback) {
    FReadOnlyReason = QStringLiteral("The rows of this statement cannot be edited.");
    return;
  }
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
  TPgResult relation, columns, key;
  const QList<TPgValue> oid{TPgValue::Integer(table)};
  Guarded([&] {
    TPgConnection &connection = Browser();
    relation = connection.Query(
        QStringLiteral("SELECT n.nspname, c.relname, c.relkind FROM pg_catalog.pg_class c "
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
  FColumnNames = std::move(fieldColumns);
  FKeyFields = std::move(keyFields);
  FTable = name;
}

QString TPgDataSet::ColumnAliases() const {
  QStringList aliases;
  for (int i = 0; i < FieldCount(); ++i)
    aliases << QStringLiteral("c%1").arg(i);
  return aliases.join(QStringLiteral(", "));
}

// The select list that reads the fields; with prefixed, a long value comes as
// its prefix followed by its length (octet_length reads a stored value's size
// without fetching it, and substr fetches only the slice it returns).
QString TPgDataSet::FieldList(const QString &qualifier, bool prefixed) const {
  QStringList list;
  for (int i = 0; i < FieldCount(); ++i) {
    const QString ref = qualifier.isEmpty() ? QuoteName(FColumnNames[size_t(i)])
                                            : QStringLiteral("%1.c%2").arg(qualifier).arg(i);
    if (!qualifier.isEmpty() || !FColumnNames[size_t(i)].isEmpty()) {
      const TPgColumn &field = FFields[size_t(i)];
      if (prefixed && IsLob(field.FieldType)) {
        const QString value = IsBytea(field) ? ref : ref + QStringLiteral("::pg_catalog.text");
        list << QStringLiteral("CASE WHEN pg_catalog.octet_length(%1) > %2 THEN "
                               "pg_catalog.substr(%1, 1, %3) ELSE %1 END, "
                               "pg_catalog.octet_length(%1)")
                    .arg(value)
                    .arg(LongValueThreshold)
                    .arg(PrefixChars);
      } else {
        list << ref;
      }
    }
  }
  return list.join(QStringLiteral(", "));
}

void TPgDataSet::OpenCursor() {
  FCursor = QStringLiteral("pgq_grid_%1").arg(CursorNumber.fetchAndAddRelaxed(1));
  FPrefixed = std::any_of(FFields.cbegin(), FFields.cend(),
                          [](const TPgColumn &field) { return IsLob(field.FieldType); });
  TPgConnection &connection = Browser();
  if (!FOnShared) {
    // Repeatable read: the count and the reads by position see the cursor's rows.
    connection.Exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
    FTransaction = true;
  }
  const QString select = FPrefixed
                             ? QStringLiteral("SELECT %1 FROM (\n%2\n) AS q(%3)")
                                   .arg(FieldList(QStringLiteral("q"), true), FSql, ColumnAliases())
                             : FSql + QLatin1Char('\n');
  try {
    Guarded([&] {
      connection.Exec(
          QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2").arg(QuoteName(FCursor), select));
    });
  } catch (const EQuenbyError &error) {
    if (!NotCursorable(error))
      throw;
    CloseCursor();
    FFallback = true;
    FReadOnlyReason = QStringLiteral("The rows of this statement cannot be edited.");
    FTable.reset();
    FKeyFields.clear();
  }
}

void TPgDataSet::CloseCursor() {
  // Never throws: it runs while closing and on the way out of a failure.
  try {
    if (FTransaction && FOwn && FOwn->Connected())
      FOwn->Exec(FOwn->InFailedTransaction() ? QStringLiteral("ROLLBACK")
                                             : QStringLiteral("COMMIT"));
    else if (FOnShared && !FCursor.isEmpty() && FShared.InTransaction() &&
             !FShared.InFailedTransaction())
      // The user's transaction may have ended and another begun meanwhile: a
      // cursor that is gone must not abort the new one.
      Guarded([&] {
        FShared.Exec(QStringLiteral("CLOSE %1").arg(QuoteName(FCursor)));
        if (FPositionAt >= 0)
          FShared.Exec(QStringLiteral("CLOSE %1").arg(QuoteName(FPositionCursor)));
      });
  } catch (const EQuenbyError &) {
    // The transaction that held the cursor has ended already: nothing is left open.
  }
  FTransaction = false;
  FCursor.clear();
  FPositionAt = -1;
}

void TPgDataSet::Clear() {
  CloseCursor();
  FState = dsInactive;
  FOnShared = FFallback = FAllFetched = FPrefixed = FHeldPrefixes = false;
  FFields.clear();
  FColumnNames.clear();
  FTable.reset();
  FKeyFields.clear();
  FReadOnlyReason.clear();
  FRows.clear();
  FRows.shrink_to_fit();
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
  // A failure inside a transaction would end the cursor's (or the user's) transaction.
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
  for (int r = 0; r < count; ++r) {
    const std::vector<TPgHeldValue> cells = ReadCells(result, r, prefixed);
    FHeldPrefixes =
        FHeldPrefixes || std::any_of(cells.cbegin(), cells.cend(),
                                     [](const TPgHeldValue &cell) { return cell.Length >= 0; });
    rows.push_back(PackRow(cells));
  }
  const qint64 first = FetchedCount();
  if (!FResetting)
    emit AboutToInsertRows(first, first + count - 1);
  FRows.insert(FRows.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  if (!FResetting)
    emit RowsInserted();
}

qint64 TPgDataSet::FetchMore(qint64 rows) {
  CheckActive();
  if (FAllFetched || rows <= 0)
    return 0;
  TPgResult result;
  Guarded([&] {
    result = Browser().Query(
        QStringLiteral("FETCH FORWARD %1 FROM %2").arg(rows).arg(QuoteName(FCursor)));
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
    AppendRows(result, FPrefixed);
    emit AboutToInsertRows(FetchedCount(), FetchedCount());
    FRows.push_back(std::move(pending));
    FCurrent = FetchedCount() - 1;
    emit RowsInserted();
    emit CurrentChanged(FCurrent);
  } else {
    AppendRows(result, FPrefixed);
  }
  if (FEof && !FRows.empty() && FCurrent < FetchedCount() - 1)
    FEof = false;
  // With every row read, the cursor's transaction and the lock that reading
  // holds end at once, unless a long value of a result without a key can still
  // be read only by its position.
  if (FAllFetched && (CanModify() || !FHeldPrefixes))
    CloseCursor();
  return result.RowCount();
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
    try {
      Guarded([&] {
        FRecordCount =
            Browser()
                .FirstValue(
                    QStringLiteral("SELECT pg_catalog.count(*) FROM (\n%1\n) AS q").arg(FSql))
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
  return CanModify() ? ValueByKey(row, field) : ValueByPosition(row, field);
}

QByteArray TPgDataSet::ValueByKey(qint64 row, int field) {
  TPgReader reader(FShared,
                   QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                       .arg(QuoteName(FColumnNames[size_t(field)]), *FTable, KeyCondition(1)),
                   KeyValues(row));
  if (!reader.Next())
    throw EQuenbyError(QStringLiteral("The row is no longer in %1; it may have been deleted by "
                                      "another user.")
                           .arg(*FTable));
  QByteArray value = reader.AsBytes(0);
  reader.Close();
  return value;
}

QByteArray TPgDataSet::ValueByPosition(qint64 row, int field) {
  // A second cursor in the cursor's transaction, reading the statement's rows
  // whole; it moves forward only, so reading an earlier row starts it again.
  TPgResult result;
  Guarded([&] {
    TPgConnection &connection = Browser();
    if (FPositionAt > row) {
      connection.Exec(QStringLiteral("CLOSE %1").arg(QuoteName(FPositionCursor)));
      FPositionAt = -1;
    }
    if (FPositionAt < 0) {
      FPositionCursor = FCursor + QStringLiteral("_whole");
      connection.Exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2\n")
                          .arg(QuoteName(FPositionCursor), FSql));
      FPositionAt = 0;
    }
    if (row > FPositionAt)
      connection.Exec(QStringLiteral("MOVE FORWARD %1 IN %2")
                          .arg(row - FPositionAt)
                          .arg(QuoteName(FPositionCursor)));
    result = connection.Query(QStringLiteral("FETCH NEXT FROM %1").arg(QuoteName(FPositionCursor)));
    FPositionAt = row + 1;
  });
  if (result.RowCount() != 1 || result.FieldCount() != FieldCount())
    throw EQuenbyError(QStringLiteral("The row can no longer be read from the statement."));
  return result.IsNull(0, field) ? QByteArray()
                                 : CellBytes(result, 0, field, IsBytea(FFields[size_t(field)]));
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

QString TPgDataSet::KeyCondition(int firstParam) const {
  QStringList parts;
  for (size_t i = 0; i < FKeyFields.size(); ++i)
    parts << QStringLiteral("%1 = $%2")
                 .arg(QuoteName(FColumnNames[size_t(FKeyFields[i])]))
                 .arg(firstParam + int(i));
  return parts.join(QStringLiteral(" AND "));
}

QList<TPgValue> TPgDataSet::KeyValues(qint64 row) const {
  // The key as the row was read: an edit of a key column moves the row by its old key.
  QList<TPgValue> values;
  for (const int field : FKeyFields) {
    const TPgPackedCell cell = PackedCell(FRows[size_t(row)], FieldCount(), field);
    if (cell.Null)
      values << TPgValue::Null();
    else if (IsBytea(FFields[size_t(field)]))
      values << TPgValue::Bytes(cell.Data.toByteArray());
    else
      values << TPgValue::Text(QString::fromUtf8(cell.Data));
  }
  return values;
}

QString TPgDataSet::ReturningList() const {
  return FieldList(QString(), true);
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
  for (int i = 0; i < FieldCount(); ++i)
    if (FEdit.Changed[size_t(i)]) {
      params << ParamOf(i);
      sets << QStringLiteral("%1 = $%2").arg(QuoteName(FColumnNames[size_t(i)])).arg(params.size());
    }
  const QString condition = KeyCondition(int(params.size()) + 1);
  params << KeyValues(FCurrent);
  const TPgResult result =
      FShared.Query(QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                        .arg(*FTable, sets.join(QStringLiteral(", ")), condition, ReturningList()),
                    params);
  if (result.RowCount() != 1)
    throw EQuenbyError(QStringLiteral("The row is no longer in %1; it may have been changed or "
                                      "deleted by another user.")
                           .arg(*FTable));
  StoreReturned(result);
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
  const qint64 deleted = FShared.Exec(
      QStringLiteral("DELETE FROM %1 WHERE %2").arg(*FTable, KeyCondition(1)), KeyValues(FCurrent));
  if (deleted == 0)
    throw EQuenbyError(QStringLiteral("The row is no longer in %1; it may have been deleted by "
                                      "another user.")
                           .arg(*FTable));
  const qint64 row = FCurrent;
  emit AboutToRemoveRows(row, row);
  FRows.erase(FRows.begin() + row);
  emit RowsRemoved();
  --FCountAdjust;
  if (row >= FetchedCount() && !FAllFetched)
    FetchMore();
  FCurrent = -2;
  SetCurrent(FRows.empty() ? -1 : std::min(row, FetchedCount() - 1));
}
