/*
 * Checks how PostgreSQL column types map to TFieldType values. Suite setup creates domains,
 * domains over domains and an enum in the test schema, then one table whose column cI has the type
 * of TypeCases[I]. The tests describe that table on the connection, resolve domain oids to their
 * base types through the connection's cache, and check the type of a statement parameter; one test
 * uses the mapping functions without a server.
 */
#include "platform/data/FieldTypes.h"
#include "DataFixture.h"

namespace {

// A declaration as written in CREATE TABLE, and the field type its column must describe as.
struct TypeCase {
  const char *declaration;
  TFieldType expected;
};

// Column declarations as a user writes them, and the field type each must give.
const TypeCase TypeCases[] = {
    {"smallint", ftSmallint},
    {"integer", ftInteger},
    {"bigint", ftLargeint},
    {"serial", ftInteger},
    {"boolean", ftBoolean},
    {"real", ftFloat},
    {"double precision", ftFloat},
    {"money", ftCurrency},
    {"numeric(10,2)", ftBCD},
    {"numeric", ftBCD},
    {"date", ftDate},
    {"time", ftTime},
    {"time with time zone", ftTime},
    {"timestamp", ftDateTime},
    {"timestamp with time zone", ftDateTime},
    {"bytea", ftBlob},
    {"text", ftWideMemo},
    {"varchar", ftWideMemo},
    {"varchar(10)", ftString},
    {"char(3)", ftString},
    {"json", ftWideMemo},
    {"jsonb", ftWideMemo},
    {"xml", ftWideMemo},
    {"uuid", ftString},
    {"interval", ftString},
    {"integer[]", ftString},
    {"d_blob", ftBlob},
    {"d_text", ftWideMemo},
    {"d_short", ftString},
    {"d_long", ftWideMemo},
    {"d_of_blob", ftBlob},
    {"d_of_short", ftString},
    {"mood", ftString},
};

class FieldTypesTest : public DataTest {
protected:
  // Domains are created before the table uses them, and each domain over a domain after its base.
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    const QString s = Schema();
    Admin().Exec(QString("CREATE DOMAIN %1.d_blob AS bytea").arg(s));
    Admin().Exec(QString("CREATE DOMAIN %1.d_text AS text CHECK (VALUE <> '')").arg(s));
    Admin().Exec(QString("CREATE DOMAIN %1.d_short AS varchar(10)").arg(s));
    Admin().Exec(QString("CREATE DOMAIN %1.d_long AS varchar").arg(s));
    Admin().Exec(QString("CREATE DOMAIN %1.d_of_blob AS %1.d_blob").arg(s));
    Admin().Exec(QString("CREATE DOMAIN %1.d_of_short AS %1.d_short").arg(s));
    Admin().Exec(QString("CREATE TYPE %1.mood AS ENUM ('sad', 'happy')").arg(s));
    QStringList columns;
    for (size_t i = 0; i < std::size(TypeCases); ++i) {
      QString type = TypeCases[i].declaration;
      // Types created by the suite must be qualified with the schema; built-in ones are not.
      if (type.startsWith("d_") || type == "mood")
        type = s + "." + type;
      columns << QString("c%1 %2").arg(i).arg(type);
    }
    Admin().Exec(QString("CREATE TABLE %1.all_types (%2)").arg(s, columns.join(", ")));
  }

  // Returns the TypeCases position, which is also the N in the column name cN, or -1 for an
  // unknown declaration.
  static int CaseIndex(const char *declaration) {
    for (size_t i = 0; i < std::size(TypeCases); ++i)
      if (qstrcmp(TypeCases[i].declaration, declaration) == 0)
        return int(i);
    return -1;
  }

  TPgOid TypeOid(const QString &name) {
    // Casting to regtype makes the server resolve the name to its type oid.
    return Conn.FirstValue("SELECT $1::regtype::oid", {TPgValue::Text(name)})->toUInt();
  }
};

