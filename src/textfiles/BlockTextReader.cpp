/*
 * Hands out lines from a list that LoadBlock refills one block at a time, reading from the open
 * file or, for a file below the memory-copy limit, from an in-memory copy. BlockEnd ends each
 * block just after its last line break, or at a character boundary when it holds none. In that
 * case the decoded text waits in FCarry and is put before the next block's first line. Unit size
 * and byte order follow the encoding name.
 */
#include "textfiles/BlockTextReader.h"

#include "app/Log.h"
#include "platform/core/Exception.h"
#include "textfiles/FileUtils.h"

#include <QBuffer>
#include <QFile>

namespace {

constexpr quint16 LF = 0x0A;
constexpr quint16 CR = 0x0D;

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
bool IsHighSurrogate(quint16 u) {
  return u >= 0xD800 && u <= 0xDBFF;
}

// The byte-order mark of the encoding when the bytes start with it.
qsizetype LeadingMarkLength(const QByteArray &bytes, const QString &encoding) {
  // Only the mark of the encoding in use is removed; any other name looks for the UTF-8 mark.
  if (encoding == QLatin1String(EncodingUnicode))
    return bytes.startsWith("\xFF\xFE") ? 2 : 0;
  if (encoding == QLatin1String(EncodingUnicodeBE))
    return bytes.startsWith("\xFE\xFF") ? 2 : 0;
  return bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

} // namespace

TBlockTextReader::TBlockTextReader(qint64 blockSize, qint64 memoryCopyLimit)
    : FBlockSize(std::max<qint64>(1, blockSize)), FMemoryCopyLimit(memoryCopyLimit) {}

TBlockTextReader::~TBlockTextReader() = default;

void TBlockTextReader::OpenTextFile(const QString &fileName) {
  FFileName = fileName;
  FBOMName = DetectBOM(fileName);
  SetEncodingName(QLatin1String(EncodingAutoDetect));
  FSource = nullptr;
  FMemoryStream.reset();
  FFileStream = std::make_unique<QFile>(fileName);
  if (!FFileStream->open(QIODevice::ReadOnly))
    throw EQuenbyError(
        QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, FFileStream->errorString()));
  FFileSize = FFileStream->size();
  FSource = FFileStream.get();
  // Below the limit the whole file is read into a QBuffer and read from there; FFileSize is
  // retaken from what readAll returned.
  if (FFileSize < FMemoryCopyLimit) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(FFileStream->readAll());
    buffer->open(QIODevice::ReadOnly);
    FFileSize = buffer->size();
    FSource = buffer.get();
    FMemoryStream = std::move(buffer);
  }
  SeekTo(0);
}

void TBlockTextReader::SetEncodingName(const QString &name) {
  FEncodingName = (name.isEmpty() || name == QLatin1String(EncodingAutoDetect))
                      ? BOMToEncodingName(FBOMName)
                      : name;
  TLog::Global().Debug(QStringLiteral("BlockTextReader EncodingName ") + FEncodingName);
}

void TBlockTextReader::SeekTo(qint64 offset) {
  if (FSource)
    FSource->seek(std::clamp<qint64>(offset, 0, FFileSize));
  FLines.clear();
  FLineIndex = 0;
  FCarry.clear();
  FLineCut = false;
}

bool TBlockTextReader::HasNextLine() const {
  return FLineIndex < FLines.size() || (FSource && FSource->pos() < FFileSize);
}

const QString &TBlockTextReader::ReadLine() {
  // Loops because a block ending inside a long line yields only carry, no lines; past the end an
  // empty string comes back.
  while (FLineIndex >= FLines.size() && FSource && FSource->pos() < FFileSize)
    LoadBlock();
  FCurrentLine = FLineIndex < FLines.size() ? FLines[FLineIndex++] : QString();
  return FCurrentLine;
}

