/*
 * Packs a row's held values into one byte array and reads one value back in place. Each header
 * word stores the running end offset into the data area, so a field's bytes run from the previous
 * field's end to its own.
 */
#include "platform/data/PgPackedRow.h"

#include "platform/core/Exception.h"

#include <cstring>

namespace {

// The top two bits flag NULL and a length prefix; the low 30 bits hold an end offset, which caps
// the data area at EndMask bytes, just under 1 GiB.
constexpr quint32 NullFlag = 0x80000000u, PrefixFlag = 0x40000000u, EndMask = 0x3fffffffu;

} // namespace

QByteArray PackRow(const std::vector<TPgHeldValue> &cells) {
  const qsizetype header = qsizetype(cells.size()) * 4;
  qsizetype size = header;
  for (const TPgHeldValue &cell : cells)
    size += cell.Null ? 0 : cell.Data.size() + (cell.Length >= 0 ? 8 : 0);
  if (size - header > qsizetype(EndMask))
    throw EQuenbyError(QStringLiteral("A row of the result is larger than 1 GiB and cannot be "
                                      "held in the grid."));
  QByteArray row(size, Qt::Uninitialized);
  char *out = row.data();
  quint32 end = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const TPgHeldValue &cell = cells[i];
    quint32 word = 0;
    if (cell.Null) {
      word = NullFlag;
    } else {
      char *target = out + header + end;
      if (cell.Length >= 0) {
        const qint64 length = cell.Length;
        std::memcpy(target, &length, 8);
        target += 8;
        end += 8;
        word = PrefixFlag;
      }
      if (!cell.Data.isEmpty())
        std::memcpy(target, cell.Data.constData(), size_t(cell.Data.size()));
      end += quint32(cell.Data.size());
    }
    // A NULL word still carries the running end, so the next field starts in the right place:
    // cells "ab", NULL, then "xyz" prefixed with Length 100 give ends 2, 2 and 13.
    word |= end;
    std::memcpy(out + 4 * i, &word, 4);
  }
  return row;
}

TPgPackedCell PackedCell(const QByteArray &row, int fieldCount, int field) {
  const char *base = row.constData();
  quint32 word = 0, before = 0;
  std::memcpy(&word, base + 4 * field, 4);
  if (field > 0)
    std::memcpy(&before, base + 4 * (field - 1), 4);
  TPgPackedCell cell;
  if (word & NullFlag)
    return cell;
  cell.Null = false;
  // A field's bytes start where the previous field's ended; field 0 starts at zero.
  const char *start = base + 4 * fieldCount + (before & EndMask);
  const char *end = base + 4 * fieldCount + (word & EndMask);
  if (word & PrefixFlag) {
    std::memcpy(&cell.Length, start, 8);
    start += 8;
  }
  cell.Data = QByteArrayView(start, end - start);
  return cell;
}
