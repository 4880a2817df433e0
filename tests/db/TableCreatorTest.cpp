// The table creator's texts: the lists it offers, name cleaning and checks,
// and the script it builds, byte for byte.
#include "app/DBImportSettings.h"
#include "db/PostgresDBHelper.h"
#include "db/PostgresTableCreator.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

namespace {

const QString CrLf = "\r\n";

// One column of a test table; the three optional marks default to empty, and Table() stores only
// non-empty marks, so {"id", "integer", "", "-1"} sets just the key mark and leaves NotNulls and
// DefaultValues without a row for "id".
struct ColumnDef {
  QString name;
  QString type;
  QString notNull = {};
  QString primaryKey = {};
  QString defaultValue = {};
};

// Builds a description with every column appended to Columns in the given order and its type
// always recorded. An empty mark is skipped rather than stored, so the column has no row in that
// list, which reads as empty or not set.
TTableInfo Table(const QString &schema, const QString &name, const QList<ColumnDef> &columns) {
  TTableInfo info;
  info.Schema = schema;
  info.TableName = name;
  for (const ColumnDef &c : columns) {
    info.Columns.append(c.name);
    info.ColumnTypes.SetValue(c.name, c.type);
    if (!c.notNull.isEmpty())
      info.NotNulls.SetValue(c.name, c.notNull);
    if (!c.primaryKey.isEmpty())
      info.PrimaryKeys.SetValue(c.name, c.primaryKey);
    if (!c.defaultValue.isEmpty())
      info.DefaultValues.SetValue(c.name, c.defaultValue);
  }
  return info;
}

// Index rows are keyed by index name, so adding the same name twice keeps only the last columns
// and kind; columns is a comma-separated list exactly as written, spaces included.
void AddIndex(TTableInfo &info, const QString &name, const QString &columns, const QString &kind) {
  info.IndexColumns.SetValue(name, columns);
  info.IndexKinds.SetValue(name, kind);
}

// A fresh creator per call, with the seed set before building so any random part of a numbered
// index name repeats from run to run. The info is taken by non-const reference because building
// may write back into it, as the NotNulls check further down shows.
QString Script(TTableInfo &info, quint32 seed = 1) {
  TPostgresTableCreator creator;
  creator.SetRandomSeed(seed);
  creator.SetTableInfo(&info);
  creator.BuildStatements();
  return creator.GetScriptText();
}

// "-1" marks id as the key, "n/a" is a plain literal default, and "today" on a timestamp column
// comes out as now() in the script.
TTableInfo ExampleTable() {
  TTableInfo info = Table("public", "orders",
                          {{"id", "integer", "", "-1"},
                           {"note", "text", "", "", "n/a"},
                           {"created", "timestamp", "", "", "today"}});
  AddIndex(info, "ix_note", "note", "NON_UNIQUE");
  return info;
}

} // namespace

TEST(TableCreator, ExampleScriptByteForByte) {
  TTableInfo info = ExampleTable();
  // Traced: the key column gets "not null " and the default clause ends with a space, so both
  // lines end in " ,"; the constraint follows the columns; the index name takes "_orders";
  // statements are joined by ";\r\n" and the script ends with ";".
  const QString expected = "create table \"public\".\"orders\" (\r\n"
                           "\"id\" integer not null ,\r\n"
                           "\"note\" text DEFAULT 'n/a' ,\r\n"
                           "\"created\" timestamp DEFAULT now() ,\r\n"
                           "CONSTRAINT pk_orders PRIMARY KEY(\"id\")\r\n"
                           ");\r\n"
                           "create index ix_note_orders on \"public\".\"orders\" (\"note\");";
  // Compared as UTF-8 bytes so a difference in line endings or spacing shows up.
  EXPECT_EQ(Script(info).toUtf8(), expected.toUtf8());
}

