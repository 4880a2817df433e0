// The ten SQL dialects, operation by operation, as tables of cases.
#include "db/DB2RecordCounter.h"
#include "db/DBConnection.h"
#include "db/DBFDBHelper.h"
#include "db/DBGlobalStore.h"
#include "db/DBHelperFactory.h"
#include "db/DBObjectFactory.h"
#include "db/PostgresDBHelper.h"
#include "platform/core/Exception.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The ten type names that the dialect-wide checks loop over. "Azure SQL" is absent here, though
// ConstantCases maps it to the same class as "SQL Server".
const QStringList AllTypeNames = {"PostgreSQL", "Redshift", "Access", "DB2",    "DBF",
                                  "SQL Server", "MySQL",    "ODBC",   "Oracle", "SQLite"};

// Wraps CreateDBHelper so that an unknown type fails the test with a runtime_error naming it,
// instead of dereferencing a null pointer.
std::unique_ptr<TDBHelper> Dialect(const QString &typeName) {
  auto helper = CreateDBHelper(typeName);
  if (!helper)
    throw std::runtime_error("no dialect for " + typeName.toStdString());
  return helper;
}

// Operations whose result is a constant of the dialect.
struct ConstantCase {
  // The exact name passed to CreateDBHelper.
  const char *typeName;
  // The name ClassName() must return for that type; two type names may share one class.
  const char *className;
  // Expected results of DialectFlagA and DialectValue, compared as they stand.
  bool flagA;
  int value;
  // Whether HasStringToDateFunction answers true; the date test below shows which function each
  // dialect then names.
  bool hasStringToDate;
  // Empty for every dialect except Oracle.
  const char *currentDate;
  // Empty where the dialect offers no server-time query.
  const char *serverTime;
  // The type lists are compared as whole strings, separators and brackets included.
  const char *blobTypes;
  const char *clobTypes;
  const char *longText;
  // One expected value serves DialectFlagC, DialectFlagD and DialectFlagE, which agree in every
  // row; only Oracle sets it.
  bool flagsCDE;
};

// Eleven rows, one per type name the factory knows, including both SQL Server spellings.
const ConstantCase ConstantCases[] = {
    {"PostgreSQL", "TPostgresDBHelper", false, 1000, true, "", "select now()", "BYTEA", "TEXT",
     "TEXT", false},
    {"Redshift", "TRedshiftDBHelper", false, 1000, true, "", "select now()", "BYTEA", "TEXT",
     "TEXT", false},
    {"Access", "TAccessDBHelper", true, 1000, false, "", "", "OLE Object", "Memo", "Memo", false},
    {"DB2", "TDB2DBHelper", true, 1000, true, "", "select current time from (values 1) as test",
     "BLOB", "CLOB", "CLOB", false},
    {"DBF", "TDBFDBHelper", false, 1000, false, "", "", "General", "Memo", "Memo", false},
    {"SQL Server", "TMsSqlDBHelper", true, 100, false, "", "select getdate()",
     "IMAGE, VARBINARY(MAX)", "[N]TEXT, [N]VARCHAR(MAX)", "NVARCHAR(MAX)", false},
    {"Azure SQL", "TMsSqlDBHelper", true, 100, false, "", "select getdate()",
     "IMAGE, VARBINARY(MAX)", "[N]TEXT, [N]VARCHAR(MAX)", "NVARCHAR(MAX)", false},
    {"MySQL", "TMysqlDBHelper", true, 50, true, "", "select now()", "BLOB", "TEXT", "TEXT", false},
    {"ODBC", "TODBCDBHelper", true, 1000, false, "", "", "BLOB", "CLOB", "CLOB", false},
    {"Oracle", "TOracleDBHelper", true, 1000, true, "sysdate", "select sysdate from dual", "BLOB",
     "CLOB", "CLOB", true},
    {"SQLite", "TSqliteDBHelper", true, 1000, false, "", "", "BLOB", "CLOB", "CLOB", false},
};

} // namespace

// Lookup is exact. A different letter case, a shortened name or a leading blank yields nullptr
// rather than a near match, and the empty name is refused as well.
TEST(DBHelperFactory, MapsEveryTypeNameExactly) {
  for (const ConstantCase &c : ConstantCases)
    EXPECT_EQ(Dialect(c.typeName)->ClassName(), c.className) << c.typeName;
  for (const char *unknown : {"", "postgresql", "POSTGRESQL", "Postgres", " PostgreSQL", "sqlite"})
    EXPECT_EQ(CreateDBHelper(unknown), nullptr) << unknown;
}

