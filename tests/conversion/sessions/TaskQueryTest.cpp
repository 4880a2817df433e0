// The statement an export task runs: built from the table and the columns
// that name the files, every name quoted by the dialect, the condition
// appended; and, on the real server, a condition with line comments that went
// through a task file still selects the rows it selected before.

#include "app/Quenby.h"
#include "conversion/sessions/LobExportSession.h"
#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "db/PostgresDBDictionary.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgResult.h"
#include "support/DbTestConnection.h"
#include "support/FactoryQuenby.h"
#include "support/TestEnv.h"

#include <functional>

using testenv::PgSchemaTest;
using testenv::TempDir;

namespace {

// Only the dialect is asked for: no connection needs to be open.
class Dictionary {
public:
  // The PostgreSQL provider name is all the dictionary needs to quote names; the connection is
  // never opened.
  Dictionary() {
    Connection.SetProviderName("PostgreSQL");
    Dict.SetConnection(&Connection);
  }
  TDBConnection Connection;
  TPostgresDBDictionary Dict;
};

// The select list holds the LOB column, then the name column unless names are row numbers, then
// the extension column when ExtType is ByField, then the sub-folder column when sub-folders come
// from a field; a blank schema drops the schema prefix.
TEST(TaskQuery, GeneratedStatements) {
  using Edit = std::function<void(TLobExportSession &)>;
  const struct {
    const char *what;
    Edit edit;
    const char *sql;
  } cases[] = {
      {"name from a field, fixed extension", [](auto &) {},
       R"(select "data","name" from "public"."docs")"},
      {"row number, extension from a field",
       [](auto &s) {
         s.NameType = TNameType::BySerial;
         s.ExtType = TExtType::ByField;
       },
       R"(select "data","ext" from "public"."docs")"},
      {"every column",
       [](auto &s) {
         s.ExtType = TExtType::ByField;
         s.SetSubFolderCreateType(TSubFolderCreateType::ByField);
       },
       R"(select "data","name","ext","grp" from "public"."docs")"},
      {"blocks of rows need no column",
       [](auto &s) { s.SetSubFolderCreateType(TSubFolderCreateType::Blocks); },
       R"(select "data","name" from "public"."docs")"},
      {"blank schema", [](auto &s) { s.Schema = "  "; }, R"(select "data","name" from "docs")"},
      {"names with quotes, blanks and capitals",
       [](auto &s) {
         s.Schema = "My Schema";
         s.Table = "a\"b";
         s.LobField = "Da\"ta";
         s.NameField = "Name Field";
       },
       R"(select "Da""ta","Name Field" from "My Schema"."a""b")"},
      {"no name leaves its quotes",
       [](auto &s) {
         // Each name stays one quoted identifier whatever it holds: inner quotes are doubled, so
         // the semicolon and dashes stay part of the name.
         s.Table = "x\"; drop table keep; --";
         s.NameField = "n\" from keep --";
       },
       R"(select "data","n"" from keep --" from "public"."x""; drop table keep; --")"},
      {"where keyword kept with its blanks", [](auto &s) { s.Where = "  WHERE id > 5"; },
       R"(select "data","name" from "public"."docs"   WHERE id > 5)"},
      {"limit", [](auto &s) { s.Where = "limit 10"; },
       R"(select "data","name" from "public"."docs" limit 10)"},
      {"tab before limit", [](auto &s) { s.Where = "\tLIMIT 3"; },
       "select \"data\",\"name\" from \"public\".\"docs\" \tLIMIT 3"},
      {"bare condition", [](auto &s) { s.Where = "id > 5"; },
       R"(select "data","name" from "public"."docs" where id > 5)"},
      {"where( with no blank", [](auto &s) { s.Where = "where(id>1)"; },
       R"(select "data","name" from "public"."docs" where(id>1))"},
      {"a column whose name begins with where", [](auto &s) { s.Where = "whereabouts = 'x'"; },
       R"(select "data","name" from "public"."docs" where whereabouts = 'x')"},
      {"limited_edition is no limit", [](auto &s) { s.Where = "limited_edition"; },
       R"(select "data","name" from "public"."docs" where limited_edition)"},
      {"blank condition", [](auto &s) { s.Where = " \t\r\n"; },
       R"(select "data","name" from "public"."docs")"},
      {"condition ending in ;", [](auto &s) { s.Where = "id > 5;"; },
       R"(select "data","name" from "public"."docs" where id > 5)"},
      {"query box holding only a line break", [](auto &s) { s.Query = "\r\n"; },
       R"(select "data","name" from "public"."docs")"},
      {"own query", [](auto &s) { s.Query = "select 1"; }, "select 1"},
      {"own query wins in table mode too", [](auto &s) { s.Query = "select 2;"; }, "select 2"},
      {"one semicolon of two removed", [](auto &s) { s.Query = "select 1;;"; }, "select 1;"},
      {"semicolon before a blank kept", [](auto &s) { s.Query = "select 1; "; }, "select 1; "},
  };
  Dictionary d;
  for (const auto &c : cases) {
    // Every case starts from the same task on public.docs, with names from a field and a fixed
    // extension, and then applies its edit.
    TLobExportSession s;
    s.Schema = "public";
    s.Table = "docs";
    s.LobField = "data";
    s.NameField = "name";
    s.ExtType = TExtType::Custom;
    s.ExtField = "ext";
    s.SubField = "grp";
    c.edit(s);
    // A condition beginning with the word where or limit, in any case, follows one blank with its
    // own leading blanks kept; any other non-blank condition gets " where " in front. One last
    // semicolon is dropped from a condition or an own query: "select 1;;" gives "select 1;", while
    // "select 1; " keeps its semicolon.
    EXPECT_EQ(s.GetQuery(d.Dict), QString::fromUtf8(c.sql)) << c.what;
    // GetQuery also stores the statement in Query, so the table cases find the built statement
    // there and the own-query cases their text without the dropped semicolon.
    EXPECT_EQ(s.Query, QString::fromUtf8(c.sql)) << c.what;
  }
}

// Each missing name gives its own message, and a table of blanks counts as missing; the extension
// and sub-folder fields are only required in the modes that select them.
TEST(TaskQuery, MissingNamesAreReportedClearly) {
  using Edit = std::function<void(TLobExportSession &)>;
  const struct {
    Edit edit;
    const char *message;
  } cases[] = {
      {[](auto &s) { s.Table = " "; }, "The export task names no table."},
      {[](auto &s) { s.LobField.clear(); }, "The export task names no LOB field."},
      {[](auto &s) { s.NameField.clear(); }, "The export task names no name field."},
      {[](auto &s) { s.ExtType = TExtType::ByField; }, "The export task names no extension field."},
      {[](auto &s) { s.SetSubFolderCreateType(TSubFolderCreateType::ByField); },
       "The export task names no sub-folder field."},
  };
  Dictionary d;
  for (const auto &c : cases) {
    TLobExportSession s;
    s.Table = "t";
    s.LobField = "b";
    s.NameField = "n";
    s.ExtType = TExtType::Custom;
    c.edit(s);
    try {
      s.GetQuery(d.Dict);
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const EQuenbyError &e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
  }
}

// Without a dictionary argument GetQuery uses the application object's and fails with this message
// when there is none; with serial names and a custom extension only the LOB column is selected.
TEST(TaskQuery, UsesTheDictionaryOfTheApplicationObject) {
  TLobExportSession s;
  s.Table = "a\"b";
  s.LobField = "data";
  s.NameType = TNameType::BySerial;
  s.ExtType = TExtType::Custom;
  try {
    s.GetQuery();
    ADD_FAILURE() << "no exception without an application object";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.Message(), "TQuenby not create.");
  }
  const auto app = TQuenby::Create<TFactoryQuenby>(QStringList{"PGQuenby"});
  EXPECT_EQ(s.GetQuery(), R"(select "data" from "a""b")");
}

class TaskQueryServerTest : public PgSchemaTest {
protected:
  // One table for the whole suite, its name holding a quote so that quoting is tried on the
  // server; row 5's name holds two dashes inside the value.
  static void SetUpTestSuite() {
    PgSchemaTest::SetUpTestSuite();
    Admin().Exec(QString(R"(create table "%1"."a""b" (id int primary key, "Body" text, nm text))")
                     .arg(Schema()));
    Admin().Exec(QString(R"(insert into "%1"."a""b" select i, 'row' || i, 'n' || i
                            from generate_series(1, 10) i)")
                     .arg(Schema()));
    Admin().Exec(QString(R"(update "%1"."a""b" set nm = 'n--5' where id = 5)").arg(Schema()));
  }

