#include "textfiles/TxtFileLineCounter.h"

#include "platform/core/Exception.h"
#include "textfiles/FileUtils.h"

#include <QFile>
#include <cmath>

namespace {

constexpr quint16 LF = 0x0A;
constexpr quint16 CR = 0x0D;

// Counts line breaks over a stream of code units fed in chunks: LF, CR LF and
// a lone CR each end one line, also when a CR LF pair straddles two chunks.
class TBreakCounter {
public:
  TBreakCounter(int unitSize, bool bigEndian) : FUnitSize(unitSize), FBigEndian(bigEndian) {}

  void Feed(const QByteArray &chunk) {
    const qsizetype usable = chunk.size() - chunk.size() % FUnitSize;
    for (qsizetype i = 0; i < usable; i += FUnitSize)
      Unit(UnitAt(chunk, i));
  }

  // Breaks counted so far, a trailing lone CR included.
  qint64 Breaks() const { return FBreaks + (FLast == CR ? 1 : 0); }
  qint64 Units() const { return FUnits; }
  quint16 Last() const { return FLast; }
  quint16 BeforeLast() const { return FBeforeLast; }

private:
  quint16 UnitAt(const QByteArray &chunk, qsizetype i) const {
    if (FUnitSize == 1)
      return static_cast<unsigned char>(chunk[i]);
    const auto a = static_cast<unsigned char>(chunk[i]);
    const auto b = static_cast<unsigned char>(chunk[i + 1]);
    return FBigEndian ? quint16(a << 8 | b) : quint16(b << 8 | a);
  }

  void Unit(quint16 u) {
    // A CR is counted when the next unit shows it is not the start of CR LF.
    if (u == LF || FLast == CR)
      ++FBreaks;
    FBeforeLast = FLast;
    FLast = u;
    ++FUnits;
  }

  int FUnitSize;
  bool FBigEndian;
  qint64 FBreaks = 0;
  qint64 FUnits = 0;
  quint16 FLast = 0;
  quint16 FBeforeLast = 0;
};

bool IsBreak(quint16 u) {
  return u == LF || u == CR;
}

TCountLineResult CountUtf16(const QString &fileName, bool bigEndian) {
  TCountLineResult result;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return result;
  TBreakCounter counter(2, bigEndian);
  for (;;) {
    const QByteArray chunk = file.read(TTxtFileLineCounter::ChunkSize16);
    counter.Feed(chunk);
    if (chunk.size() < TTxtFileLineCounter::ChunkSize16)
      break;
  }
  result.Count = counter.Breaks();
  if (counter.Units() > 0 && !IsBreak(counter.Last()))
    ++result.Count; // a last line without a break
  return result;
}

// A trailing NUL after a break is padding, not a line.
qint64 LastLineOf8Bit(const TBreakCounter &counter) {
  if (counter.Units() == 0 || IsBreak(counter.Last()))
    return 0;
  if (counter.Last() == 0 && (counter.Units() == 1 || IsBreak(counter.BeforeLast())))
    return 0;
  return 1;
}

TCountLineResult Count8Bit(const QString &fileName, qint64 scanLimit) {
  TCountLineResult result;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(
        QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  const qint64 size = file.size();
  const qint64 limit = std::min(size, scanLimit);
  result.Estimated = size > scanLimit;
  TBreakCounter counter(1, false);
  while (file.pos() < limit) {
    const QByteArray chunk =
        file.read(std::min(TTxtFileLineCounter::ChunkSize8, limit - file.pos()));
    if (chunk.isEmpty())
      break;
    counter.Feed(chunk);
  }
  if (result.Estimated) {
    const double thousands =
        static_cast<double>(size) / static_cast<double>(scanLimit) * counter.Breaks() / 1000.0;
    result.Count = static_cast<qint64>(std::nearbyint(thousands)) * 1000;
    if (result.Count == 0 && size > 0)
      result.Count = 1;
    return result;
  }
  if (size == 0)
    return result;
  result.Count = std::max<qint64>(1, counter.Breaks() + LastLineOf8Bit(counter));
  return result;
}

} // namespace

TCountLineResult TTxtFileLineCounter::CountLines(const QString &fileName, qint64 scanLimit) {
  const QString encoding = DetectFileEncoding(fileName);
  if (encoding == QLatin1String(EncodingUnicode))
    return CountUtf16(fileName, false);
  if (encoding == QLatin1String(EncodingUnicodeBE))
    return CountUtf16(fileName, true);
  return Count8Bit(fileName, std::max<qint64>(1, scanLimit));
}

TCountLineResult CountFileLines(const QString &fileName) {
  return TTxtFileLineCounter::CountLines(fileName);
}
