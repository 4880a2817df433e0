/*
 * Measures and cuts QStrings by their UTF-8 size, one code point at a time, so a surrogate pair is
 * never split. It also decodes UTF-8 into text and takes a byte-level tail that starts on a code
 * point boundary.
 */
#include "platform/core/Text.h"

#include <QStringDecoder>

namespace {

// UTF-8 size of the code point starting at index i, and how many QChars it spans.
int CodePointBytes(const QString &text, qsizetype i, int *units) {
  const char16_t c = text.at(i).unicode();
  *units = 1;
  if (c < 0x80)
    return 1;
  if (c < 0x800)
    return 2;
  // A high surrogate followed by a low one is one 4-byte code point spanning two QChars. An
  // unpaired surrogate counts as 3 bytes.
  if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
    *units = 2;
    return 4;
  }
  return 3;
}

} // namespace

QString Utf8Text(QByteArrayView utf8) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder.decode(utf8);
}

qint64 Utf8Length(const QString &text) {
  qint64 bytes = 0;
  for (qsizetype i = 0; i < text.size();) {
    int units = 0;
    bytes += CodePointBytes(text, i, &units);
    i += units;
  }
  return bytes;
}

QString CutUtf8(const QString &text, qint64 maxBytes) {
  qint64 bytes = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    int units = 0;
    const int size = CodePointBytes(text, i, &units);
    // The cut stops before the first code point that would pass the limit. For example, "aé" with
    // maxBytes 2 gives "a", since 1 + 2 > 2.
    if (bytes + size > maxBytes)
      break;
    bytes += size;
    i += units;
  }
  return text.left(i);
}

QString DropUtf8(const QString &text, qint64 dropBytes) {
  // Dropping more bytes than the text holds makes the limit negative, which gives the empty text.
  return CutUtf8(text, Utf8Length(text) - dropBytes);
}

QByteArray Utf8Tail(const QByteArray &utf8, qint64 maxBytes) {
  if (maxBytes <= 0)
    return {};
  qsizetype start = utf8.size() - qMin<qsizetype>(utf8.size(), maxBytes);
  // Skips continuation bytes (10xxxxxx), so the tail starts at a code point's first byte and may
  // be shorter than maxBytes.
  while (start < utf8.size() && (static_cast<uchar>(utf8.at(start)) & 0xC0) == 0x80)
    ++start;
  return utf8.mid(start);
}
