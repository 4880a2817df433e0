/*
 * Checks TNameValueList, an ordered list of name/value rows whose lookups by name ignore letter
 * case. SetValue appends a new name, or overwrites the value of a name already present while
 * keeping that row's first spelling and position. Value, Bool and IndexOfName read rows back by
 * name, and Remove deletes one. Booleans are stored as the texts "-1" and "0". TextToBool reads
 * numbers and true/false words, and falls back to the caller's default for any other text.
 */
#include "db/NameValueList.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

TEST(NameValueList, LooksUpNamesWithoutRegardToCaseAndKeepsOrder) {
  TNameValueList list;
  list.SetValue("Zeta", "1");
  list.SetValue("alpha", "2");
  list.SetValue("Mid", "3");
  EXPECT_EQ(list.Names(), QStringList({"Zeta", "alpha", "Mid"}));
  EXPECT_EQ(list.Value("ZETA"), "1");
  EXPECT_EQ(list.Value("Alpha"), "2");
  EXPECT_EQ(list.IndexOfName("mid"), 2);
  EXPECT_EQ(list.Value("missing"), "");
  EXPECT_EQ(list.IndexOfName("missing"), -1);
}

TEST(NameValueList, SettingAPresentNameReplacesItsRowInPlace) {
  TNameValueList list;
  list.SetValue("id", "integer");
  list.SetValue("Name", "text");
  // ID differs from id only in case, so it overwrites row 0 instead of adding a third row.
  list.SetValue("ID", "bigint");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Name(0), "id") << "the row keeps its first spelling and position";
  EXPECT_EQ(list.ValueFromIndex(0), "bigint");
  EXPECT_EQ(list.ToLines(), QStringList({"id=bigint", "Name=text"}));
  list.Remove("NAME");
  EXPECT_EQ(list.Names(), QStringList({"id"}));
}

TEST(NameValueList, NamesAndValuesMayHoldTheSeparator) {
  TNameValueList list;
  // Both name and value contain "=", the separator ToLines writes, yet lookup still finds the
  // whole name.
  list.SetValue("a=b", "c=d");
  EXPECT_EQ(list.Value("A=B"), "c=d");
}

TEST(NameValueList, BooleansAreWrittenMinusOneAndZero) {
  TNameValueList list;
  list.SetBool("key", true);
  list.SetBool("other", false);
  EXPECT_EQ(list.Value("key"), "-1");
  EXPECT_EQ(list.Value("other"), "0");
  EXPECT_TRUE(list.Bool("KEY"));
  EXPECT_FALSE(list.Bool("other", true));
  EXPECT_FALSE(list.Bool("missing"));
  EXPECT_TRUE(list.Bool("missing", true));
}

TEST(NameValueList, ReadsBooleanTexts) {
  struct Case {
    const char *text;
    bool withFalseDefault;
    bool withTrueDefault;
  } cases[] = {
      {"-1", true, true},       {"1", true, true},    {"2", true, true},    {"True", true, true},
      {"TRUE", true, true},     {"true", true, true}, {"0", false, false},  {"False", false, false},
      {"false", false, false},  {"", false, true},    {"yes", false, true}, {"nan", false, true},
      {"Checked", false, true},
  };
  // Each text is read with both defaults. A case whose two results differ, such as "yes" giving
  // false and then true, shows the text was not recognised and the default came back. "2" reads
  // true, so more than -1 and 1 count as true.
  for (const Case &c : cases) {
    EXPECT_EQ(TNameValueList::TextToBool(c.text, false), c.withFalseDefault) << c.text;
    EXPECT_EQ(TNameValueList::TextToBool(c.text, true), c.withTrueDefault) << c.text;
  }
}
