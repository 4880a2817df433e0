/*
 * Text helpers that work on the UTF-8 bytes of a QString where lengths and positions matter,
 * converting back with QString::fromUtf8.
 */
#include "app/CommonUtils.h"

#include "platform/core/Text.h"

namespace {

QString FromBytes(const QByteArray &bytes) {
  return QString::fromUtf8(bytes);
}

QByteArray CharBytes(QChar character) {
  return QString(character).toUtf8();
}

} // namespace

QStringList SplitText(const QString &text, QChar delimiter) {
  QByteArray rest = TrimControls(text).toUtf8();
  // The delimiter is searched as its UTF-8 bytes, so a multi-byte character matches whole. Each
  // pass cuts off the piece before the first delimiter together with the delimiter; the rest
  // becomes the last piece, so "a,,b" gives "a", "" and "b".
  const QByteArray delimiterBytes = CharBytes(delimiter);
  QStringList pieces;
  for (qsizetype at = rest.indexOf(delimiterBytes); at >= 0; at = rest.indexOf(delimiterBytes)) {
    pieces.append(FromBytes(rest.left(at)));
    rest.remove(0, at + delimiterBytes.size());
  }
  pieces.append(FromBytes(rest));
  return pieces;
}

int CountText(const QString &sub, const QString &text) {
  const QByteArray needle = sub.toUtf8();
  if (needle.isEmpty())
    return 0;
  const QByteArray haystack = text.toUtf8();
  int count = 0;
  // The search resumes after each match, so occurrences never overlap: "aa" occurs once in "aaa".
  for (qsizetype at = haystack.indexOf(needle); at >= 0;
       at = haystack.indexOf(needle, at + needle.size()))
    ++count;
  return count;
}

int LastCharPos(QChar character, const QString &text) {
  const qsizetype at = text.toUtf8().lastIndexOf(CharBytes(character));
  // lastIndexOf counts from 0; adding 1 makes the position count from 1: '/' in "a/b" gives 2.
  return at < 0 ? -1 : static_cast<int>(at) + 1;
}

bool TextContains(const QString &text, const QString &sub) {
  return !sub.isEmpty() && text.contains(sub, Qt::CaseSensitive);
}

QString TextAfterLastChar(const QString &text, QChar character) {
  const qsizetype at = text.lastIndexOf(character);
  return at < 0 ? text : text.mid(at + 1);
}

QString TextAfter(const QString &text, const QString &separator) {
  const qsizetype at = text.indexOf(separator);
  return at < 0 ? QString() : text.mid(at + separator.size());
}

QString TextBefore(const QString &text, const QString &separator) {
  const qsizetype at = text.indexOf(separator);
  return at < 0 ? QString() : text.left(at);
}

QString TextBetween(const QString &text, const QString &startSeparator,
                    const QString &endSeparator) {
  return TextBefore(TextAfter(text, startSeparator), endSeparator);
}

QString PadLeftText(const QString &text, int length, QChar character) {
  // The shortfall is measured in bytes: "ab" padded to 5 gets three characters in front.
  const qsizetype missing = length - text.toUtf8().size();
  return missing <= 0 ? text : QString(missing, character) + text;
}

QString RightText(const QString &text, int count) {
  const QByteArray bytes = text.toUtf8();
  // A count at least the byte length keeps the whole text; zero or less gives an empty text.
  if (count >= bytes.size())
    return text;
  if (count <= 0)
    return QString();
  return FromBytes(Utf8Tail(bytes, count));
}

QString DropRightText(const QString &text, int count) {
  const QByteArray bytes = text.toUtf8();
  if (count >= bytes.size())
    return QString();
  if (count <= 0)
    return text;
  return DropUtf8(text, count);
}

QString RemoveTrailingChar(const QString &text, QChar character) {
  return text.endsWith(character) ? text.left(text.size() - 1) : text;
}

QByteArray TextToBytes(const QString &text) {
  return text.toUtf8();
}
