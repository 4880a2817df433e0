// Dictionary rules that need no server: type texts, name normalising, the
// statements written about a table, and the metadata reader's checks.
#include "db/DBConnection.h"
#include "db/DBMetaData.h"
#include "db/PostgresDBDictionary.h"
#include "platform/core/Exception.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

namespace {

// One row of a type-text table: the type name and its length, precision and scale as text, with
// the type text the rule should write for them.
struct TTypeCase {
  const char *Type, *Length, *Precision, *Scale;
  const char *Expected;
};

// Each case's type, length, precision and scale written as the rule writes them.
template <typename Rule, size_t N> void ExpectTypeTexts(Rule rule, const TTypeCase (&cases)[N]) {
  // Each failing row reports its type and length, so a mismatch can be traced to its row in the
  // table.
  for (const TTypeCase &c : cases)
    EXPECT_EQ(rule(c.Type, c.Length, c.Precision, c.Scale), c.Expected)
        << c.Type << " " << c.Length;
}

// The dictionary is given the connection's address, so the connection is declared first; members
// are destroyed in reverse order, so the dictionary goes before the connection it points at.
class PostgresDictionary : public ::testing::Test {
protected:
  void SetUp() override {
    // The provider must be set before SetConnection, because SetConnection throws for a provider
    // it has no dialect for.
    connection.SetProviderName("PostgreSQL");
    dictionary.SetConnection(&connection);
  }
  TDBConnection connection;
  TPostgresDBDictionary dictionary;
};

} // namespace

// Type names are lowercased. Only some types turn length -1 into MAX: NVARCHAR with -1 gives
// nvarchar(MAX), but char with -1 gives char(-1). Integer types such as int4 drop the length,
// precision and scale they are given.
TEST(DictionaryTypeText, LoadColumnsRules) {
  const TTypeCase cases[] = {
      {"NUMERIC", "", "10", "2", "numeric(10,2)"},
      {"decimal", "", "18", "0", "decimal(18,0)"},
      {"varchar", "50", "", "", "varchar(50)"},
      {"NVARCHAR", "-1", "", "", "nvarchar(MAX)"},
      {"varbinary", "-1", "", "", "varbinary(MAX)"},
      {"varchar2", "20", "", "", "varchar2(20)"},
      {"char", "-1", "", "", "char(-1)"},
      {"nchar", "8", "", "", "nchar(8)"},
      {"int4", "4", "32", "0", "int4"},
      // Unknown parameters are left out rather than written as "()" or "(,)".
      {"varchar", "", "", "", "varchar"},
      {"numeric", "", "", "", "numeric"},
  };
  ExpectTypeTexts(TDBDictionary::ColumnTypeText, cases);
}

// These rules differ from the column rules: nvarchar keeps -1 as a number, varchar2 drops its
// length, and numeric takes precision and scale as before.
TEST(DictionaryTypeText, FieldTypesRules) {
  const TTypeCase cases[] = {
      {"nvarchar", "-1", "", "", "nvarchar(-1)"},
      {"varchar2", "20", "", "", "varchar2"},
      {"CHAR", "10", "", "", "char(10)"},
      {"numeric", "", "5", "1", "numeric(5,1)"},
      {"text", "", "", "", "text"},
  };
  ExpectTypeTexts(TDBDictionary::FieldTypeText, cases);
}

// The array suffix "[]" and multi-word names are written as given, a length is added only when one
// is known, and "Text" is lowercased.
TEST(DictionaryTypeText, PostgresRules) {
  const TTypeCase cases[] = {
      {"numeric", "", "10", "2", "numeric(10,2)"},
      {"numeric", "", "", "", "numeric"},
      {"numeric[]", "", "", "", "numeric[]"},
      {"character varying", "50", "", "", "character varying(50)"},
      {"character varying", "", "", "", "character varying"},
      {"character", "10", "", "", "character(10)"},
      {"bit", "3", "", "", "bit(3)"},
      {"Text", "", "", "", "text"},
      {"bytea", "", "", "", "bytea"},
      {"timestamp without time zone", "", "", "", "timestamp without time zone"},
  };
  ExpectTypeTexts(TPostgresDBDictionary::PostgresTypeText, cases);
}

