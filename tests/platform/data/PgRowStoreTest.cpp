/*
 * Exercises the row store through its public calls: rows come in packed in bulk through Append, or
 * as held values through Insert, Replace and PushBack. Each test reads them back cell by cell to
 * check their order and contents. Rows or fields outside the store are expected to raise the
 * program's error type.
 */
#include "platform/data/PgRowStore.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace {

std::vector<TPgHeldValue> Row(const QByteArray &a, const QByteArray &b) {
  return {{a, false, -1}, {b, false, -1}};
}

QByteArray Packed(const QByteArray &a, const QByteArray &b) {
  return PackRow(Row(a, b));
}

// Joins one field of every row in order, so a single string such as "x23p" pins the order of all
// the rows.
QByteArray Column(const TPgRowStore &store, int field) {
  QByteArray all;
  for (qint64 row = 0; row < store.Count(); ++row)
    all += store.Cell(row, field).Data.toByteArray();
  return all;
}

TEST(RowStoreTest, RowsKeepTheirOrderThroughInsertsErasesAndAPendingLastRow) {
  TPgRowStore store;
  store.Reset(2);
  std::vector<QByteArray> first{Packed("1", "a"), Packed("2", "b")};
  store.Append(std::move(first));
  store.Insert(1, Row("x", "pending"));
  EXPECT_EQ(Column(store, 0), "1x2");
  store.Erase(0);
  EXPECT_EQ(Column(store, 0), "x2");
  // A pending row at the end stays last while more rows arrive.
  store.Insert(2, Row("p", "end"));
  // Rows are now x, 2, p. Taking p off, appending 3 and pushing p back keeps the pending row last,
  // giving x23p.
  QByteArray pending = store.TakeLast();
  std::vector<QByteArray> more{Packed("3", "c")};
  store.Append(std::move(more));
  store.PushBack(std::move(pending));
  EXPECT_EQ(Column(store, 0), "x23p");
  // The second value holds 10 bytes but states a length of 70000, and Held must hand back that
  // stated length rather than the size of the data.
  store.Replace(1, {{"2", false, -1}, {QByteArray(10, 'z'), false, 70000}});
  const TPgHeldValue held = store.Held(1, 1);
  EXPECT_EQ(held.Length, 70000);
  EXPECT_EQ(held.Data, QByteArray(10, 'z'));
  EXPECT_FALSE(held.Null);
  store.Reset(2);
  EXPECT_TRUE(store.IsEmpty());
}

TEST(RowStoreTest, RowsAndFieldsOutsideTheStoreAreRefused) {
  TPgRowStore store;
  // After Reset(2) each row has two fields, so field 2 is out of range below. In an empty store,
  // row 0 and TakeLast are out of range too.
  store.Reset(2);
  EXPECT_THROW(store.Cell(0, 0), EQuenbyError);
  EXPECT_THROW(store.TakeLast(), EQuenbyError);
  EXPECT_THROW(store.Insert(1, Row("a", "b")), EQuenbyError);
  store.Insert(0, Row("a", "b"));
  EXPECT_THROW(store.Cell(0, 2), EQuenbyError);
  EXPECT_THROW(store.Cell(1, 0), EQuenbyError);
  EXPECT_THROW(store.Erase(-1), EQuenbyError);
  EXPECT_NO_THROW(store.Cell(0, 1));
}

} // namespace
