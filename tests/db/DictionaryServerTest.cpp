// The PostgreSQL dictionary against the real server: lists, descriptions,
// unique keys and record counts, with table and schema names built to break
// SQL that pastes them.
#include "db/DBMetaData.h"
#include "db/PostgresDBDictionary.h"
#include "platform/data/PgConnection.h"
#include "support/DbTestConnection.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using testenv::PgSchemaTest;

namespace {

// Each is listed, described, counted and dropped; none may touch another table.
const char *const OddTables[] = {"a\"b", "MixedCase", "x' or '1'='1",
                                 "victim; drop table keep; --\""};

// Quotes an identifier by doubling any inner double quote and wrapping the result, so a"b becomes
// "a""b". The copy is needed because replace changes the string it is called on.
QString Ident(const QString &name) {
  return '"' + QString(name).replace('"', "\"\"") + '"';
}

// The tables, views and schemas are created once per suite on the admin connection. Each test gets
// its own connection and dictionary, so session settings and a Disconnect do not carry over.
class DictionaryServer : public PgSchemaTest {
protected:
  static void SetUpTestSuite() {
    // The base setup runs first, since Schema() and Admin() depend on it.
    PgSchemaTest::SetUpTestSuite();
    const QString s = Schema();
    // blob2 is a domain over another domain and adds not null, so a column can be not null through
    // its type alone.
    Admin().Exec(QString("create domain %1.blob as bytea; create domain %1.blob2 as %1.blob not "
                         "null; create domain %1.v10 as varchar(10)")
                     .arg(s));
    // "described" covers lengths, precisions, domains, bits and an array, a quoted default, and
    // indexes that are unique or not, multi-column, or built on an expression.
    Admin().Exec(
        QString("create table %1.described (id int primary key, \"Name\" varchar(50) not null "
                "default 'n''x', v varchar, c char(10), n numeric(10,2), nu numeric, b %1.blob, "
                "b2 %1.blob2, dv %1.v10, t text, ts timestamp, bits bit(3), arr int[]); "
                "create unique index u_two on %1.described (\"Name\", c); "
                "create unique index u_one on %1.described (t); "
                "create index ix_order on %1.described (ts, id); "
                "create index ix_expr on %1.described (lower(v))")
            .arg(s));
    // keep holds 7 rows, and later tests compare counts with that figure to show nothing was
    // altered.
    Admin().Exec(QString("create table %1.keep (id int); insert into %1.keep select "
                         "generate_series(1, 7)")
                     .arg(s));
    Admin().Exec(QString("create table %1.bare (x int)").arg(s));
    Admin().Exec(QString("create view %1.v_plain as select id from %1.keep; create view "
                         "%1.\"View\"\"Mixed\" as select 1 as one; create materialized view "
                         "%1.mv_rows as select id from %1.keep")
                     .arg(s));
    // Every name in this statement is quoted through Ident. "Inner" gets 2 rows and a unique index
    // on its quoted "Key".
    Admin().Exec(QString("create schema %1; create table %1.\"Inner\" (\"Key\" int, data bytea); "
                         "create unique index \"Inner_Key\" on %1.\"Inner\" (\"Key\"); "
                         "insert into %1.\"Inner\" values (1, null), (2, null)")
                     .arg(Ident(OddSchema())));
  }
  static void TearDownTestSuite() {
    // The odd schema is not the base's test schema, so it is dropped here, with its contents,
    // before the base teardown.
    Admin().Exec(QString("drop schema if exists %1 cascade").arg(Ident(OddSchema())));
    PgSchemaTest::TearDownTestSuite();
  }
  // A schema whose name needs quoting: capitals and a double quote.
  static QString OddSchema() { return Schema() + "_Odd\"Sch"; }

  // Binds the dictionary to this test's fresh connection.
  void SetUp() override { dictionary.SetConnection(connection.get()); }

  // Creates the odd tables, each with its own number of rows.
  void CreateOddTables() {
    // rows rises by one per table, so the k-th name gets k rows. The count check in the first test
    // follows this order.
    int rows = 1;
    for (const char *name : OddTables) {
      const QString table = Schema() + '.' + Ident(name);
      // Dropping first lets more than one test create the tables in the shared schema.
      Admin().Exec(QString("drop table if exists %1; create table %1 (id int primary key, "
                           "\"Data\" bytea); insert into %1 select generate_series(1, %2)")
                       .arg(table)
                       .arg(rows++));
    }
  }
  // Reads the ordinary tables of the test schema straight from the catalog, apart from the
  // dictionary, so a drop can be checked against it.
  QStringList TablesInCatalog() {
    QStringList names;
    for (const QByteArray &name :
         Admin().Column(QString("select relname from pg_class c join pg_namespace n on n.oid = "
                                "c.relnamespace where n.nspname = '%1' and relkind = 'r' "
                                "order by relname")
                            .arg(Schema())))
      names << QString::fromUtf8(name);
    return names;
  }

