#pragma once
// The SQL dialect of one database type: identifier and string quoting,
// qualified table names, the insert-or-update statement, date expressions,
// row limits and the names of the large-object types. Stateless; one subclass
// per database type, chosen by type name (see DBHelperFactory.h).

#include "db/NameValueList.h"

#include <QString>
#include <QStringList>

class TDBConnection;

class TDBHelper {
public:
  TDBHelper() = default;
  virtual ~TDBHelper() = default;
  TDBHelper(const TDBHelper &) = delete;
  TDBHelper &operator=(const TDBHelper &) = delete;

  // The class name, for messages.
  virtual QString ClassName() const { return QStringLiteral("TDBHelper"); }

  virtual QString QuoteIdentifier(const QString &name) const { return name; }
  // Schema and table trimmed and quoted; the schema is left out when blank.
  virtual QString GetQualifiedTableName(const QString &schema, const QString &table) const;
  // Escapes the text for use between single quotes; adds no quotes itself.
  virtual QString QuoteString(const QString &text) const;
  virtual bool DialectFlagA() const { return true; }
  virtual int DialectValue() const { return 1000; }
  // One statement that updates the row whose KeyField matches or inserts it.
  // Fields are column names; Params, in the same order, the texts that stand
  // for their values (":name").
  virtual QString BuildUpsertSql(const QString &schema, const QString &table,
                                 const QString &keyField, const QStringList &fields,
                                 const QStringList &params) const;
  virtual QString GetDateParamExpr(const QString &paramName, const QString &sqlType) const;
  virtual QString GetDateTimeParamExpr(const QString &paramName, const QString &sqlType) const;
  virtual QString GetCurrentDateFunction() const { return QString(); }
  virtual bool HasStringToDateFunction() const = 0;
  // fieldType is the dataset field-type ordinal (9 date, 10 time, 11 date-time, 36 time stamp).
  virtual QString GetStringToDateFunction(int fieldType) const;
  virtual QString GetServerTimeSql() const { return QString(); }
  virtual QString LimitRows(const QString &sql, int /*count*/) const { return sql; }
  virtual QString FormatDateColumn(const QString &column, const QString &format) const;
  virtual QString FormatNumberColumn(const QString &column, const QString &format) const;
  virtual QString GetBlobTypeNames() const { return QStringLiteral("BLOB"); }
  virtual QString GetClobTypeNames() const { return QStringLiteral("CLOB"); }
  virtual QString GetLongTextType() const { return GetClobTypeNames(); }
  virtual bool DialectFlagB() const { return false; }
  // Whether sql may stand inside another statement as a derived table.
  virtual bool CanWrapQuery(TDBConnection *connection, const QString &sql) const;
  virtual bool DialectFlagC() const { return false; }
  virtual bool DialectFlagD() const { return false; }
  virtual bool DialectFlagE() const { return false; }
  // Rewrites column type texts (column name = type) that the database cannot take.
  virtual void AdjustColumnType(TNameValueList &types) const;

protected:
  // Puts name between open and close, doubling every close inside it, every
  // time: no name can leave its quotes, and a name that merely looks quoted
  // names the object holding those quote characters, never another one.
  static QString QuoteBetween(const QString &name, QChar open, QChar close);

  // The lists the upsert statements are made of.
  struct TUpsertParts {
    QString Columns;        // Q(field),...
    QString Values;         // param,...
    QString Assignments;    // Q(field)=param,... without the key field
    QString AllAssignments; // Q(field)=param,... every field
    QString KeyCondition;   // Q(key)=param of the key (when asked for)
  };
  TUpsertParts MakeUpsertParts(const QString &keyField, const QStringList &fields,
                               const QStringList &params, bool needKey) const;
  // The upsert of PostgreSQL and Redshift: an updating CTE and a guarded insert.
  QString BuildCteUpsert(const QString &schema, const QString &table, const QString &keyField,
                         const QStringList &fields, const QStringList &params) const;
  // "select top N" after the statement's first "select" (Access, SQL Server).
  static QString LimitRowsWithTop(const QString &sql, int count);
};
