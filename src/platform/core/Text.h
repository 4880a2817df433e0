#pragma once
// Text trimming shared by every layer: INI values, names, task settings and
// command-line arguments have always been trimmed of every character up to the
// blank (U+0000..U+0020), which QString::trimmed does not match (it keeps
// control characters and eats non-breaking spaces).

#include <QString>

inline QString TrimControls(const QString &text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && text.at(start).unicode() <= 32)
    ++start;
  while (end > start && text.at(end - 1).unicode() <= 32)
    --end;
  return text.mid(start, end - start);
}
