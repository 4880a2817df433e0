/*
 * Chooses the wrap mode for a whole document by looking in each paragraph for a run longer than
 * LongestWord between two line-break opportunities. One such run in any paragraph is enough to
 * make every paragraph break anywhere.
 */
#include "platform/widgets/TextWrap.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace {

// Longer words than this are rare in text and cheap to read again per line.
constexpr qsizetype LongestWord = 1000;

bool HasLongWord(const QString &text) {
  // A text no longer than the limit cannot hold a longer run.
  if (text.size() <= LongestWord)
    return false;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  qsizetype last = 0;
  for (qsizetype next = breaks.toNextBoundary(); next >= 0; next = breaks.toNextBoundary()) {
    // Example: 1,500 characters without a break give one gap of 1,500, so the result is true.
    if (next - last > LongestWord)
      return true;
    last = next;
  }
  return false;
}

} // namespace

QTextOption::WrapMode LinearWrapMode(const QTextDocument &document) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    if (HasLongWord(block.text()))
      return QTextOption::WrapAnywhere;
  return QTextOption::WrapAtWordBoundaryOrAnywhere;
}