TEST(TableCreator, BuildResultsAndTheListsOffered) {
  TPostgresTableCreator creator;
  // Positions 17 and 18 are checked individually because they are the two parameterised bit types
  // among the 31.
  EXPECT_EQ(creator.DataTypes().size(), 31);
  EXPECT_EQ(creator.DataTypes().first(), "smallint");
  EXPECT_EQ(creator.DataTypes().at(17), "bit(n)");
  EXPECT_EQ(creator.DataTypes().at(18), "bit varying(n)");
  EXPECT_EQ(creator.DataTypes().last(), "macaddr");
  EXPECT_EQ(creator.DefaultFieldType(), "varchar(255)");
  EXPECT_EQ(creator.FieldTypeModes(), QStringList({"varchar(255)", "text"}));
  EXPECT_EQ(creator.NoLengthTypes(), QStringList({"text", "bytea", "bit varying(n)"}));
  EXPECT_EQ(creator.DBHelper().ClassName(), "TPostgresDBHelper");
  // Both limits are in UTF-8 bytes, as the cutting and checking tests below show.
  EXPECT_EQ(creator.GetMaxTableNameLength(), 255);
  EXPECT_EQ(creator.GetMaxFieldNameLength(), 63);
  EXPECT_FALSE(creator.IndexNamesPerTable());
  EXPECT_FALSE(creator.SupportsAutoIncrement());
  EXPECT_TRUE(creator.SupportsDefaultValue());

  TTableInfo info = ExampleTable();
  creator.SetTableInfo(&info);
  creator.BuildStatements();
  EXPECT_EQ(creator.FieldNames(), QStringList({"id", "note", "created"}));
  // Single statements carry no trailing semicolon; GetScriptText adds the separators.
  EXPECT_EQ(creator.IndexSqlList(),
            QStringList({"create index ix_note_orders on \"public\".\"orders\" (\"note\")"}));
  // CreateTableSql also stops at ")", without the ";".
  EXPECT_TRUE(creator.CreateTableSql().endsWith("PRIMARY KEY(\"id\")\r\n)"));
}

// The configured default type is read when the creator is built: the setting is cleared right
// after construction and the creator still reports "text". FieldTypeModes does not follow it.
// Column "a" has no type and gets "text"; "b" keeps "integer". A line without a clause ends in ","
// with no space before it.
TEST(TableCreator, ConfiguredDefaultTypeAppliesToUntypedColumnsOnly) {
  TDBImportSettings::DefaultFieldType = "text";
  TPostgresTableCreator creator;
  TDBImportSettings::DefaultFieldType.clear();
  EXPECT_EQ(creator.DefaultFieldType(), "text");
  EXPECT_EQ(creator.FieldTypeModes(), QStringList({"varchar(255)", "text"}));
  TTableInfo info = Table("", "t", {{"a", ""}, {"b", "integer"}});
  creator.SetTableInfo(&info);
  creator.BuildStatements();
  EXPECT_EQ(creator.GetScriptText(), "create table \"t\" (\r\n\"a\" text,\r\n\"b\" integer\r\n);");
}

// Table names are lowercased; dots, blanks and other separators become "_"; quotes, brackets,
// parentheses, "#", "'" and "$" are dropped; surrounding blanks and line breaks are trimmed;
// non-ASCII letters are kept and lowercased. Field names can differ from table names where the
// input holds a dotted prefix.
TEST(TableCreator, CleansNames) {
  struct Case {
    const char *input;
    const char *table;
    const char *field;
  } cases[] = {
      {"Orders.Order ID", "orders_order_id", "orders_order_id"},
      {"db-users.users_id", "db_users_users_id", "db_users_id"},
      {"users.user", "users_user", "user"},
      {"a(b)#c", "abc", "abc"},
      {"\xEF\xBC\x88x\xEF\xBC\x89", "_x_", "_x_"},
      {" \t\"My\" [Table]\r\n", "my_table", "my_table"},
      {"a'b$c", "abc", "abc"},
      {"x; drop table keep; --\"", "x__drop_table_keep____", "x__drop_table_keep____"},
      {"Grüße Welt", "grüße_welt", "grüße_welt"},
      {"a|b/c,d;e:f+g", "a_b_c_d_e_f_g", "a_b_c_d_e_f_g"},
  };
  TPostgresTableCreator creator;
  for (const Case &c : cases) {
    // Each input is streamed with its failure so the failing case is named.
    EXPECT_EQ(creator.MakeValidTableName(QString::fromUtf8(c.input)), QString::fromUtf8(c.table))
        << c.input;
    EXPECT_EQ(creator.MakeValidFieldName(QString::fromUtf8(c.input)), QString::fromUtf8(c.field))
        << c.input;
  }
}

