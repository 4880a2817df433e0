/*
 * Stores each message as a time-stamped line and keeps a running count of UTF-8 bytes, so the cap
 * test never builds a string. On every 1001st append with a cap set, text over the cap is rebuilt
 * as bytes, cut to "......" and a tail, and split back into lines.
 */
#include "app/MemoryLogAppender.h"

#include "platform/core/Text.h"

namespace {

// Splits at CR LF, CR and LF alike; a text ending in a line break gives no
// empty last item.
QStringList SplitLines(const QString &text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
      continue;
    lines.append(text.mid(start, i - start));
    if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  if (start < size)
    lines.append(text.mid(start));
  return lines;
}

const QString LineEnd = QStringLiteral("\r\n");

} // namespace

TMemoryLogAppender::~TMemoryLogAppender() {
  DetachFromLoggers();
}

void TMemoryLogAppender::Append(const QString &message) {
  const QString line = FormatLine(QDateTime::currentDateTime(), message);
  std::lock_guard lock(Mutex);
  AddLineLocked(line);
  TrimToMaxLengthLocked();
}

QString TMemoryLogAppender::FormatLine(const QDateTime &time, const QString &message) {
  return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz")) + QLatin1Char('\t') + message;
}

QString TMemoryLogAppender::GetText() const {
  std::lock_guard lock(Mutex);
  QString text;
  text.reserve(TextBytes);
  for (const QString &line : FLines)
    text += line + LineEnd;
  return text;
}

QStringList TMemoryLogAppender::Lines() const {
  std::lock_guard lock(Mutex);
  return FLines;
}

void TMemoryLogAppender::Clear() {
  std::lock_guard lock(Mutex);
  FLines.clear();
  TextBytes = 0;
}

qint32 TMemoryLogAppender::MaxLength() const {
  std::lock_guard lock(Mutex);
  return FMaxLength;
}

void TMemoryLogAppender::SetMaxLength(qint32 maxLength) {
  std::lock_guard lock(Mutex);
  FMaxLength = maxLength;
}

void TMemoryLogAppender::AddLineLocked(const QString &line) {
  FLines.append(line);
  // Counts UTF-8 bytes plus two for CR LF, matching the byte text that trimming builds.
  TextBytes += Utf8Length(line) + LineEnd.size();
}

void TMemoryLogAppender::TrimToMaxLengthLocked() {
  // A cap of zero or below turns trimming off and leaves the counter untouched.
  if (FMaxLength <= 0)
    return;
  if (TrimCounter < 1000) {
    ++TrimCounter;
    return;
  }
  TrimCounter = 0;
  if (TextBytes <= FMaxLength)
    return;
  QByteArray text;
  text.reserve(TextBytes);
  for (const QString &line : std::as_const(FLines))
    text += (line + LineEnd).toUtf8();
  const QString kept =
      QStringLiteral("......") + QString::fromUtf8(Utf8Tail(text, qint64(FMaxLength) - 6));
  FLines.clear();
  TextBytes = 0;
  // SplitLines yields no empty item after the final CR LF, so no blank line is added. The mark
  // joins whatever part of a line starts the tail.
  for (const QString &line : SplitLines(kept))
    AddLineLocked(line);
}