// A name of lowercase letters, digits and underscores passes unchanged. A capital or a quote wraps
// the whole name in quotes and doubles each inner quote, so a"b becomes "a""b". An empty name
// stays empty.
TEST_F(PostgresDictionary, NormalizeNameQuotesNamesWithCapitalsOrQuotes) {
  const struct {
    const char *Name, *Expected;
  } cases[] = {
      {"plain_name_2", "plain_name_2"},
      {"MixedCase", "\"MixedCase\""},
      {"a\"b", "\"a\"\"b\""},
      {"\"victim\"", "\"\"\"victim\"\"\""},
      {"Ab\"c", "\"Ab\"\"c\""},
      {"\xc3\x89t\xc3\xa9", "\xc3\x89t\xc3\xa9"}, // only A to Z count as capitals
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(dictionary.NormalizeName(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Expected));
}

TEST_F(PostgresDictionary, StatementsQuoteEveryName) {
  // The schema is trimmed, so " s " is written as "s". An empty schema leaves only the table name.
  // A semicolon or comment marker stays inside one quoted identifier, and its quote is doubled.
  EXPECT_EQ(dictionary.GetDropTableSql("Sales", "orders"), "drop table \"Sales\".\"orders\"");
  EXPECT_EQ(dictionary.GetDropTableSql("", "orders"), "drop table \"orders\"");
  EXPECT_EQ(dictionary.GetDropTableSql(" s ", "victim; drop table keep; --\""),
            "drop table \"s\".\"victim; drop table keep; --\"\"\"");
  EXPECT_EQ(dictionary.GetSelectAllSql("s", "a\"b"), "select * from \"s\".\"a\"\"b\"");
  // Single quotes have no meaning inside a double-quoted name, so they are kept as they are.
  EXPECT_EQ(dictionary.QuoteName("x' or '1'='1"), "\"x' or '1'='1\"");
}

// The server, port, user and database are set after SetConnection and still appear in the text, so
// the dictionary reads them from the connection when asked. The text has the form
// user@server:port:database.
TEST_F(PostgresDictionary, ConnectionFacts) {
  EXPECT_EQ(dictionary.GetProviderName(), "PostgreSQL");
  EXPECT_TRUE(dictionary.SupportsSchemas());
  connection.SetServer("db.example");
  connection.SetPort(5433);
  connection.SetUsername("ann");
  connection.SetDatabase("sales");
  EXPECT_EQ(dictionary.GetConnectionText(), "ann@db.example:5433:sales");
  EXPECT_EQ(dictionary.GetDatabaseName(), "sales");
}

TEST_F(PostgresDictionary, SupportsSchemasByProvider) {
  const struct {
    const char *Provider;
    bool Expected;
  } cases[] = {{"SQLite", false}, {"ACCESS", false},    {"dbf", false},
               {"Dbf ", true},    {"PostgreSQL", true}, {"MySQL", true}};
  // The provider is read from the connection each time it is asked.
  for (const auto &c : cases) {
    connection.SetProviderName(c.Provider);
    EXPECT_EQ(dictionary.GetProviderName(), c.Provider);
    EXPECT_EQ(dictionary.SupportsSchemas(), c.Expected) << c.Provider;
  }
}

// A provider with no dialect is refused when it is set. A dictionary never given a connection
// throws on any call that needs one, apart from the two checked at the end.
TEST(Dictionary, WithoutDialectOrConnectionFailsClearly) {
  TDBConnection connection;
  connection.SetProviderName("NoSuchDatabase");
  TPostgresDBDictionary dictionary;
  EXPECT_THROW(dictionary.SetConnection(&connection), EQuenbyError);
  TPostgresDBDictionary unset;
  EXPECT_THROW(unset.QuoteName("x"), EQuenbyError);
  EXPECT_THROW(unset.GetTables("public"), EQuenbyError);
  // These two never raise: a run must go on without them.
  EXPECT_EQ(unset.GetCurrentSchema(), "public");
  EXPECT_EQ(unset.GetRecordCount("select 1"), -1);
}

// A restriction wrapped in quotes, with every inner quote doubled, stands for the name inside.
// Anything else is taken as it is: "a"b" has a lone inner quote and is kept whole, and a single
// quote character is kept too.
TEST(DictionaryMetaData, QuotedRestrictionsStandForTheNameInside) {
  const struct {
    const char *Restriction, *Name;
  } cases[] = {
      {"\"MixedCase\"", "MixedCase"}, {"\"a\"\"b\"", "a\"b"}, {"plain", "plain"}, {"a\"b", "a\"b"},
      {"\"a\"b\"", "\"a\"b\""},       {"\"", "\""},           {"\"\"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MetaDataName(c.Restriction), c.Name) << c.Restriction;
}

// Both refusals happen before the unconnected connection is used: "Procedures" is a kind the
// reader does not know, and INDEX_NAME is a restriction that "Tables" does not take.
TEST(DictionaryMetaData, UnknownKindOrRestrictionIsRefused) {
  TDBConnection connection;
  TNameValueList restrictions;
  EXPECT_THROW(ReadMetaData(connection, "Procedures", restrictions), EQuenbyError);
  restrictions.SetValue("INDEX_NAME", "x");
  EXPECT_THROW(ReadMetaData(connection, "Tables", restrictions), EQuenbyError);
}
