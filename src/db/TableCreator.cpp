/*
 * Turns a table description into a create-table script and runs it. AfterConstruction must run
 * first, to set the dialect helper, the character lists and the default type; BuildStatements then
 * needs a table description. BuildStatements marks key columns not null, writes the create
 * statement with de-duplicated column names and a primary key constraint, and then one
 * create-index statement for each index that covers no key column. GetScriptText joins these with
 * semicolons. ExecuteSql runs the script through the SQL executor, wrapped in its own begin and
 * commit when the dialect supports transactional DDL and no statement needs its own transactions.
 * The name cleaning and checking methods keep user text within the dialect's byte limits.
 */
#include "db/TableCreator.h"

#include "app/CommonUtils.h"
#include "app/DBImportSettings.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/data/PgScript.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString RemoveAll(QString text, const QStringList &entries) {
  for (const QString &entry : entries)
    text.remove(entry);
  return text;
}

QString ReplaceAll(QString text, const QStringList &entries, const QString &by) {
  for (const QString &entry : entries)
    text.replace(entry, by);
  return text;
}

// The dotted-name step of field names: "users.user" keeps "user", and
// "db-users.users_id" drops the repeated part after the "-" ("db.users_id").
QString SimplifyDottedName(const QString &text) {
  const QStringList pieces = SplitText(text, QLatin1Char('.'));
  QString result = text;
  // Each adjacent pair of pieces is tested, but the edits apply to the text as already changed by
  // earlier pairs.
  for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
    const QString &piece = pieces.at(i);
    const QString &next = pieces.at(i + 1);
    if (piece == next + QLatin1Char('s')) {
      result = TextAfter(result, piece + QLatin1Char('.'));
    } else if (piece.contains(QLatin1Char('-')) &&
               next.startsWith(TextAfter(piece, QStringLiteral("-")))) {
      // The dashed piece is replaced by its part before the "-", and the text around it stays.
      result = TextBefore(result, piece) + TextBefore(piece, QStringLiteral("-")) +
               TextAfter(result, piece);
    }
  }
  return result;
}

// name + "_" + number, the name cut so that the whole fits in maxLength bytes.
QString Numbered(const QString &name, qint64 number, int maxLength) {
  // For example, "customers" with 12 and a limit of 10 bytes gives the 3-byte suffix "_12" and
  // cuts the name to 7 bytes: "custome_12".
  const QString suffix = QLatin1Char('_') + QString::number(number);
  return CutUtf8(name, maxLength - Utf8Length(suffix)) + suffix;
}

bool ContainsText(const QStringList &list, const QString &text) {
  // Case-insensitive, so "ID" and "id" count as the same name.
  return list.contains(text, Qt::CaseInsensitive);
}