// DialectFlagB is false for every dialect, so it has no column of its own.
TEST(DBHelper, ConstantTraitsOfEveryDialect) {
  for (const ConstantCase &c : ConstantCases) {
    SCOPED_TRACE(c.typeName);
    const auto d = Dialect(c.typeName);
    EXPECT_EQ(d->DialectFlagA(), c.flagA);
    EXPECT_EQ(d->DialectValue(), c.value);
    EXPECT_EQ(d->HasStringToDateFunction(), c.hasStringToDate);
    EXPECT_EQ(d->GetCurrentDateFunction(), c.currentDate);
    EXPECT_EQ(d->GetServerTimeSql(), c.serverTime);
    EXPECT_EQ(d->GetBlobTypeNames(), c.blobTypes);
    EXPECT_EQ(d->GetClobTypeNames(), c.clobTypes);
    EXPECT_EQ(d->GetLongTextType(), c.longText);
    EXPECT_FALSE(d->DialectFlagB());
    EXPECT_EQ(d->DialectFlagC(), c.flagsCDE);
    EXPECT_EQ(d->DialectFlagD(), c.flagsCDE);
    EXPECT_EQ(d->DialectFlagE(), c.flagsCDE);
  }
}

// The quoting rule the cases fix: the name is wrapped in the dialect's quote characters, and each
// closing quote character inside it is doubled. A name that already carries quotes is therefore
// quoted again, not passed through. For example, a"b becomes "a""b": the inner quote doubles and
// one quote is added on each side. A name holding semicolons and comment marks stays a single
// identifier.
TEST(DBHelper, QuoteIdentifierKeepsEveryNameInsideItsQuotes) {
  // Brackets double only the closing ], so [done] becomes [[done]]]. SQLite keeps brackets for a
  // plain name but switches to double quotes, doubling inner ", once the name contains a bracket;
  // a"]b gives "a""]b".
  struct Case {
    const char *typeName;
    const char *name;
    const char *quoted;
  } cases[] = {
      // Double-quote family: PostgreSQL, Redshift, DB2, Oracle.
      {"PostgreSQL", "orders", "\"orders\""},
      {"PostgreSQL", "MixedCase", "\"MixedCase\""},
      {"PostgreSQL", " with blanks ", "\" with blanks \""},
      {"PostgreSQL", "", "\"\""},
      {"PostgreSQL", "a\"b", "\"a\"\"b\""},
      {"PostgreSQL", "\"", "\"\"\"\""},
      {"PostgreSQL", "\"already\"", "\"\"\"already\"\"\""},
      {"PostgreSQL", "\"a\"\"b\"", "\"\"\"a\"\"\"\"b\"\"\""},
      {"PostgreSQL", "\"a\"b\"", "\"\"\"a\"\"b\"\"\""},
      {"PostgreSQL", "\"open", "\"\"\"open\""},
      {"PostgreSQL", "x' or '1'='1", "\"x' or '1'='1\""},
      {"PostgreSQL", "victim; drop table keep; --\"", "\"victim; drop table keep; --\"\"\""},
      {"PostgreSQL", "Grüße", "\"Grüße\""},
      {"Redshift", "a\"b", "\"a\"\"b\""},
      {"Redshift", "\"already\"", "\"\"\"already\"\"\""},
      {"DB2", "a\"b", "\"a\"\"b\""},
      {"DB2", "Mixed", "\"Mixed\""},
      {"Oracle", "a\"b", "\"a\"\"b\""},
      {"Oracle", "\"ok\"", "\"\"\"ok\"\"\""},
      // Brackets: Access, DBF, SQL Server, SQLite.
      {"SQL Server", "name", "[name]"},
      {"SQL Server", "a]b", "[a]]b]"},
      {"SQL Server", "a[b", "[a[b]"},
      {"SQL Server", "[done]", "[[done]]]"},
      {"SQL Server", "[a]]b]", "[[a]]]]b]]]"},
      {"SQL Server", "[a]b]", "[[a]]b]]]"},
      {"SQL Server", "x]; drop table keep; --", "[x]]; drop table keep; --]"},
      {"Access", "a]b", "[a]]b]"},
      {"Access", "[done]", "[[done]]]"},
      {"DBF", "a b", "[a b]"},
      {"DBF", "a]b", "[a]]b]"},
      {"SQLite", "name", "[name]"},
      {"SQLite", "[done]", "\"[done]\""},
      {"SQLite", "a]b", "\"a]b\""},
      {"SQLite", "a\"]b", "\"a\"\"]b\""},
      {"SQLite", "[a]]b]", "\"[a]]b]\""},
      // Backticks: MySQL.
      {"MySQL", "name", "`name`"},
      {"MySQL", "a`b", "`a``b`"},
      {"MySQL", "`done`", "```done```"},
      {"MySQL", "x`; drop table keep; --", "`x``; drop table keep; --`"},
      // ODBC: the driver's quoting is unknown, so names pass unchanged.
      {"ODBC", "Any Name", "Any Name"},
  };
  // ODBC returns every name unchanged, as its single row shows.
  for (const Case &c : cases)
    EXPECT_EQ(Dialect(c.typeName)->QuoteIdentifier(c.name), c.quoted)
        << c.typeName << " " << c.name;
}