  // The dictionary's own connection is connected, so statements run on the connection the query
  // was built for.
  void SetUp() override { ConnectToTestServer(D.Connection); }

  // The rows' first column, the statement run as the exporter runs it: one
  // statement through the program's connection.
  QStringList Run(const QString &sql) {
    const TPgResult result = D.Connection.Pg().Query(sql);
    QStringList values;
    for (int row = 0; row < result.RowCount(); ++row)
      values.append(result.String(row, 0));
    return values;
  }

  TempDir Dir;
  Dictionary D;
};

TEST_F(TaskQueryServerTest, CommentedConditionSelectsTheSameRowsAfterSaveAndLoad) {
  TLobExportSession s;
  s.Schema = Schema();
  s.Table = "a\"b";
  s.LobField = "Body";
  s.NameField = "nm";
  s.ExtType = TExtType::Custom;
  s.Where = "id > 3 -- only the big ones */ here\r\n"
            "and id < 7 -- but not too big\r\n"
            "and nm <> 'n--5' -- dashes in a string are no comment\r\n"
            "order by id";
  const QStringList expected{"row4", "row6"};
  // The copy runs the statement before any save, giving the rows the loaded task must match.
  TLobExportSession inMemory = s;
  EXPECT_EQ(Run(inMemory.GetQuery(D.Dict)), expected);

  s.SaveToFile(Dir.File("job.elt"));
  TLobExportSession loaded;
  loaded.LoadFromFile(Dir.File("job.elt"));
  // The loaded condition is one line, so a line comment left in it would swallow every condition
  // after the first one; equal rows show none was left.
  EXPECT_FALSE(loaded.Where.contains('\n'));
  EXPECT_EQ(Run(loaded.GetQuery(D.Dict)), expected);
}

// The own query has a comment on each line and ends in a semicolon followed by a comment; after
// the round trip it must still return rows 9 and 2, in descending order.
TEST_F(TaskQueryServerTest, CommentedQuerySelectsTheSameRowsAfterSaveAndLoad) {
  TLobExportSession s;
  s.FromType = TFromType::Query;
  s.Query = QString("select \"Body\" -- the text\n"
                    "from \"%1\".\"a\"\"b\" -- the table\n"
                    "where id in (2, 9) -- two rows\n"
                    "order by id desc; -- last first")
                .arg(Schema());
  s.SaveToFile(Dir.File("job.elt"));
  TLobExportSession loaded;
  loaded.LoadFromFile(Dir.File("job.elt"));
  EXPECT_EQ(Run(loaded.GetQuery(D.Dict)), (QStringList{"row9", "row2"}));
}

} // namespace