  // Each test opens its own connection, which the fixture owns.
  std::unique_ptr<TDBConnection> connection = ConnectToTestServer();
  TPostgresDBDictionary dictionary;
};

} // namespace

TEST_F(DictionaryServer, OddTableNamesAreListedDescribedCountedAndDroppedAlone) {
  CreateOddTables();
  // With the schema on the search path a pasted "drop table keep" would find it.
  connection->Pg().Exec("set search_path to " + Schema());
  const QStringList tables = dictionary.GetTables(Schema());
  int rows = 1;
  for (const char *name : OddTables) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(tables.contains(name));
    const std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(Schema(), name);
    EXPECT_EQ(info->TableName, name);
    EXPECT_EQ(info->Columns, QStringList({"id", "Data"}));
    // A primary key column is marked "-1", the same true value NotNulls uses.
    EXPECT_EQ(info->PrimaryKeys.Value("id"), "-1");
    EXPECT_EQ(dictionary.GetDBFieldTypes(Schema(), name).ToLines(),
              QStringList({"id=integer", "Data=bytea"}));
    EXPECT_EQ(dictionary.GetUniqueKeyFields(Schema(), name), QStringList({"id"}));
    // Counts come out as 1, 2, 3, 4, following the creation order.
    EXPECT_EQ(dictionary.GetRecordCount(dictionary.GetSelectAllSql(Schema(), name)), rows++);

    const QStringList before = TablesInCatalog();
    // After the drop the catalog must equal the list before it minus that one name. Any extra
    // statement carried in the name would change a different table.
    connection->Pg().Exec(dictionary.GetDropTableSql(Schema(), name));
    QStringList expected = before;
    expected.removeOne(name);
    EXPECT_EQ(TablesInCatalog(), expected);
  }
  // keep still holds 7 rows, so no name ran as SQL against it.
  EXPECT_EQ(Admin().Value(QString("select count(*) from %1.keep").arg(Schema())), "7");
}

TEST_F(DictionaryServer, ListsTablesAndViewsOfOneSchema) {
  CreateOddTables();
  // Only ordinary tables of this schema are listed; the views and the odd schema's "Inner" are
  // not.
  EXPECT_EQ(dictionary.GetTables(Schema()),
            QStringList({"a\"b", "bare", "described", "keep", "MixedCase",
                         "victim; drop table keep; --\"", "x' or '1'='1"}));
  // A materialized view is listed with the views, not with the tables.
  EXPECT_EQ(dictionary.GetViews(Schema()), QStringList({"mv_rows", "v_plain", "View\"Mixed"}));
  EXPECT_EQ(dictionary.GetTables(OddSchema()), QStringList({"Inner"}));
  EXPECT_TRUE(dictionary.GetViews(OddSchema()).isEmpty());
  // A schema name written to widen a pasted filter matches no schema at all.
  EXPECT_TRUE(dictionary.GetTables("x' or '1'='1").isEmpty());
  // A real schema name with a filter-widening suffix also matches nothing.
  EXPECT_TRUE(dictionary.GetTables(Schema() + "' or '1'='1").isEmpty());
}

TEST_F(DictionaryServer, SchemasDatabasesAndCurrentSchema) {
  const QStringList schemas = dictionary.GetSchemas();
  EXPECT_TRUE(schemas.contains(Schema()));
  EXPECT_TRUE(schemas.contains(OddSchema()));
  EXPECT_TRUE(schemas.contains("public"));

  const QStringList databases = dictionary.GetDatabases();
  EXPECT_TRUE(databases.contains(connection->Database()));
  // The template databases are left out of the list.
  EXPECT_FALSE(databases.contains("template0"));
  EXPECT_FALSE(databases.contains("template1"));

  // A fresh connection starts with the server's default search path, which gives "public".
  EXPECT_EQ(dictionary.GetCurrentSchema(), "public");
  connection->Pg().Exec("set search_path to " + Ident(OddSchema()));
  EXPECT_EQ(dictionary.GetCurrentSchema(), OddSchema());
  connection->Pg().Exec("set search_path to no_such_schema_here");
  EXPECT_EQ(dictionary.GetCurrentSchema(), "") << "no current schema: the server gives null";
  connection->Disconnect();
  // After Disconnect the answer is "public" again, not the empty result of the last search path.
  EXPECT_EQ(dictionary.GetCurrentSchema(), "public");
}

