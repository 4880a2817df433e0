// The PostgreSQL dialect's texts run on the real server: hostile names stay
// names, string literals stay literals, and the upsert updates or inserts.
#include "db/PostgresDBHelper.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using testenv::PgSchemaTest;

namespace {

// Names with double quotes, single quotes, statement separators, blanks, mixed case and non-ASCII
// letters. Each must reach the server as one identifier, unchanged.
const char *const HostileNames[] = {
    "a\"b",  "MixedCase", "x' or '1'='1", "victim; drop table keep; --\"", "with blank", "\"",
    "Grüße", "a\"\"b",    "\"\"\"",
};

class PostgresDialectServer : public PgSchemaTest {
protected:
  void SetUp() override {
    // The keep table is the canary: a name or literal that broke out of its quoting could drop it,
    // so each step checks KeepExists afterwards.
    Admin().Exec(QString("create table if not exists %1.keep (id int)").arg(Schema()));
  }
  bool KeepExists() {
    // to_regclass gives null instead of an error for a missing table, and the boolean comes back
    // as the text t or f.
    return Admin().Value(QString("select to_regclass('%1.keep') is not null").arg(Schema())) == "t";
  }
  TPostgresDBHelper pg;
};

} // namespace

TEST_F(PostgresDialectServer, HostileTableAndColumnNamesAreCreatedUsedAndDropped) {
  for (const char *name : HostileNames) {
    SCOPED_TRACE(name);
    const QString table = pg.GetQualifiedTableName(Schema(), name);
    const QString column = pg.QuoteIdentifier(name);
    Admin().Exec(QString("create table %1 (%2 text)").arg(table, column));
    // relname is compared with the raw name inside a literal, so an identifier that folded its
    // case or kept its quote marks would count zero.
    EXPECT_EQ(Admin().Value(QString("select count(*) from pg_class c join pg_namespace n on "
                                    "n.oid = c.relnamespace where n.nspname = '%1' and "
                                    "c.relname = '%2'")
                                .arg(Schema(), pg.QuoteString(name))),
              "1")
        << "the table carries the name exactly";
    Admin().Exec(QString("insert into %1 (%2) values ('v')").arg(table, column));
    EXPECT_EQ(Admin().Value(QString("select %2 from %1").arg(table, column)), "v");
    Admin().Exec(QString("drop table %1").arg(table));
    EXPECT_TRUE(KeepExists());
  }
}

TEST_F(PostgresDialectServer, QuotedStringsReadBackExactly) {
  const QString texts[] = {"O'Brien",
                           "x' or '1'='1",
                           "'; drop table keep; --",
                           "back\\slash\\'",
                           "\\'); drop table keep; --",
                           "''",
                           "Grüße \"quoted\""};
  for (const QString &text : texts) {
    // QuoteString adds no enclosing quotes of its own, which is why the query supplies them here,
    // as the upsert values below do too.
    const QByteArray value = Admin().Value("select '" + pg.QuoteString(text) + "'");
    // The reply is decoded as UTF-8, so the non-ASCII text must round-trip as well.
    EXPECT_EQ(QString::fromUtf8(value), text);
    EXPECT_TRUE(KeepExists());
  }
}

TEST_F(PostgresDialectServer, UpsertUpdatesTheMatchingRowOrInsertsOne) {
  const QString name = "Up\"sert";
  const QString table = pg.GetQualifiedTableName(Schema(), name);
  Admin().Exec(
      QString("create table %1 (\"Id\" int primary key, \"Note\" text, n int)").arg(table));
  auto upsert = [&](int id, const QString &note, int n) {
    const QStringList params = {QString::number(id), "'" + pg.QuoteString(note) + "'",
                                QString::number(n)};
    // BuildUpsertSql takes the schema, table name, key column, column list and already formatted
    // values: the note arrives quoted, the numbers as they are.
    Admin().Exec(pg.BuildUpsertSql(Schema(), name, "Id", {"Id", "Note", "n"}, params));
  };
  upsert(1, "first", 10);
  upsert(2, "O'Brien", 20);
  // Key 1 exists, so this call updates its note and n instead of adding a row.
  upsert(1, "changed", 11);
  EXPECT_EQ(
      Admin().Column(QString("select \"Id\"||':'||\"Note\"||':'||n from %1 order by 1").arg(table)),
      QList<QByteArray>({"1:changed:11", "2:O'Brien:20"}));
  // The key alone: a present row stays, a new one is added.
  Admin().Exec(pg.BuildUpsertSql(Schema(), name, "Id", {"Id"}, {"2"}));
  Admin().Exec(pg.BuildUpsertSql(Schema(), name, "Id", {"Id"}, {"3"}));
  // Ids 1 and 2 from before plus the new 3; the key-only upsert for 2 did not fail on its existing
  // key.
  EXPECT_EQ(Admin().Value(QString("select count(*) from %1").arg(table)), "3");
}
