/*
 * Counts and cuts UTF-8 bytes straight from the UTF-16 units, one code point at a time, so no
 * encoded copy is made; DropUtf8 is CutUtf8 with a limit taken from the total.
 */
#include "db/DBText.h"

#include "platform/core/Text.h"

namespace dbtext {

namespace {

// UTF-8 size of the code point starting at index i, and how many QChars it spans.
int CodePointBytes(const QString &text, int i, int *units) {
  const char16_t c = text.at(i).unicode();
  *units = 1;
  if (c < 0x80)
    return 1;
  if (c < 0x800)
    return 2;
  // A surrogate pair takes two units and four bytes; an unpaired surrogate falls through and
  // counts as three.
  if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
    *units = 2;
    return 4;
  }
  return 3;
}

} // namespace

QString TrimControls(const QString &text) {
  return ::TrimControls(text);
}

int Utf8Length(const QString &text) {
  int bytes = 0;
  for (int i = 0; i < text.size();) {
    int units = 0;
    bytes += CodePointBytes(text, i, &units);
    i += units;
  }
  return bytes;
}

QString CutUtf8(const QString &text, int maxBytes) {
  int bytes = 0;
  int i = 0;
  while (i < text.size()) {
    int units = 0;
    const int size = CodePointBytes(text, i, &units);
    // Stops before a character that would cross the limit: "aé" with maxBytes 2 gives "a".
    if (bytes + size > maxBytes)
      break;
    bytes += size;
    i += units;
  }
  return text.left(i);
}

QString DropUtf8(const QString &text, int dropBytes) {
  return CutUtf8(text, Utf8Length(text) - dropBytes);
}

} // namespace dbtext
