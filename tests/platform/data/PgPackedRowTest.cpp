/*
 * Packs lists of held cells into one byte row with PackRow, then reads each cell back with
 * PackedCell from the row, the cell count and its index. The cases cover no cells, NULLs, empty
 * text, NUL bytes, and prefixes whose stated length differs from the bytes held.
 */
#include "platform/data/PgPackedRow.h"

#include <gtest/gtest.h>

namespace {

TPgHeldValue Held(const QByteArray &data, qint64 length = -1) {
  return {data, false, length};
}

TEST(PackedRowTest, EveryValueReadsBackAsItWasPacked) {
  const QByteArray big(70000, '\xff');
  const struct {
    const char *Name;
    std::vector<TPgHeldValue> Cells;
  } cases[] = {
      {"no fields", {}},
      {"NULLs only", {TPgHeldValue(), TPgHeldValue()}},
      {"empty text beside NULL", {Held(""), TPgHeldValue(), Held("")}},
      {"bytes with NUL", {Held(QByteArray("\0a\0", 3)), Held("x")}},
      {"prefix of a long value between others",
       {Held("1"), Held("start", 5000000000LL), TPgHeldValue(), Held(big)}},
      {"prefix of an empty start", {Held("", 0), Held("after")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const int count = int(c.Cells.size());
    const QByteArray row = PackRow(c.Cells);
    for (int i = 0; i < count; ++i) {
      const TPgPackedCell cell = PackedCell(row, count, i);
      EXPECT_EQ(cell.Null, c.Cells[i].Null) << i;
      // A NULL cell reads back with length -1 whatever it was packed with. Any other cell keeps
      // its packed length: -1 from Held without a length, 5000000000 for the five-byte "start".
      EXPECT_EQ(cell.Length, c.Cells[i].Null ? -1 : c.Cells[i].Length) << i;
      EXPECT_EQ(cell.Data.toByteArray(), c.Cells[i].Null ? QByteArray() : c.Cells[i].Data) << i;
    }
  }
}

} // namespace