TEST_F(DictionaryServer, DescribesColumnsKeysAndIndexes) {
  const std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(Schema(), "described");
  EXPECT_EQ(info->Schema, Schema());
  EXPECT_EQ(info->Columns, QStringList({"id", "Name", "v", "c", "n", "nu", "b", "b2", "dv", "t",
                                        "ts", "bits", "arr"}));
  // Domains show as their base type; lengths and precisions only where declared.
  EXPECT_EQ(info->ColumnTypes.ToLines(),
            QStringList({"id=integer", "Name=character varying(50)", "v=character varying",
                         "c=character(10)", "n=numeric(10,2)", "nu=numeric", "b=bytea", "b2=bytea",
                         "dv=character varying(10)", "t=text", "ts=timestamp without time zone",
                         "bits=bit(3)", "arr=integer[]"}));
  // Each column's NotNulls entry must be "-1" or "0". b2 is not null only through its domain.
  QStringList notNull;
  for (const QString &column : info->Columns)
    if (info->NotNulls.Value(column) == "-1")
      notNull << column;
    else
      EXPECT_EQ(info->NotNulls.Value(column), "0") << column.toStdString();
  EXPECT_EQ(notNull, QStringList({"id", "Name", "b2"}));
  // The default comes back as the server's expression, with its cast. DefaultsAreExpressions tells
  // callers to treat it as SQL, not as a literal.
  EXPECT_EQ(info->DefaultValues.Value("Name"), "'n''x'::character varying");
  EXPECT_TRUE(info->DefaultsAreExpressions);
  EXPECT_EQ(info->DefaultValues.Value("v"), "");

  EXPECT_EQ(info->PrimaryKeys.ToLines(), QStringList({"id=-1"}));
  // Index columns in index order; the key's index is in no index list.
  EXPECT_EQ(info->IndexColumns.ToLines(),
            QStringList({"ix_expr=lower(v::text)", "ix_order=ts,id", "u_one=t", "u_two=Name,c"}));
  EXPECT_EQ(info->IndexKinds.ToLines(), QStringList({"ix_expr=NON_UNIQUE", "ix_order=NON_UNIQUE",
                                                     "u_one=UNIQUE", "u_two=UNIQUE"}));
  EXPECT_TRUE(info->AutoIncrements.IsEmpty());

  EXPECT_EQ(dictionary.GetDBFieldTypes(Schema(), "described"), info->ColumnTypes);
  // The key column id and the single-column unique index on t give the fields; the two-column
  // u_two adds none.
  EXPECT_EQ(dictionary.GetUniqueKeyFields(Schema(), "described"), QStringList({"id", "t"}));
  EXPECT_TRUE(dictionary.GetUniqueKeyFields(Schema(), "bare").isEmpty());

  // An unknown table gives an empty description rather than a null or an exception.
  const std::unique_ptr<TTableInfo> missing = dictionary.GetTableInfo(Schema(), "no_such");
  EXPECT_TRUE(missing->Columns.isEmpty());
  EXPECT_TRUE(dictionary.GetTableInfo("", "described")->Columns.isEmpty())
      << "an empty schema matches no schema";
}

TEST_F(DictionaryServer, GenericMetadataPathFindsNamesThatNeedQuoting) {
  // The inherited reading: names pass NormalizeName for columns and indexes
  // and go as written for the index columns.
  const std::unique_ptr<TTableInfo> info =
      dictionary.TDBDictionary::GetTableInfo(OddSchema(), "Inner");
  // Calling the base class version by name bypasses the PostgreSQL override.
  EXPECT_EQ(info->Columns, QStringList({"Key", "data"}));
  EXPECT_EQ(info->ColumnTypes.ToLines(), QStringList({"Key=int4", "data=bytea"}));
  EXPECT_EQ(info->IndexColumns.ToLines(), QStringList({"Inner_Key=Key"}));
  EXPECT_EQ(info->IndexKinds.ToLines(), QStringList({"Inner_Key=UNIQUE"}));
  EXPECT_EQ(dictionary.GetUniqueKeyFields(OddSchema(), "Inner"), QStringList({"Key"}));
  EXPECT_EQ(dictionary.GetRecordCount(dictionary.GetSelectAllSql(OddSchema(), "Inner")), 2);

  const std::unique_ptr<TTableInfo> generic =
      dictionary.TDBDictionary::GetTableInfo(Schema(), "described");
  // This path reports the catalog's raw type names, such as int4, _int4 for an int array, bit
  // without its length, and timestamp without the time zone.
  EXPECT_EQ(generic->ColumnTypes.ToLines(),
            QStringList({"id=int4", "Name=varchar(50)", "v=varchar", "c=char(10)",
                         "n=numeric(10,2)", "nu=numeric", "b=bytea", "b2=bytea", "dv=varchar(10)",
                         "t=text", "ts=timestamp", "bits=bit", "arr=_int4"}));
  EXPECT_EQ(generic->NotNulls.Value("b2"), "-1");
  // Unlike the override, this path also lists the primary key's own index.
  EXPECT_EQ(generic->IndexKinds.Value("described_pkey"), "UNIQUE");
  EXPECT_EQ(generic->IndexColumns.Value("u_two"), "Name,c");
  EXPECT_EQ(dictionary.TDBDictionary::GetDBFieldTypes(Schema(), "described").Value("c"),
            "char(10)");
}