// Statements the server refuses inside a transaction block, and those with
// which a script manages its own transactions.
bool NeedsOwnTransactions(const QString &statement) {
  static const QRegularExpression leadingComments(
      QStringLiteral("\\A(?:\\s+|--[^\\n]*(?:\\n|\\z)|/\\*.*?\\*/)*"),
      QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression refused(
      QStringLiteral("\\A(?:begin|start|commit|end|rollback|abort|savepoint|release|prepare\\s+"
                     "transaction|vacuum|call|reindex|alter\\s+system|(?:create|drop|alter)\\s+"
                     "(?:database|tablespace|subscription)|(?:create\\s+(?:unique\\s+)?|drop\\s+)"
                     "index\\s+concurrently)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  // For example, "-- note\nVACUUM t" is tested as "VACUUM t" and matches.
  const QString text = statement.mid(leadingComments.match(statement).capturedLength());
  // The closing \b keeps words that merely begin with a keyword, such as "beginning", from
  // matching.
  return refused.match(text).hasMatch();
}

} // namespace

// Seeded once per creator; the numbers feed the suffixes of clashing index names.
TTableCreator::TTableCreator() : FRandom(QRandomGenerator::global()->generate()) {}

void TTableCreator::AfterConstruction() {
  FillDataTypes();
  FillNoLengthTypes();
  FQuoteChars = {QStringLiteral("\""), QStringLiteral("["), QStringLiteral("]")};
  FInvalidChars = {QStringLiteral("("), QStringLiteral(")"), QStringLiteral("'"),
                   QStringLiteral("#"), QStringLiteral("$")};
  FSeparatorChars = {QStringLiteral(" "), QStringLiteral("\t"),    QStringLiteral("|"),
                     QStringLiteral("/"), QStringLiteral("."),     QStringLiteral(","),
                     QStringLiteral(";"), QStringLiteral(":"),     QStringLiteral("-"),
                     QStringLiteral("+"), QStringLiteral("<br/>"), QStringLiteral("<br>")};
  // The full-width opening and closing parentheses.
  FWideChars = {QString(QChar(0xFF08)), QString(QChar(0xFF09))};
  FDBHelper = CreateDBHelper();
  // Taken before the setting below replaces the default, so the list holds the class's own default
  // type and the dialect's long-text type, both in lower case.
  FFieldTypeModes = {FDefaultFieldType.toLower(), FDBHelper->GetLongTextType().toLower()};
  if (!TDBImportSettings::DefaultFieldType.isEmpty())
    FDefaultFieldType = TDBImportSettings::DefaultFieldType;
}

QString TTableCreator::GetQualifiedTableName() const {
  return FDBHelper->GetQualifiedTableName(FTableInfo->Schema, FTableInfo->TableName);
}

QString TTableCreator::ApplyAutoIncrement(const QString &columnText) const {
  return columnText + GetAutoIncrementClause();
}

// ---- Names -----------------------------------------------------------------

QString TTableCreator::CleanName(const QString &name, int maxLength, bool dottedStep) const {
  // The steps run in this order: trim control characters, drop quote and invalid characters, apply
  // the dotted step, turn separators and wide characters into "_", cut to the byte limit, and
  // adjust case. The dotted step must come before the separators are replaced, since "." is itself
  // a separator. Example: "Order (No.)" becomes "Order No." and then "Order_No_" before the case
  // is adjusted.
  QString text = TrimControls(name);
  text = RemoveAll(RemoveAll(text, FQuoteChars), FInvalidChars);
  if (dottedStep)
    text = SimplifyDottedName(text);
  text = ReplaceAll(text, FSeparatorChars, QStringLiteral("_"));
  text = ReplaceAll(text, FWideChars, QStringLiteral("_"));
  return AdjustNameCase(CutUtf8(text, maxLength));
}

QString TTableCreator::MakeValidTableName(const QString &name) const {
  return CleanName(name, GetMaxTableNameLength(), false);
}

QString TTableCreator::MakeValidFieldName(const QString &name) const {
  return CleanName(name, GetMaxFieldNameLength(), true);
}

QString TTableCreator::CheckName(const QString &name, const QString &kind, int maxLength) const {
  // The limit counts UTF-8 bytes, so a name of few non-ASCII characters can still be too long.
  if (Utf8Length(name) > maxLength)
    return QStringLiteral("%1 Name length can not > %2.").arg(kind).arg(maxLength);
  // The double quote is refused as well: no name may carry the quote character
  // of the identifiers it is written into.
  QStringList refused = {QStringLiteral("\"")};
  refused += FInvalidChars;
  refused += FSeparatorChars;
  QString found;
  // Every refused character present is listed, each followed by a space, so the message names them
  // all at once.
  for (const QString &entry : refused) {
    if (name.contains(entry))
      found += entry + QLatin1Char(' ');
  }
  if (found.isEmpty())
    return QString();
  return QStringLiteral("%1 Name can not contain char \" %2 \".").arg(kind, found);
}

QString TTableCreator::CheckTableName(const QString &name) const {
  return CheckName(name, QStringLiteral("Table"), GetMaxTableNameLength());
}

QString TTableCreator::CheckFieldName(const QString &name) const {
  return CheckName(name, QStringLiteral("Field"), GetMaxFieldNameLength());
}

QString TTableCreator::CheckIndexName(const QString &name) const {
  // Index names share the field-name length limit.
  return CheckName(name, QStringLiteral("Index"), GetMaxFieldNameLength());
}

QString TTableCreator::ObjectNameSql(const QString &name) const {
  static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]*\\z"));
  // Plain names stay bare: "pk_orders" is written as is, while "1st" (leading digit) or a
  // non-ASCII name is quoted.
  return plain.match(name).hasMatch() ? name : FDBHelper->QuoteIdentifier(name);
}

// ---- Building --------------------------------------------------------------

void TTableCreator::BuildStatements() {
  if (!FTableInfo)
    throw EQuenbyError(QStringLiteral("The table creator has no table description."));
  // Must run before BuildCreateTable, which reads NotNulls for each column.
  MarkKeyColumnsNotNull();
  BuildCreateTable();
  BuildIndexes();
}

// Key columns and the column of a single-column unique index cannot be null.
// The marks the description already carries (the user's own) stay.
void TTableCreator::MarkKeyColumnsNotNull() {
  TTableInfo &info = *FTableInfo;
  for (int i = 0; i < info.PrimaryKeys.Count(); ++i) {
    // Only columns whose key value reads as true are marked.
    if (TNameValueList::TextToBool(info.PrimaryKeys.ValueFromIndex(i), false))
      info.NotNulls.SetBool(info.PrimaryKeys.Name(i), true);
  }
  for (int i = 0; i < info.IndexColumns.Count(); ++i) {
    const QString &columns = info.IndexColumns.ValueFromIndex(i);
    // With no comma the value is a single column name, and it is used directly as the NotNulls
    // key.
    if (info.IndexKinds.Value(info.IndexColumns.Name(i)) == QLatin1String("UNIQUE") &&
        !columns.contains(QLatin1Char(',')))
      info.NotNulls.SetBool(columns, true);
  }
}

void TTableCreator::BuildCreateTable() {
  const TTableInfo &info = *FTableInfo;
  const int maxLength = GetMaxFieldNameLength();
  FFieldNames.clear();
  for (const QString &column : info.Columns) {
    // Cut to the limit, then de-duplicated without regard to case. For example, "Id", "ID", "id"
    // become "Id", "ID_2", "id_3", because "id_2" clashes with "ID_2".
    QString name = CutUtf8(column, maxLength);
    if (ContainsText(FFieldNames, name)) {
      qint64 n = 2;
      while (ContainsText(FFieldNames, Numbered(name, n, maxLength)))
        ++n;
      name = Numbered(name, n, maxLength);
    }
    FFieldNames.append(name);
  }

  FCreateTableSql =
      QStringLiteral("create table ") + GetQualifiedTableName() + QStringLiteral(" (") + CrLf;
  QString keyColumns;
  bool typeDeclaresKey = false;
  for (qsizetype i = 0; i < info.Columns.size(); ++i) {
    const QString &column = info.Columns.at(i);
    FFieldInfo.Name = FFieldNames.at(i);
    // Types, flags and defaults are looked up by the original column name, while the statement
    // uses the de-duplicated name.
    FFieldInfo.DataType = info.ColumnTypes.Value(column);
    if (FFieldInfo.DataType.isEmpty())
      FFieldInfo.DataType = FDefaultFieldType;
    FFieldInfo.NotNull = info.NotNulls.Bool(column);
    FFieldInfo.PrimaryKey = info.PrimaryKeys.Bool(column);
    FFieldInfo.AutoIncrement = info.AutoIncrements.Bool(column);
    FFieldInfo.DefaultValue = TrimControls(info.DefaultValues.Value(column));
    // Only a type can declare the key itself; a name or a default that merely
    // holds the words must not cost the table its key.
    typeDeclaresKey =
        typeDeclaresKey || MapColumnType(FFieldInfo.DataType)
                               .contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive);
    FCreateTableSql += ColumnText();
    if (FFieldInfo.PrimaryKey)
      keyColumns += FDBHelper->QuoteIdentifier(FFieldInfo.Name) + QLatin1Char(',');
  }

  // When a constraint follows, the last column keeps its comma. Otherwise the text is trimmed and
  // that trailing comma is removed, so the list closes cleanly.
  if (!keyColumns.isEmpty() && !typeDeclaresKey) {
    // For example, table "my-table x" gives the constraint "pk_my_tablex".
    QString constraint = QStringLiteral("pk_") + info.TableName;
    constraint.remove(QLatin1Char(' '));
    constraint.replace(QLatin1Char('-'), QLatin1Char('_'));
    constraint = CutUtf8(constraint, GetMaxFieldNameLength());
    FCreateTableSql += QStringLiteral("CONSTRAINT ") + ObjectNameSql(constraint) +
                       QStringLiteral(" PRIMARY KEY(") +
                       RemoveTrailingChar(keyColumns, QLatin1Char(',')) + QLatin1Char(')');
  } else {
    FCreateTableSql = RemoveTrailingChar(TrimControls(FCreateTableSql), QLatin1Char(','));
  }
  FCreateTableSql += CrLf + QLatin1Char(')') + GetTableOptions();
}