TEST(FieldTypeTable, BaseTypesWithoutServer) {
  EXPECT_EQ(FieldTypeOfBaseType(pgoid::Varchar, -1), ftWideMemo);
  // A varchar without a length, typmod -1, is a wide memo; with a typmod it is a string.
  EXPECT_EQ(FieldTypeOfBaseType(pgoid::Varchar, 14), ftString);
  EXPECT_EQ(FieldTypeOfBaseType(pgoid::Bytea, -1), ftBlob);
  EXPECT_EQ(FieldTypeOfBaseType(pgoid::Oid, -1), ftString);
  // An oid the table does not know falls back to ftString.
  EXPECT_EQ(FieldTypeOfBaseType(123456, -1), ftString);
  EXPECT_TRUE(IsBinaryLob(ftBlob) && IsLob(ftBlob) && !IsTextLob(ftBlob));
  EXPECT_TRUE(IsTextLob(ftWideMemo) && IsTextLob(ftMemo) && IsLob(ftWideMemo));
  for (TFieldType type : {ftString, ftInteger, ftLargeint, ftDateTime, ftBCD})
    EXPECT_FALSE(IsLob(type)) << type;
}

TEST_F(FieldTypesTest, DescribedColumnsOfEveryKind) {
  const TPgStatementInfo info = Conn.Describe("SELECT * FROM " + T("all_types"));
  ASSERT_EQ(info.Columns.size(), qsizetype(std::size(TypeCases)));
  for (size_t i = 0; i < std::size(TypeCases); ++i)
    EXPECT_EQ(info.Columns[i].FieldType, TypeCases[i].expected) << TypeCases[i].declaration;
  EXPECT_EQ(info.Columns[0].Name, "c0");
}

TEST_F(FieldTypesTest, DomainOidsResolveToTheirBase) {
  for (const TypeCase &c : TypeCases) {
    const QString name = c.declaration;
    if (!name.startsWith("d_"))
      continue;
    const TPgOid oid = TypeOid(T(name));
    // Types created by the suite have oids at or above the first created-object oid.
    EXPECT_GE(oid, pgoid::FirstCreatedObject);
    EXPECT_EQ(Conn.FieldTypeOf(oid, -1), c.expected) << c.declaration;
  }
  // A domain over a domain resolves to the innermost base with its typmod; PostgreSQL stores
  // varchar(10) with typmod 14, the length plus 4.
  EXPECT_EQ(Conn.BaseTypeOf(TypeOid(T("d_of_short")), -1),
            (std::pair<TPgOid, int>(pgoid::Varchar, 14)));
  // A later lookup comes from the cache even with the catalog row gone.
  const TPgOid shortOid = TypeOid(T("d_of_short"));
  // A domain that has not been looked up before is resolved now and cached before it is dropped.
  Admin().Exec(QString("CREATE DOMAIN %1.d_gone AS bytea").arg(Schema()));
  const TPgOid gone = TypeOid(T("d_gone"));
  EXPECT_EQ(Conn.FieldTypeOf(gone, -1), ftBlob);
  Admin().Exec(QString("DROP DOMAIN %1.d_gone").arg(Schema()));
  // The type is still known after the catalog row is gone, so the answer comes from the cache.
  EXPECT_EQ(Conn.FieldTypeOf(gone, -1), ftBlob);
  EXPECT_EQ(Conn.FieldTypeOf(shortOid, -1), ftString);
}

TEST_F(FieldTypesTest, ParameterOfDomainTypeIsResolved) {
  const TPgStatementInfo info = Conn.Describe(
      QString("INSERT INTO %1 (c%2) VALUES ($1)").arg(T("all_types")).arg(CaseIndex("d_blob")));
  ASSERT_EQ(info.ParamTypes.size(), 1);
  // The parameter keeps the domain's own oid, and ParamBaseTypes holds its base.
  EXPECT_EQ(info.ParamTypes[0], TypeOid(T("d_blob")));
  EXPECT_EQ(info.ParamBaseTypes[0], pgoid::Bytea);
}

} // namespace
