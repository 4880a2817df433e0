// Table descriptions and the split of result fields into LOB and name fields.
#include "db/TableInfo.h"
#include "db/FieldTypesInfo.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

// Rows are keyed ignoring case: setting "code" replaced the row for "Code", so one row remains,
// holding "text", and either spelling reads it.
TEST(TableInfo, ColumnsDifferingInCaseShareOneRowPerList) {
  TTableInfo info;
  info.Columns = {"Code", "code"};
  info.ColumnTypes.SetValue("Code", "integer");
  info.ColumnTypes.SetValue("code", "text");
  info.PrimaryKeys.SetBool("Code", true);
  EXPECT_EQ(info.ColumnTypes.Count(), 1);
  EXPECT_EQ(info.ColumnTypes.Value("Code"), "text");
  EXPECT_EQ(info.ColumnTypes.Value("code"), "text");
  EXPECT_TRUE(info.PrimaryKeys.Bool("code"));
}

// Columns without a row read as an empty value or as false.
TEST(TableInfo, MissingRowsReadEmptyAndNotSet) {
  TTableInfo info;
  info.Columns = {"a"};
  EXPECT_EQ(info.ColumnTypes.Value("a"), "");
  EXPECT_EQ(info.DefaultValues.Value("a"), "");
  EXPECT_FALSE(info.PrimaryKeys.Bool("a"));
  EXPECT_FALSE(info.AutoIncrements.Bool("a"));
  EXPECT_FALSE(info.NotNulls.Bool("a"));
}

TEST(FieldTypesInfo, SplitsFieldsIntoLobAndNameLists) {
  struct Field {
    const char *name;
    TFieldType type;
  } fields[] = {{"b", ftBlob},   {"t", ftWideMemo}, {"i", ftInteger}, {"m", ftMemo},
                {"s", ftString}, {"d", ftDateTime}, {"n", ftBCD},     {"l", ftLargeint}};
  TFieldTypesInfo info;
  // Clear removes anything left from earlier use, so "stale" is gone.
  info.AllFields = {"stale"};
  info.Clear();
  for (const Field &f : fields)
    info.AddField(f.name, f.type);
  EXPECT_EQ(info.AllFields, QStringList({"b", "t", "i", "m", "s", "d", "n", "l"}));
  // Blob, wide memo and memo fields are LOBs, in input order; every field except the blob counts
  // as non-binary.
  EXPECT_EQ(info.LobFields, QStringList({"b", "t", "m"}));
  EXPECT_EQ(info.NonBinaryFields, QStringList({"t", "i", "m", "s", "d", "n", "l"}));
}