QString TTableCreator::ColumnText() {
  // Reads the FFieldInfo that BuildCreateTable has just filled. The auto-increment clause is added
  // after the default and not-null parts.
  QString text = FDBHelper->QuoteIdentifier(FFieldInfo.Name) + QLatin1Char(' ') +
                 MapColumnType(FFieldInfo.DataType);
  if (!FFieldInfo.DefaultValue.isEmpty())
    text += GetDefaultClause();
  if (FFieldInfo.NotNull)
    text += QStringLiteral(" not null ");
  if (FFieldInfo.AutoIncrement)
    text = ApplyAutoIncrement(text);
  return text + QLatin1Char(',') + CrLf;
}

void TTableCreator::BuildIndexes() {
  const TTableInfo &info = *FTableInfo;
  FIndexSqlList.clear();
  QStringList used;
  for (int i = 0; i < info.IndexColumns.Count(); ++i) {
    const QString &indexName = info.IndexColumns.Name(i);
    const QStringList pieces = SplitText(info.IndexColumns.ValueFromIndex(i), QLatin1Char(','));
    // The key's own index already covers a key column.
    const bool coversKey = std::any_of(pieces.begin(), pieces.end(), [&](const QString &piece) {
      return info.PrimaryKeys.Bool(piece);
    });
    if (coversKey)
      continue;

    QString name = indexName;
    // For example, index "ix_date" on table "orders" becomes "ix_date_orders" when index names are
    // not per table. A name already ending in the table name is left alone.
    if (!IndexNamesPerTable() && !name.endsWith(info.TableName, Qt::CaseInsensitive))
      name += QLatin1Char('_') + info.TableName;
    name.remove(QLatin1Char(' '));
    name = CutUtf8(name, GetMaxFieldNameLength());
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    // Uniqueness is checked only among this table's index names, case-insensitively.
    name = UniqueIndexName(name, used);
    used.append(name);

    QStringList columns;
    for (const QString &piece : pieces)
      columns.append(FDBHelper->QuoteIdentifier(piece));
    // Only the exact kind text "UNIQUE" makes a unique index.
    const bool unique = info.IndexKinds.Value(indexName) == QLatin1String("UNIQUE");
    FIndexSqlList.append(QStringLiteral("create ") +
                         (unique ? QStringLiteral("unique ") : QString()) +
                         QStringLiteral("index ") + ObjectNameSql(name) + QStringLiteral(" on ") +
                         GetQualifiedTableName() + QStringLiteral(" (") +
                         columns.join(QLatin1Char(',')) + QLatin1Char(')'));
  }
}