TEST_F(DictionaryServer, RecordCountSurvivesTrailingCommentsAndSemicolons) {
  const QString keep = Schema() + ".keep";
  const struct {
    QString Sql;
    qint64 Expected;
  } cases[] = {
      {"select * from " + keep, 7},
      {"select * from " + keep + " -- all of them", 7},
      {"select * from " + keep + ";;", 7},
      {"select * from " + keep + " ; ;\n\t", 7},
      {"select * from " + keep + "; -- done", 7},
      {"/* first */ select id, id from " + keep + " where id > 5 -- two", 2},
      {"select * from " + keep + " where false", 0},
      {"select 1 as a, 2 as a", 1},
      // A count that fails is unknown, never 0.
      {"select * from " + Schema() + ".no_such_table", -1},
      {"select 1; select 2", -1},
      {"", -1},
      {";", -1},
      {"delete from " + keep, -1},
      {"select * from " + keep + ") q; delete from " + keep + "; select (1", -1},
  };
  // A failed count gives -1, so callers can tell "unknown" from an empty result.
  for (const auto &c : cases)
    EXPECT_EQ(dictionary.GetRecordCount(c.Sql), c.Expected) << c.Sql.toStdString();
  // None of the statements, including those with a delete, changed keep.
  EXPECT_EQ(Admin().Value("select count(*) from " + keep), "7") << "counting changed nothing";

  connection->Disconnect();
  // Counting with no open connection gives -1.
  EXPECT_EQ(dictionary.GetRecordCount("select * from " + keep), -1);
}

// PostgreSQL aborts a whole transaction on any error, so a failed count must keep its error away
// from the caller's transaction.
TEST_F(DictionaryServer, FailedCountLeavesAnOpenTransactionUsable) {
  const QString keep = Schema() + ".keep";
  TPgConnection &pg = connection->Pg();
  pg.Exec("begin");
  pg.Exec("insert into " + keep + " values (100)");
  EXPECT_EQ(dictionary.GetRecordCount("select * from no_such_table_at_all"), -1);
  // 8 includes the uncommitted row, so the count ran inside the still-usable transaction after the
  // earlier failure.
  EXPECT_EQ(dictionary.GetRecordCount("select * from " + keep), 8);
  EXPECT_TRUE(pg.InTransaction());
  pg.Exec("rollback");
  // Back to 7 after the rollback, which shows the inserted row was never committed.
  EXPECT_EQ(dictionary.GetRecordCount("select * from " + keep), 7);
}

TEST_F(DictionaryServer, MetadataRestrictionsAreBoundNotPasted) {
  TNameValueList restrictions;
  restrictions.SetValue("TABLE_SCHEMA", Schema());
  restrictions.SetValue("TABLE_NAME", "keep' or '1'='1");
  // The restriction is matched as a name, so the quote-laden value finds no table. keep itself
  // gives 1 row, one per column.
  EXPECT_EQ(ReadMetaData(*connection, "Columns", restrictions).RowCount(), 0);
  restrictions.SetValue("TABLE_NAME", "keep");
  EXPECT_EQ(ReadMetaData(*connection, "Columns", restrictions).RowCount(), 1);
  // Written as a quoted name it stands for the name inside; exact, as it is.
  restrictions.SetValue("TABLE_SCHEMA", Ident(OddSchema()));
  restrictions.SetValue("TABLE_NAME", "\"Inner\"");
  EXPECT_EQ(ReadMetaData(*connection, "Columns", restrictions).RowCount(), 2);
  // In Exact mode the quotes are part of the name, so no table matches. The default mode found
  // both columns of "Inner".
  EXPECT_EQ(ReadMetaData(*connection, "Columns", restrictions, TMetaNames::Exact).RowCount(), 0);
}
