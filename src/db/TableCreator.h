#pragma once
// Turns a table description into the SQL that creates the table (one CREATE
// TABLE with its primary key, then one CREATE INDEX per index), joins them into
// a script and runs it through the SQL executor. It also holds what the
// create-table dialog offers and checks: column types, the name cleaning rules
// and the name checks. The database-independent part; a subclass per database
// type supplies the dialect.

#include "db/DBHelper.h"
#include "db/FieldInfo.h"
#include "db/SqlExecutor.h"
#include "db/TableInfo.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <memory>

class TTableCreator {
public:
  virtual ~TTableCreator() = default;
  TTableCreator(const TTableCreator &) = delete;
  TTableCreator &operator=(const TTableCreator &) = delete;

  // The description for the next build; borrowed, and changed by the build
  // (key and unique-index columns are marked not null).
  void SetTableInfo(TTableInfo *info) { FTableInfo = info; }
  // The executor that runs the scripts (borrowed).
  void SetSqlExecutor(TSqlExecutor *executor) { FSqlExecutor = executor; }

  void BuildStatements();
  // The whole script of the last build, CR LF between lines.
  QString GetScriptText() const;
  // Runs the script (the built one, or one the user edited from it). A failing
  // statement raises with the database's message. Where the database allows
  // it the whole script is one transaction, so a failure leaves nothing behind
  // (no half-made table that would make the next try fail); otherwise the
  // statements before the failing one stay done.
  bool ExecuteSql(const QString &script);

  // Usable names made from any text.
  QString MakeValidTableName(const QString &name) const;
  QString MakeValidFieldName(const QString &name) const;
  // An error message, or the empty text when the name passes.
  QString CheckTableName(const QString &name) const;
  QString CheckFieldName(const QString &name) const;
  QString CheckIndexName(const QString &name) const;

  // Results of the last build.
  const QString &CreateTableSql() const { return FCreateTableSql; }
  const QStringList &IndexSqlList() const { return FIndexSqlList; }
  const QStringList &FieldNames() const { return FFieldNames; }

  // What the dialog offers; fixed after construction.
  const QStringList &DataTypes() const { return FDataTypes; }
  const QStringList &FieldTypeModes() const { return FFieldTypeModes; }
  const QStringList &NoLengthTypes() const { return FNoLengthTypes; }
  const QString &DefaultFieldType() const { return FDefaultFieldType; }
  const TDBHelper &DBHelper() const { return *FDBHelper; }

  // The suffixes of clashing index names come from this generator; tests seed it.
  void SetRandomSeed(quint32 seed) { FRandom.seed(seed); }

  virtual void BeforeExecuteSql() {}
  virtual void AfterExecuteSql() {}
  virtual QString GetQualifiedTableName() const;
  virtual QString MapColumnType(const QString &type) const { return type; }
  virtual QString GetDefaultClause() const = 0;
  virtual QString GetAutoIncrementClause() const = 0;
  virtual QString ApplyAutoIncrement(const QString &columnText) const;
  // Written after the closing parenthesis of CREATE TABLE.
  virtual QString GetTableOptions() const { return QString(); }
  // False when index names must be unique in the schema: the table name is added.
  virtual bool IndexNamesPerTable() const { return true; }
  // Limits in bytes of UTF-8; the field limit also holds for index and key names.
  virtual int GetMaxTableNameLength() const { return 255; }
  virtual int GetMaxFieldNameLength() const { return 255; }
  virtual QString AdjustNameCase(const QString &name) const { return name; }
  virtual bool SupportsAutoIncrement() const { return false; }
  virtual bool SupportsDefaultValue() const { return true; }
  virtual bool SupportsNotNull() const { return true; }
  virtual bool SupportsIndexes() const { return true; }
  // True when CREATE TABLE and CREATE INDEX can be rolled back.
  virtual bool SupportsTransactionalDDL() const { return false; }

protected:
  TTableCreator();
  // The construction steps that call the subclass's operations; the most
  // derived class's constructor ends with it.
  void AfterConstruction();

  virtual std::unique_ptr<TDBHelper> CreateDBHelper() const = 0;
  // Fill FDataTypes and set FDefaultFieldType / fill FNoLengthTypes.
  virtual void FillDataTypes() = 0;
  virtual void FillNoLengthTypes() = 0;

  // The column being written.
  const TFieldInfo &FieldInfo() const { return FFieldInfo; }
  const TTableInfo &TableInfo() const { return *FTableInfo; }

  QStringList FDataTypes;
  QStringList FNoLengthTypes;
  QString FDefaultFieldType;

private:
  QString CleanName(const QString &name, int maxLength, bool dottedStep) const;
  QString CheckName(const QString &name, const QString &kind, int maxLength) const;
  void MarkKeyColumnsNotNull();
  void BuildCreateTable();
  QString ColumnText();
  void BuildIndexes();
  QString UniqueIndexName(const QString &name, const QStringList &used);
  bool RunInTransaction(const QString &script);
  void RollBackQuietly() noexcept;
  // An index or constraint name as written: plain names as they are (the
  // server folds them to lower case), any other name quoted.
  QString ObjectNameSql(const QString &name) const;

  QString FCreateTableSql;
  QStringList FIndexSqlList;
  QStringList FQuoteChars;
  QStringList FInvalidChars;
  QStringList FSeparatorChars;
  QStringList FWideChars;
  TTableInfo *FTableInfo = nullptr;
  TFieldInfo FFieldInfo;
  TSqlExecutor *FSqlExecutor = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;
  QStringList FFieldNames;
  QStringList FFieldTypeModes;
  QRandomGenerator FRandom;
};