// A clashing name loses its last three bytes for "_" and a number from 0 to
// 99, cut further when needed so that it stays within the limit. Short names
// keep all their bytes. After many clashes the numbers go on from 100.
QString TTableCreator::UniqueIndexName(const QString &name, const QStringList &used) {
  if (!ContainsText(used, name))
    return name;
  const int maxLength = GetMaxFieldNameLength();
  // For example, a clashing "ix_date_orders" becomes the base "ix_date_ord", which then gets a
  // suffix such as "_42".
  const QString base = Utf8Length(name) > 3 ? DropUtf8(name, 3) : name;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const QString candidate = Numbered(base, FRandom.bounded(100), maxLength);
    if (!ContainsText(used, candidate))
      return candidate;
  }
  // Terminates, because the used list is finite and each number gives a new candidate.
  for (qint64 n = 100;; ++n) {
    const QString candidate = Numbered(base, n, maxLength);
    if (!ContainsText(used, candidate))
      return candidate;
  }
}

QString TTableCreator::GetScriptText() const {
  QString script = FCreateTableSql;
  // A semicolon is added only when missing. Each index statement then gets its own, giving "create
  // ...;\r\ncreate index ...;\r\ncreate index ...;".
  if (!script.endsWith(QLatin1Char(';')))
    script += QLatin1Char(';');
  if (!FIndexSqlList.isEmpty())
    script += CrLf + FIndexSqlList.join(QStringLiteral(";") + CrLf) + QLatin1Char(';');
  return script;
}

bool TTableCreator::ExecuteSql(const QString &script) {
  if (!FSqlExecutor)
    throw EQuenbyError(QStringLiteral("The table creator has no SQL executor."));
  BeforeExecuteSql();
  // The split serves only to inspect the statements; the script is still sent whole.
  const QStringList statements = TPgScript::Split(script);
  const bool result =
      SupportsTransactionalDDL() &&
              std::none_of(statements.begin(), statements.end(), NeedsOwnTransactions)
          ? RunInTransaction(script)
          : FSqlExecutor->Execute(script);
  // An exception from the executor skips this hook.
  AfterExecuteSql();
  return result;
}

// The script is sent on its own, between its own BEGIN and COMMIT, so that
// nothing in it (an unclosed comment, say) can swallow the COMMIT.
bool TTableCreator::RunInTransaction(const QString &script) {
  // Sent as a separate call, so the script's own text cannot affect it.
  FSqlExecutor->Execute(QStringLiteral("begin"));
  bool done = false;
  try {
    done = FSqlExecutor->Execute(script);
  } catch (...) {
    RollBackQuietly();
    throw;
  }
  if (!done) {
    RollBackQuietly();
    return false;
  }
  // The commit's own result becomes the method's result.
  return FSqlExecutor->Execute(QStringLiteral("commit"));
}

// The failure being reported is the script's own; a failing rollback (the
// executor may have ended the transaction already) would only hide it.
void TTableCreator::RollBackQuietly() noexcept {
  try {
    // Any error here is swallowed, so the caller sees the script's failure instead.
    FSqlExecutor->Execute(QStringLiteral("rollback"));
  } catch (...) {
  }
}