void TBlockTextReader::LoadBlock() {
  const qint64 start = FSource->pos();
  const qint64 want = std::min(start + FBlockSize, FFileSize);
  // A few bytes past the block show whether a CR is followed by LF and where
  // the character at the end finishes.
  const QByteArray buf = FSource->read(std::min(want + 4, FFileSize) - start);
  if (buf.isEmpty()) {
    FFileSize = start; // the file shrank under the reader
    return;
  }
  bool cut = false;
  // CharBoundary may land up to four bytes past want, so the end is clamped to what was read and
  // the source rewinds to it.
  const qint64 end = std::min(BlockEnd(buf, start, want, cut), start + buf.size());
  FSource->seek(end);
  QByteArray bytes = buf.left(end - start);
  if (start == 0)
    bytes.remove(0, LeadingMarkLength(bytes, FEncodingName));
  const QString text = DecodeText(bytes, FEncodingName);
  FLineIndex = 0;
  // No line ends in this block: its text joins the carry and the list stays empty, so ReadLine
  // loads again.
  if (cut) {
    FCarry += text;
    FLines.clear();
    FLineCut = true;
    return;
  }
  FLines = SplitTextLines(text);
  // The carried start goes before the first line, or becomes a line of its own when the block
  // decoded to nothing.
  if (FLineCut) {
    if (FLines.isEmpty())
      FLines.append(FCarry);
    else
      FLines[0].prepend(FCarry);
    FCarry.clear();
    FLineCut = false;
  }
}

qint64 TBlockTextReader::BlockEnd(const QByteArray &buf, qint64 start, qint64 want,
                                  bool &cut) const {
  const int unit = UnitSize();
  qint64 span = want - start;
  // Rounds the span down to whole units, but to at least one: for UTF-16 a block size of 5 gives
  // 4, and a block size of 1 gives 2.
  span = std::max<qint64>(unit, span - span % unit);
  const qint64 aligned = std::min(start + span, FFileSize);
  cut = false;
  if (aligned >= FFileSize)
    return FFileSize;
  const qint64 afterBreak = LineBreakEnd(buf, start, aligned);
  if (afterBreak > start)
    return afterBreak;
  const qint64 end = std::min(CharBoundary(buf, start, aligned), FFileSize);
  cut = end < FFileSize; // a character may run up to the end of the file
  return end;
}

// Just after the last line break that ends within the block, or start when
// the block holds none. A CR as the block's last unit takes a following LF.
qint64 TBlockTextReader::LineBreakEnd(const QByteArray &buf, qint64 start, qint64 want) const {
  const int unit = UnitSize();
  for (qint64 i = want - start; i >= unit; i -= unit) {
    const quint16 u = UnitAt(buf, i - unit);
    if (u == LF)
      return start + i;
    if (u == CR) {
      // The extra bytes read past the block let a CR LF that straddles the block end stay one
      // break.
      const bool lfFollows = i + unit <= buf.size() && UnitAt(buf, i) == LF;
      return start + i + (lfFollows ? unit : 0);
    }
  }
  return start;
}

// A cut near want that falls between two characters, never inside one.
qint64 TBlockTextReader::CharBoundary(const QByteArray &buf, qint64 start, qint64 want) const {
  qint64 q = want - start;
  if (UnitSize() == 2) {
    // A high surrogate just before the cut moves to the next block with its low half.
    if (IsHighSurrogate(UnitAt(buf, q - 2)))
      q -= 2;
    // When that leaves nothing, as with a two-byte block over a surrogate pair, the cut moves past
    // four bytes instead.
    return start + (q > 0 ? q : std::min<qint64>(4, buf.size()));
  }
  while (q > 0 && q < buf.size() && IsUtf8Continuation(buf[q]))
    --q;
  if (q > 0)
    return start + q;
  // Backing off reached the block start, so the cut moves forward past the character instead; a
  // character longer than the block still makes progress.
  q = want - start;
  while (q < buf.size() && IsUtf8Continuation(buf[q]))
    ++q;
  return start + q;
}

int TBlockTextReader::UnitSize() const {
  return (FEncodingName == QLatin1String(EncodingUnicode) ||
          FEncodingName == QLatin1String(EncodingUnicodeBE))
             ? 2
             : 1;
}

quint16 TBlockTextReader::UnitAt(const QByteArray &buf, qsizetype index) const {
  if (UnitSize() == 1)
    return static_cast<unsigned char>(buf[index]);
  const auto a = static_cast<unsigned char>(buf[index]);
  const auto b = static_cast<unsigned char>(buf[index + 1]);
  return FEncodingName == QLatin1String(EncodingUnicodeBE) ? quint16(a << 8 | b)
                                                           : quint16(b << 8 | a);
}