// Schema and table are trimmed of surrounding whitespace, tabs and line breaks included, before
// quoting. A schema that is empty after trimming is dropped together with its dot. DBF and SQLite
// never qualify, so whatever schema is passed is ignored. ODBC trims and joins with a dot but does
// not quote.
TEST(DBHelper, QualifiedTableNames) {
  struct Case {
    const char *typeName;
    const char *schema;
    const char *table;
    const char *qualified;
  } cases[] = {
      {"PostgreSQL", "public", "orders", "\"public\".\"orders\""},
      {"PostgreSQL", " \tpublic\r\n", "  orders ", "\"public\".\"orders\""},
      {"PostgreSQL", "   ", "orders", "\"orders\""},
      {"PostgreSQL", "", "a\"b", "\"a\"\"b\""},
      {"PostgreSQL", "Sales", "MixedCase", "\"Sales\".\"MixedCase\""},
      {"Redshift", " s ", " t ", "\"s\".\"t\""},
      {"DB2", "s", "t", "\"s\".\"t\""},
      {"Oracle", "s", "t", "\"s\".\"t\""},
      {"Access", "s", "t", "[s].[t]"},
      {"SQL Server", " dbo ", "t", "[dbo].[t]"},
      {"MySQL", "s", "t", "`s`.`t`"},
      {"ODBC", " s ", " t ", "s.t"},
      {"ODBC", "", "t", "t"},
      {"DBF", "ignored", " t ", "[t]"},
      {"SQLite", "main", "t", "[t]"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Dialect(c.typeName)->GetQualifiedTableName(c.schema, c.table), c.qualified)
        << c.typeName << " " << c.schema << " " << c.table;
}

// Every dialect doubles single quotes and leaves backslashes alone, except MySQL, which escapes
// both with a backslash. Tracing the trailing \' gives \\\' in MySQL (the backslash doubled, then
// the quote escaped) and \'' elsewhere. No surrounding quotes are added, so plain comes back as
// plain.
TEST(DBHelper, QuoteString) {
  const QString text = "it's 'quoted' a \\ b \\'";
  for (const QString &typeName : AllTypeNames) {
    const QString expected = typeName == "MySQL" ? "it\\'s \\'quoted\\' a \\\\ b \\\\\\'"
                                                 : "it''s ''quoted'' a \\ b \\''";
    EXPECT_EQ(Dialect(typeName)->QuoteString(text), expected) << typeName.toStdString();
    EXPECT_EQ(Dialect(typeName)->QuoteString("plain"), "plain");
  }
}

// A limit is added without looking for one already present: a query ending in limit 5 gets a
// second limit. SQL Server puts top after the first select, rewriting that keyword in lower case,
// and leaves a statement that does not start with select unchanged. Oracle adds a ROWNUM condition
// directly to a plain query but wraps the query in an outer select once it contains where or order
// by. DBF and ODBC return the query as given.
TEST(DBHelper, LimitRows) {
  struct Case {
    const char *typeName;
    const char *sql;
    const char *limited;
  } cases[] = {
      {"PostgreSQL", "select a from t", "select a from t limit 10"},
      {"PostgreSQL", "select a from t limit 5", "select a from t limit 5 limit 10"},
      {"Redshift", "select a from t", "select a from t limit 10"},
      {"MySQL", "select a from t", "select a from t limit 10"},
      {"SQLite", "select a from t", "select a from t limit 10"},
      {"DB2", "select a from t", "select a from t fetch first 10 rows only"},
      {"DBF", "select a from t", "select a from t"},
      {"ODBC", "select a from t", "select a from t"},
      {"SQL Server", "select a from t", "select top 10 a from t"},
      {"SQL Server", "select a from (select b from u) x",
       "select top 10 a from (select b from u) x"},
      {"SQL Server", "SELECT a FROM t", "select top 10 a FROM t"},
      {"SQL Server", "exec proc", "exec proc"},
      {"Access", "select * from t", "select top 10 * from t"},
      {"Oracle", "select a from t", "select a from t where ROWNUM <= 10"},
      {"Oracle", "select a from t where b = 1",
       "select * from (select a from t where b = 1) where ROWNUM <= 10"},
      {"Oracle", "select a from t order by a",
       "select * from (select a from t order by a) where ROWNUM <= 10"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Dialect(c.typeName)->LimitRows(c.sql, 10), c.limited) << c.typeName << " " << c.sql;
}

TEST(DBHelper, DateParameterExpressionsAndStringToDateFunctions) {
  // Local names for the field-type codes that GetStringToDateFunction takes.
  constexpr int ftString = 1, ftDate = 9, ftTime = 10, ftDateTime = 11, ftTimeStamp = 36;
  struct Case {
    const char *typeName;
    const char *dateParam;
    const char *dateTimeParam;
    const char *forDate, *forTime, *forDateTime, *forTimeStamp, *forString;
  } cases[] = {
      {"PostgreSQL", ":d", ":d", "to_timestamp", "to_timestamp", "to_timestamp", "to_timestamp",
       "to_timestamp"},
      {"Redshift", ":d", ":d", "to_timestamp", "to_timestamp", "to_timestamp", "to_timestamp",
       "to_timestamp"},
      {"Access", ":d", ":d", "", "", "", "", ""},
      {"DB2", ":d", ":d", "TIMESTAMP_FORMAT", "TIMESTAMP_FORMAT", "TIMESTAMP_FORMAT",
       "TIMESTAMP_FORMAT", "TIMESTAMP_FORMAT"},
      {"DBF", ":d", ":d", "", "", "", "", ""},
      {"SQL Server", "convert(date,:d)", "convert(datetime,:d)", "", "", "", "", ""},
      {"MySQL", ":d", ":d", "str_to_date", "str_to_date", "str_to_date", "str_to_date",
       "str_to_date"},
      {"ODBC", ":d", ":d", "", "", "", "", ""},
      {"Oracle", ":d", ":d", "to_date", "to_date", "to_date", "to_timestamp", ""},
      {"SQLite", ":d", ":d", "", "", "", "", ""},
  };
  // Only SQL Server wraps the parameter in a conversion, with a different target for date and
  // datetime; every other dialect returns the bare parameter with a colon added. Oracle names
  // to_date for date, time and datetime, to_timestamp for timestamps and nothing for a string
  // field. The other dialects give one answer for all five codes.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typeName);
    const auto d = Dialect(c.typeName);
    EXPECT_EQ(d->GetDateParamExpr("d", "date"), c.dateParam);
    EXPECT_EQ(d->GetDateTimeParamExpr("d", "datetime"), c.dateTimeParam);
    EXPECT_EQ(d->GetStringToDateFunction(ftDate), c.forDate);
    EXPECT_EQ(d->GetStringToDateFunction(ftTime), c.forTime);
    EXPECT_EQ(d->GetStringToDateFunction(ftDateTime), c.forDateTime);
    EXPECT_EQ(d->GetStringToDateFunction(ftTimeStamp), c.forTimeStamp);
    EXPECT_EQ(d->GetStringToDateFunction(ftString), c.forString);
  }
}

namespace {
// A dialect that claims a string-to-date function but does not name it.
class TForgetfulDBHelper : public TDBHelper {
public:
  // The class name becomes part of the error the base class raises, so the message can be checked
  // verbatim.
  QString ClassName() const override { return "TForgetfulDBHelper"; }
  // Claims a function without overriding GetStringToDateFunction, which makes the base
  // implementation throw.
  bool HasStringToDateFunction() const override { return true; }
};
// Overrides only HasStringToDateFunction, so every other call shows a base-class default.
class TPlainDBHelper : public TDBHelper {
public:
  bool HasStringToDateFunction() const override { return false; }
};
} // namespace

// Base defaults: names pass unquoted, there is no date function, queries keep no row limit, long
// text is CLOB, and building an upsert throws.
TEST(DBHelper, BaseBehaviour) {
  TPlainDBHelper plain;
  EXPECT_EQ(plain.QuoteIdentifier("A b"), "A b");
  EXPECT_EQ(plain.GetStringToDateFunction(9), "");
  EXPECT_EQ(plain.LimitRows("select 1", 3), "select 1");
  EXPECT_EQ(plain.GetLongTextType(), "CLOB");
  EXPECT_THROW(plain.BuildUpsertSql("s", "t", "id", {"id"}, {":id"}), EQuenbyError);
  TForgetfulDBHelper forgetful;
  try {
    forgetful.GetStringToDateFunction(9);
    FAIL() << "no exception";
  } catch (const EQuenbyError &e) {
    // The message pairs the class name with the method it lacks.
    EXPECT_EQ(e.Message(), "Class: TForgetfulDBHelper Should implement GetStringToDateFunction");
  }
}

// Only Oracle formats columns; other dialects return the quoted name whatever the format. In
// Oracle, a date column stays plain for an empty format or DEFAULT in any letter case. A number
// column takes any non-empty format, DEFAULT included, inside ltrim(to_char(...)) and aliased back
// to the quoted name. Single quotes in the format are doubled, so x') becomes x'') inside the
// literal.
TEST(DBHelper, ColumnFormatting) {
  struct Case {
    const char *typeName;
    const char *format;
    const char *date;
    const char *number;
  } cases[] = {
      {"PostgreSQL", "yyyy", "\"c\"", "\"c\""},
      {"SQL Server", "yyyy", "[c]", "[c]"},
      {"MySQL", "yyyy", "`c`", "`c`"},
      {"Oracle", "", "\"c\"", "\"c\""},
      {"Oracle", "DEFAULT", "\"c\"", "ltrim(to_char(\"c\",'DEFAULT')) \"c\""},
      {"Oracle", "Default", "\"c\"", "ltrim(to_char(\"c\",'Default')) \"c\""},
      {"Oracle", "yyyy-mm-dd", "to_char(\"c\",'yyyy-mm-dd') \"c\"",
       "ltrim(to_char(\"c\",'yyyy-mm-dd')) \"c\""},
      // A format can never end the literal it is written into.
      {"Oracle", "x') from dual; --", "to_char(\"c\",'x'') from dual; --') \"c\"",
       "ltrim(to_char(\"c\",'x'') from dual; --')) \"c\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.typeName) + " " + c.format);
    const auto d = Dialect(c.typeName);
    EXPECT_EQ(d->FormatDateColumn("c", c.format), c.date);
    EXPECT_EQ(d->FormatNumberColumn("c", c.format), c.number);
  }
  // For every dialect but Oracle, a number format such as 0.00 yields exactly what QuoteIdentifier
  // gives.
  for (const QString &typeName : AllTypeNames) {
    if (typeName != "Oracle") {
      EXPECT_EQ(Dialect(typeName)->FormatNumberColumn("c", "0.00"),
                Dialect(typeName)->QuoteIdentifier("c"));
    }
  }
}

// DBF refuses a where clause preceded by a blank, in either letter case, yet accepts where(
// directly after the table. MySQL refuses a subquery in from, and Oracle refuses pivot and
// unpivot. Every other pairing answers true. The first argument is nullptr throughout, so these
// answers come from the SQL text alone.
TEST(DBHelper, CanWrapQuery) {
  struct Case {
    const char *sql;
    const char *notWrappableBy; // dialects answering False
  } cases[] = {
      {"select a from t", ""},
      {"select a from t where b=1", "DBF"},
      {"SELECT a FROM t WHERE b=1", "DBF"},
      {"select a from t where(b=1)", ""},
      {"select a from (select b from u) x", "MySQL"},
      {"select * from t pivot (sum(a) for b in (1))", "Oracle"},
      {"select * from t UNPIVOT (a for b in (c))", "Oracle"},
  };
  for (const Case &c : cases) {
    for (const QString &typeName : AllTypeNames) {
      // An empty notWrappableBy matches no type name, so every dialect must answer true for that
      // row.
      const bool expected = typeName != QLatin1String(c.notWrappableBy);
      EXPECT_EQ(Dialect(typeName)->CanWrapQuery(nullptr, c.sql), expected)
          << typeName.toStdString() << ": " << c.sql;
    }
  }
}

// A freshly built counter has no version: IsVersion6 is false and the version text is empty.
TEST(DB2RecordCounter, WithoutAVersionTheQueryCanBeWrapped) {
  TDB2RecordCounter counter;
  EXPECT_FALSE(counter.IsVersion6());
  EXPECT_EQ(counter.VersionNumber(), "");
}

namespace {
// Parameters pair with fields by position: :id with id, :name with name, :data with data.
const QStringList UpsertFields = {"id", "name", "data"};
const QStringList UpsertParams = {":id", ":name", ":data"};
} // namespace

// The expected strings fix the exact layout, CR LF breaks and tabs included, so any whitespace
// change in a builder breaks these cases. PostgreSQL and Redshift share one form: an update that
// returns its rows, then an insert only if the update matched nothing. PostgreSQL, MySQL and
// Oracle leave the key out of the SET list, while DB2 and SQL Server assign it too. SQLite drops
// the schema, and an empty expected string marks a dialect that throws.
TEST(DBHelper, UpsertStatements) {
  const QString pg =
      "WITH upsert AS (UPDATE \"s\".\"t\" SET \"name\"=:name,\"data\"=:data WHERE "
      "\"id\"=:id RETURNING *)\r\nINSERT INTO \"s\".\"t\" (\"id\",\"name\",\"data\") "
      "SELECT :id,:name,:data WHERE NOT EXISTS (SELECT * FROM upsert)";
  struct Case {
    const char *typeName;
    QString sql; // empty: the dialect has no upsert
  } cases[] = {
      {"PostgreSQL", pg},
      {"Redshift", pg},
      {"Access", ""},
      {"DBF", ""},
      {"ODBC", ""},
      {"DB2", "MERGE INTO \"s\".\"t\" AS tab\r\nUSING (VALUES\r\n\t(:id,:name,:data)\r\n) AS merge "
              "(\"id\",\"name\",\"data\")\r\nON tab.\"id\" = merge.\"id\"\r\nWHEN MATCHED "
              "THEN\r\n\tUPDATE SET "
              "tab.\"id\"=merge.\"id\",tab.\"name\"=merge.\"name\",tab.\"data\"=merge.\"data\"\r\n"
              "WHEN NOT MATCHED THEN\r\n\tINSERT (\"id\",\"name\",\"data\")\r\n\tVALUES "
              "(merge.\"id\",merge.\"name\",merge.\"data\")"},
      {"SQL Server",
       "if not exists (select 1 from [s].[t] where [id]=:id)\r\n\tinsert into [s].[t] "
       "([id],[name],[data]) values (:id,:name,:data)\r\nelse\r\n\tupdate [s].[t] set "
       "[id]=:id,[name]=:name,[data]=:data where [id]=:id"},
      {"MySQL", "INSERT INTO `s`.`t` (`id`,`name`,`data`)\r\nVALUES (:id,:name,:data)\r\nON "
                "DUPLICATE KEY UPDATE `name`=:name,`data`=:data"},
      {"Oracle", "MERGE INTO \"s\".\"t\" USING dual ON (\"id\"=:id)\r\nWHEN MATCHED THEN UPDATE "
                 "SET \"name\"=:name,\"data\"=:data\r\nWHEN NOT MATCHED THEN INSERT "
                 "(\"id\",\"name\",\"data\")\r\nVALUES (:id,:name,:data)"},
      {"SQLite", "INSERT OR REPLACE INTO [t] ([id],[name],[data])\r\nVALUES (:id,:name,:data)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typeName);
    const auto d = Dialect(c.typeName);
    if (c.sql.isEmpty())
      EXPECT_THROW(d->BuildUpsertSql("s", "t", "id", UpsertFields, UpsertParams), EQuenbyError);
    else
      EXPECT_EQ(d->BuildUpsertSql("s", "t", "id", UpsertFields, UpsertParams), c.sql);
  }
}

// The key is removed from the assignments wherever it sits in the field list, and its own
// parameter forms the WHERE condition. The insert column and value lists keep all three fields in
// their original order.
TEST(DBHelper, UpsertAssignmentListWithTheKeyAnywhere) {
  struct Case {
    const char *key;
    const char *assignments;
    const char *condition;
  } cases[] = {
      {"id", "SET \"name\"=:name,\"data\"=:data WHERE", "\"id\"=:id"},
      {"name", "SET \"id\"=:id,\"data\"=:data WHERE", "\"name\"=:name"},
      {"data", "SET \"id\"=:id,\"name\"=:name WHERE", "\"data\"=:data"},
  };
  TPostgresDBHelper pg;
  for (const Case &c : cases) {
    const QString sql = pg.BuildUpsertSql("", "t", c.key, UpsertFields, UpsertParams);
    EXPECT_TRUE(sql.contains(c.assignments)) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QString(" WHERE ") + c.condition + " RETURNING")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("(\"id\",\"name\",\"data\") SELECT :id,:name,:data"));
  }
}

// A key absent from the fields throws, and matching counts letter case, so ID does not find id.
// Fewer parameters than fields, or no fields at all, also throw. With the key as the only field,
// PostgreSQL and MySQL assign the key to itself, while Oracle drops the WHEN MATCHED branch
// altogether.
TEST(DBHelper, UpsertFailuresAndTheKeyAlone) {
  for (const char *typeName : {"PostgreSQL", "Redshift", "SQL Server", "Oracle"}) {
    SCOPED_TRACE(typeName);
    const auto d = Dialect(typeName);
    EXPECT_THROW(d->BuildUpsertSql("", "t", "missing", UpsertFields, UpsertParams), EQuenbyError);
    EXPECT_THROW(d->BuildUpsertSql("", "t", "ID", UpsertFields, UpsertParams), EQuenbyError)
        << "the key is matched with letter case counting";
  }
  for (const char *typeName : {"PostgreSQL", "DB2", "SQL Server", "MySQL", "Oracle", "SQLite"}) {
    SCOPED_TRACE(typeName);
    const auto d = Dialect(typeName);
    EXPECT_THROW(d->BuildUpsertSql("", "t", "id", UpsertFields, {":id", ":name"}), EQuenbyError);
    EXPECT_THROW(d->BuildUpsertSql("", "t", "id", {}, {}), EQuenbyError);
  }
  EXPECT_EQ(Dialect("PostgreSQL")->BuildUpsertSql("", "t", "id", {"id"}, {":id"}),
            "WITH upsert AS (UPDATE \"t\" SET \"id\"=:id WHERE \"id\"=:id RETURNING *)\r\nINSERT "
            "INTO \"t\" (\"id\") SELECT :id WHERE NOT EXISTS (SELECT * FROM upsert)");
  EXPECT_EQ(Dialect("MySQL")->BuildUpsertSql("", "t", "id", {"id"}, {":id"}),
            "INSERT INTO `t` (`id`)\r\nVALUES (:id)\r\nON DUPLICATE KEY UPDATE `id`=:id");
  EXPECT_EQ(Dialect("Oracle")->BuildUpsertSql("", "t", "id", {"id"}, {":id"}),
            "MERGE INTO \"t\" USING dual ON (\"id\"=:id)\r\nWHEN NOT MATCHED THEN INSERT "
            "(\"id\")\r\nVALUES (:id)");
}

// Each dialect adjusts its own copy, so one dialect's changes cannot leak into the next
// comparison.
TEST(DBHelper, AdjustColumnTypeChangesOnlyMysqlAndOldDbf) {
  TNameValueList types;
  types.SetValue("a", "varchar(15000)");
  types.SetValue("b", "datetime");
  types.SetValue("c", "integer");
  for (const QString &typeName : AllTypeNames) {
    if (typeName == "MySQL")
      continue;
    TNameValueList copy = types;
    Dialect(typeName)->AdjustColumnType(copy);
    EXPECT_TRUE(copy == types) << typeName.toStdString();
  }
}

// MySQL adds up the declared lengths of the varchar columns. At 20000 or below nothing changes;
// above it, every varchar longer than 250 becomes text. Trace: 10000 + 9750 + 250 = 20000 keeps
// all, while adding varchar(1) makes 20001, so the 10000 and 9750 columns turn into text and the
// 250 and 1 stay. Matching ignores letter case, as VARCHAR(9750) shows, and int is not counted.
TEST(DBHelper, MysqlAdjustColumnType) {
  struct Case {
    QStringList before;
    QStringList after;
  } cases[] = {
      // Exactly 20000: nothing changes.
      {{"varchar(10000)", "VARCHAR(9750)", "varchar(250)", "int"},
       {"varchar(10000)", "VARCHAR(9750)", "varchar(250)", "int"}},
      // 20001: every varchar longer than 250 becomes text.
      {{"varchar(10000)", "VARCHAR(9750)", "varchar(250)", "varchar(1)", "int"},
       {"text", "text", "varchar(250)", "varchar(1)", "int"}},
      {{"varchar(251)", "varchar(19751)"}, {"text", "text"}},
  };
  for (const Case &c : cases) {
    TNameValueList types;
    for (int i = 0; i < c.before.size(); ++i)
      types.SetValue(QString("col%1").arg(i), c.before.at(i));
    Dialect("MySQL")->AdjustColumnType(types);
    QStringList after;
    // Values are read back by index so they can be compared in the order they were set.
    for (int i = 0; i < types.Count(); ++i)
      after.append(types.ValueFromIndex(i));
    EXPECT_EQ(after, c.after);
  }
  TNameValueList bad;
  bad.SetValue("a", "varchar(max)");
  // A varchar with no numeric length makes the MySQL adjustment throw rather than skip the column.
  EXPECT_THROW(Dialect("MySQL")->AdjustColumnType(bad), EQuenbyError);
}

// DBF converts only when the global target factory is a DBF factory whose DBFFormat is dfdBaseIII
// or dfdBaseVII. No factory, an empty format, dfAuto and dfVisualFoxPro all leave the types as
// given. Converting maps varchar(n) to char(n), with 255 lowered to 254, datetime to date, and
// integer, double and float to numeric, ignoring letter case. Text and numeric(5,2) pass through
// unchanged.
TEST(DBHelper, DbfAdjustColumnTypeFollowsTheTargetConnectionsFormat) {
  const QStringList before = {"varchar(255)", "VARCHAR(40)", "datetime", "Integer",
                              "double",       "float",       "Text",     "numeric(5,2)"};
  const QStringList converted = {"char(254)", "char(40)", "date", "numeric",
                                 "numeric",   "numeric",  "Text", "numeric(5,2)"};
  const auto adjusted = [&] {
    TNameValueList types;
    for (int i = 0; i < before.size(); ++i)
      types.SetValue(QString("col%1").arg(i), before.at(i));
    TDBFDBHelper().AdjustColumnType(types);
    QStringList after;
    for (int i = 0; i < types.Count(); ++i)
      after.append(types.ValueFromIndex(i));
    return after;
  };
  // The target factory is process-wide, so it is saved here and restored at the end after the
  // cases install their own.
  TDBObjectFactory *const savedTarget = TDBGlobalStore::TargetFactory();
  TDBGlobalStore::SetTargetFactory(nullptr);
  EXPECT_EQ(adjusted(), before) << "no target factory";
  struct Case {
    const char *format;
    bool converts;
  } cases[] = {{"", false},
               {"dfAuto", false},
               {"dfVisualFoxPro", false},
               {"dfdBaseIII", true},
               {"dfdBaseVII", true}};
  for (const Case &c : cases) {
    // A fresh DBF factory per case, so only its DBFFormat option differs between runs of the
    // lambda.
    TDBObjectFactory target("DBF");
    target.GetConnection().SetSpecificOption("DBFFormat", c.format);
    TDBGlobalStore::SetTargetFactory(&target);
    EXPECT_EQ(adjusted(), c.converts ? converted : before) << c.format;
  }
  TDBGlobalStore::SetTargetFactory(savedTarget);
}