TEST(TableCreator, CleanedNamesAreCutToTheLimitInWholeCharacters) {
  TPostgresTableCreator creator;
  // 70 two-byte characters: 31 give 62 bytes, and a 32nd would give 64, over the 63-byte field
  // limit.
  const QString wide = QString(70, QChar(0x00E9)); // é: two bytes each
  const QString field = creator.MakeValidFieldName(wide);
  EXPECT_EQ(field, QString(31, QChar(0x00E9))) << "62 bytes: a 32nd would make 64";
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(20); // four bytes each
  // Four-byte characters: 15 give 60 bytes, and 16 would give 64.
  EXPECT_EQ(creator.MakeValidFieldName(emoji), QString::fromUtf8("\xF0\x9F\x98\x80").repeated(15));
  EXPECT_EQ(creator.MakeValidTableName(QString(300, 'A')), QString(255, 'a'));
  // Three-byte characters: 85 of them fill the 255-byte table limit exactly, so nothing is left
  // unused.
  EXPECT_EQ(Utf8Length(creator.MakeValidTableName(QString(200, QChar(0x4E2D)))), 255);
}

TEST(TableCreator, NameChecks) {
  TPostgresTableCreator creator;
  // 31 two-byte characters plus one ASCII letter come to exactly the 63-byte limit.
  const QString e63 = QString(31, QChar(0x00E9)) + "a"; // 63 bytes
  const QString e64 = QString(32, QChar(0x00E9));       // 64 bytes
  struct Case {
    QString name;
    QString table, field, index;
  } cases[] = {
      {"good_name", "", "", ""},
      {QString(255, 'a'), "", "Field Name length can not > 63.", "Index Name length can not > 63."},
      {QString(256, 'a'), "Table Name length can not > 255.", "Field Name length can not > 63.",
       "Index Name length can not > 63."},
      {QString(64, 'a'), "", "Field Name length can not > 63.", "Index Name length can not > 63."},
      {e63, "", "", ""},
      {e64, "", "Field Name length can not > 63.", "Index Name length can not > 63."},
      {"a(b)", "Table Name can not contain char \" ( )  \".",
       "Field Name can not contain char \" ( )  \".",
       "Index Name can not contain char \" ( )  \"."},
      {"a b-c", "Table Name can not contain char \"   -  \".",
       "Field Name can not contain char \"   -  \".",
       "Index Name can not contain char \"   -  \"."},
      {"a\"b", "Table Name can not contain char \" \"  \".",
       "Field Name can not contain char \" \"  \".", "Index Name can not contain char \" \"  \"."},
      {"x' or '1'='1", "Table Name can not contain char \" '    \".",
       "Field Name can not contain char \" '    \".",
       "Index Name can not contain char \" '    \"."},
      {"[brackets]", "", "", ""},
      {"MixedCase", "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(creator.CheckTableName(c.name), c.table);
    EXPECT_EQ(creator.CheckFieldName(c.name), c.field);
    EXPECT_EQ(creator.CheckIndexName(c.name), c.index);
  }
}

TEST(TableCreator, TableWithoutColumns) {
  TTableInfo info = Table("s", "t", {});
  // With no columns, only the opening and closing lines remain.
  EXPECT_EQ(Script(info), "create table \"s\".\"t\" (\r\n);");
}

TEST(TableCreator, DefaultValuesAreEscapedLiterals) {
  struct Case {
    const char *type;
    const char *value;
    const char *clause;
  } cases[] = {
      {"text", "O'Brien", " DEFAULT 'O''Brien' "},
      {"text", "  padded  ", " DEFAULT 'padded' "},
      {"text", "'); drop table keep; --", " DEFAULT '''); drop table keep; --' "},
      {"text", "back\\slash", " DEFAULT 'back\\slash' "},
      {"date", "2020-01-01", " DEFAULT now() "},
      {"timestamp with time zone", "x", " DEFAULT now() "},
      {"Date", "2020-01-01", " DEFAULT '2020-01-01' "},
  };
  for (const Case &c : cases) {
    TTableInfo info = Table("", "t", {{"c", c.type, "", "", c.value}});
    EXPECT_EQ(Script(info),
              QString("create table \"t\" (\r\n\"c\" ") + c.type + c.clause + "\r\n);")
        << c.value;
  }
}

// A description read from the catalog holds the server's default expressions:
// they are SQL already and go into the script as they are, whatever the type.
TEST(TableCreator, ServerDefaultsAreWrittenAsTheyAre) {
  struct Case {
    const char *type;
    const char *value;
    const char *clause;
  } cases[] = {
      {"text", "'n/a'::text", " DEFAULT 'n/a'::text "},
      {"integer", "nextval('s.t_id_seq'::regclass)", " DEFAULT nextval('s.t_id_seq'::regclass) "},
      {"timestamp without time zone", "now()", " DEFAULT now() "},
      {"date", "'2020-01-02'::date", " DEFAULT '2020-01-02'::date "},
      {"text", "  'padded'::text  ", " DEFAULT 'padded'::text "},
  };
  for (const Case &c : cases) {
    TTableInfo info = Table("", "t", {{"c", c.type, "", "", c.value}});
    // With this flag set, values are neither quoted nor replaced by now(); only the trimming of
    // surrounding blanks still applies.
    info.DefaultsAreExpressions = true;
    EXPECT_EQ(Script(info),
              QString("create table \"t\" (\r\n\"c\" ") + c.type + c.clause + "\r\n);")
        << c.value;
  }
}

TEST(TableCreator, NotNullMarksOfTheUserAreKeptBesideKeysAndUniqueColumns) {
  // "-1" and "True" both count as set and "0" does not. The single-column unique index makes
  // "code" not null and writes "-1" into the caller's NotNulls. The two-column unique index marks
  // neither of its columns.
  TTableInfo info = Table("", "t",
                          {{"id", "integer", "", "-1"},
                           {"mark", "text", "True"},
                           {"code", "text"},
                           {"free", "text", "0"},
                           {"pair1", "text"},
                           {"pair2", "text"}});
  AddIndex(info, "ux_code", "code", "UNIQUE");
  AddIndex(info, "ux_pair", "pair1,pair2", "UNIQUE");
  const QString script = Script(info);
  EXPECT_TRUE(script.contains("\"id\" integer not null ,")) << script.toStdString();
  EXPECT_TRUE(script.contains("\"mark\" text not null ,")) << script.toStdString();
  EXPECT_TRUE(script.contains("\"code\" text not null ,"));
  EXPECT_TRUE(script.contains("\"free\" text,"));
  EXPECT_TRUE(script.contains("\"pair1\" text,"));
  // The creator changed the info it was given, not a copy.
  EXPECT_EQ(info.NotNulls.Value("code"), "-1");
  EXPECT_EQ(info.NotNulls.Value("mark"), "True");
  EXPECT_FALSE(info.NotNulls.Contains("pair1"));
}

TEST(TableCreator, DuplicateColumnNamesAreNumberedWithinTheLimit) {
  const QString long63 = QString(63, 'c');
  const QString wide63 = QString(31, QChar(0x00E9)) + "x"; // 63 bytes
  struct Case {
    QStringList columns;
    QStringList written;
  } cases[] = {
      {{"Name", "name", "NAME"}, {"Name", "name_2", "NAME_3"}},
      {{"a", "a_2", "A"}, {"a", "a_2", "A_3"}},
      {{long63, long63}, {long63, QString(61, 'c') + "_2"}},
      {{QString(70, 'c'), QString(64, 'c')}, {long63, QString(61, 'c') + "_2"}},
      {{QString(62, 'c'), QString(62, 'c')}, {QString(62, 'c'), QString(61, 'c') + "_2"}},
      {{wide63, wide63}, {wide63, QString(30, QChar(0x00E9)) + "_2"}},
  };
  for (const Case &c : cases) {
    QList<ColumnDef> defs;
    for (const QString &name : c.columns)
      defs.append({name, "text"});
    TTableInfo info = Table("", "t", defs);
    TPostgresTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildStatements();
    EXPECT_EQ(creator.FieldNames(), c.written);
  }
  // Twelve columns of one long name: every number, two digits included, fits.
  TTableInfo many = Table("", "t", {});
  for (int i = 0; i < 12; ++i)
    many.Columns.append(long63);
  TPostgresTableCreator creator;
  creator.SetTableInfo(&many);
  creator.BuildStatements();
  ASSERT_EQ(creator.FieldNames().size(), 12);
  // The suffix "_12" takes three bytes, so 60 'c' remain.
  EXPECT_EQ(creator.FieldNames().at(11), QString(60, 'c') + "_12");
  for (const QString &name : creator.FieldNames())
    EXPECT_LE(Utf8Length(name), 63);
  QStringList written = creator.FieldNames();
  // removeDuplicates returns the number removed; zero means all twelve names differ.
  EXPECT_EQ(written.removeDuplicates(), 0);
}

TEST(TableCreator, PrimaryKeyConstraint) {
  struct Case {
    QString table;
    QList<ColumnDef> columns;
    QString expectedTail; // what follows the column lines
  } cases[] = {
      {"my-table x",
       {{"a", "integer", "", "1"}, {"b", "integer", "", "True"}},
       "CONSTRAINT pk_my_tablex PRIMARY KEY(\"a\",\"b\")\r\n);"},
      {"t", {{"id", "serial primary key", "", "-1"}}, "\"id\" serial primary key not null \r\n);"},
      // Words in a name or a default do not stand for a declared key.
      {"t",
       {{"Primary Key", "integer", "", "-1"}},
       "CONSTRAINT pk_t PRIMARY KEY(\"Primary Key\")\r\n);"},
      {"t",
       {{"id", "integer", "", "-1"}, {"d", "text", "", "", "primary key"}},
       "CONSTRAINT pk_t PRIMARY KEY(\"id\")\r\n);"},
      {"MixedCase",
       {{"id", "integer", "", "-1"}},
       "CONSTRAINT pk_MixedCase PRIMARY KEY(\"id\")\r\n);"},
      {QString(80, 'k'),
       {{"id", "integer", "", "-1"}},
       "CONSTRAINT pk_" + QString(60, 'k') + " PRIMARY KEY(\"id\")\r\n);"},
      {"a\"b", {{"id", "integer", "", "-1"}}, "CONSTRAINT \"pk_a\"\"b\" PRIMARY KEY(\"id\")\r\n);"},
      {"victim; drop table keep; --\"",
       {{"id", "integer", "", "-1"}},
       "CONSTRAINT \"pk_victim;droptablekeep;__\"\"\" PRIMARY KEY(\"id\")\r\n);"},
  };
  for (const Case &c : cases) {
    TTableInfo info = Table("", c.table, c.columns);
    const QString script = Script(info);
    EXPECT_TRUE(script.endsWith(c.expectedTail)) << script.toStdString();
  }
}

TEST(TableCreator, IndexStatements) {
  TTableInfo info = Table(
      "s", "Orders", {{"id", "integer", "", "-1"}, {"a", "text"}, {"b", "text"}, {"c", "text"}});
  // Both indexes that include the key column "id" yield no statement, as the expected list shows.
  AddIndex(info, "ix_key", "id", "NON_UNIQUE");
  AddIndex(info, "ix_key_mix", "a,id", "UNIQUE");
  // "ix a.b" loses its blank and turns its dot into "_" before "_Orders" is added. The columns are
  // split on commas without trimming, so " b" keeps its blank inside the quotes.
  AddIndex(info, "ix a.b", "a, b", "NON_UNIQUE");
  // The name already ends in "_orders", compared ignoring case, so the table name is not added
  // again.
  AddIndex(info, "ux_c_orders", "c", "UNIQUE");
  // Only the upper-case kind "UNIQUE" gives a unique index; "unique" gives a plain one.
  AddIndex(info, "MixedIx", "b", "unique");
  TPostgresTableCreator creator;
  creator.SetTableInfo(&info);
  creator.BuildStatements();
  EXPECT_EQ(creator.IndexSqlList(),
            QStringList({"create index ixa_b_Orders on \"s\".\"Orders\" (\"a\",\" b\")",
                         "create unique index ux_c_orders on \"s\".\"Orders\" (\"c\")",
                         "create index MixedIx_Orders on \"s\".\"Orders\" (\"b\")"}));
}

TEST(TableCreator, ClashingIndexNamesGetANumberThatFits) {
  const QString long63 = QString(63, 'i');
  TTableInfo info = Table("", "t", {{"a", "text"}, {"b", "text"}, {"c", "text"}});
  // After the table name is added and the name cut, all three names are equal.
  AddIndex(info, long63 + "x", "a", "NON_UNIQUE");
  AddIndex(info, long63 + "y", "b", "NON_UNIQUE");
  AddIndex(info, long63 + "z", "c", "NON_UNIQUE");
  AddIndex(info, "ab", "a", "NON_UNIQUE");
  // "AB_t" already ends in "_t", so it stays as written and clashes with "ab_t" when case is
  // ignored.
  AddIndex(info, "AB_t", "b", "NON_UNIQUE");
  TPostgresTableCreator creator;
  creator.SetRandomSeed(7);
  creator.SetTableInfo(&info);
  creator.BuildStatements();
  ASSERT_EQ(creator.IndexSqlList().size(), 5);
  QStringList names;
  for (const QString &sql : creator.IndexSqlList())
    names.append(sql.section(' ', -4, -4));
  EXPECT_EQ(names.at(0), long63);
  EXPECT_EQ(names.at(3), "ab_t");
  for (int i : {1, 2}) {
    // The renamed clashes keep 60 'i', then "_" and a suffix drawn from the seeded generator, and
    // stay within 63 bytes.
    EXPECT_TRUE(names.at(i).startsWith(QString(60, 'i') + "_")) << names.at(i).toStdString();
    EXPECT_LE(Utf8Length(names.at(i)), 63);
  }
  EXPECT_TRUE(names.at(4).startsWith("A_")) << "the name without its last three bytes";
  QStringList lower = names;
  for (QString &n : lower)
    n = n.toLower();
  // Uniqueness is checked ignoring case, matching how clashes are detected.
  EXPECT_EQ(lower.removeDuplicates(), 0) << names.join(' ').toStdString();

  // The same seed gives the same names.
  TPostgresTableCreator again;
  again.SetRandomSeed(7);
  again.SetTableInfo(&info);
  again.BuildStatements();
  EXPECT_EQ(again.IndexSqlList(), creator.IndexSqlList());
}

TEST(TableCreator, ShortClashingIndexNamesAreNumberedToo) {
  TTableInfo info = Table("", "x", {{"a", "text"}, {"b", "text"}});
  AddIndex(info, "i", "a", "NON_UNIQUE");
  // "I_x" keeps its "_x" and clashes with "i_x" when case is ignored. Unlike "AB_t" above, it is
  // not cut shorter before its suffix.
  AddIndex(info, "I_x", "b", "NON_UNIQUE");
  TPostgresTableCreator creator;
  creator.SetRandomSeed(3);
  creator.SetTableInfo(&info);
  creator.BuildStatements();
  ASSERT_EQ(creator.IndexSqlList().size(), 2);
  EXPECT_TRUE(creator.IndexSqlList().at(0).startsWith("create index i_x on"));
  EXPECT_TRUE(creator.IndexSqlList().at(1).startsWith("create index I_x_"))
      << creator.IndexSqlList().at(1).toStdString();
}

TEST(TableCreator, ExecuteWithoutAnExecutorFails) {
  TPostgresTableCreator creator;
  EXPECT_THROW(creator.ExecuteSql("select 1"), EQuenbyError);
  // No table info has been set here. The Script() helper shows that building needs no executor.
  EXPECT_THROW(creator.BuildStatements(), EQuenbyError);
}

namespace {
// Records every script before acting on it, so a failing call is recorded too. "fail" throws;
// anything else returns result.
struct RecordingExecutor : TSqlExecutor {
  QStringList scripts;
  bool result = true;
  bool Execute(const QString &script) override {
    scripts.append(script);
    if (script == "fail")
      throw EQuenbyError("syntax error at or near \"fail\"");
    return result;
  }
};

class THookedCreator : public TTableCreator {
public:
  // Called from the derived constructor so the overridden Fill functions run. A virtual call made
  // from the base constructor would not reach them.
  THookedCreator() { AfterConstruction(); }
  QStringList calls;
  void BeforeExecuteSql() override { calls.append("before"); }
  void AfterExecuteSql() override { calls.append("after"); }
  QString GetDefaultClause() const override { return " default x"; }
  QString GetAutoIncrementClause() const override { return " auto_increment"; }

protected:
  std::unique_ptr<TDBHelper> CreateDBHelper() const override {
    return std::make_unique<TPostgresDBHelper>();
  }
  void FillDataTypes() override {
    FDataTypes = {"int"};
    FDefaultFieldType = "VARCHAR(10)";
  }
  void FillNoLengthTypes() override {}
};
} // namespace

TEST(TableCreator, ExecuteRunsTheHooksAroundTheExecutor) {
  THookedCreator creator;
  RecordingExecutor executor;
  creator.SetSqlExecutor(&executor);
  EXPECT_TRUE(creator.ExecuteSql("create table x (a int)"));
  executor.result = false;
  EXPECT_FALSE(creator.ExecuteSql("other"));
  // Each call that returns, true or false, runs both hooks in order.
  EXPECT_EQ(creator.calls, QStringList({"before", "after", "before", "after"}));
  EXPECT_THROW(creator.ExecuteSql("fail"), EQuenbyError);
  // The executor's exception passes straight through ExecuteSql, so only "before" is recorded for
  // that call.
  EXPECT_EQ(creator.calls.last(), "before") << "a failure skips the after hook";
  EXPECT_EQ(executor.scripts, QStringList({"create table x (a int)", "other", "fail"}));
}

TEST(TableCreator, BaseCreatorAutoIncrementAndNames) {
  THookedCreator creator;
  // The base lowercases its default type and always offers "text" after it.
  EXPECT_EQ(creator.FieldTypeModes(), QStringList({"varchar(10)", "text"}));
  EXPECT_EQ(creator.MakeValidFieldName("Mixed Case"), "Mixed_Case") << "no case change";
  EXPECT_EQ(creator.GetMaxFieldNameLength(), 255);
  EXPECT_TRUE(creator.IndexNamesPerTable());
  TTableInfo info = Table("", "t", {{"id", "int", "", "-1"}});
  info.AutoIncrements.SetBool("id", true);
  AddIndex(info, "ix", "id", "NON_UNIQUE");
  creator.SetTableInfo(&info);
  creator.BuildStatements();
  // The key column gets "not null " followed by the auto-increment clause, hence two spaces. The
  // index on the key column yields no statement.
  EXPECT_EQ(creator.GetScriptText(),
            "create table \"t\" (\r\n\"id\" int not null  auto_increment,\r\nCONSTRAINT pk_t "
            "PRIMARY KEY(\"id\")\r\n);");
}
