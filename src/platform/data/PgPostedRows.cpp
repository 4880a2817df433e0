#include "platform/data/PgPostedRows.h"

#include <algorithm>

void TPgPostedRows::Posted(qint64 row, std::vector<TPgHeldValue> before, bool inserted) {
  if (!Holds(row))
    FRows.push_back({row, std::move(before), inserted});
}

bool TPgPostedRows::Holds(qint64 row) const {
  return std::any_of(FRows.cbegin(), FRows.cend(),
                     [row](const TRow &held) { return held.Row == row; });
}

void TPgPostedRows::Moved(qint64 row, int delta) {
  if (delta < 0)
    FRows.erase(std::remove_if(FRows.begin(), FRows.end(),
                               [row](const TRow &held) { return held.Row == row; }),
                FRows.end());
  for (TRow &held : FRows)
    if (held.Row >= row + (delta < 0 ? 1 : 0))
      held.Row += delta;
}

std::vector<TPgPostedRows::TRow> TPgPostedRows::Take() {
  std::vector<TRow> rows = std::move(FRows);
  FRows.clear();
  std::sort(rows.begin(), rows.end(), [](const TRow &a, const TRow &b) { return a.Row > b.Row; });
  return rows;
}
