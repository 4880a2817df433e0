/*
 * Collects the file helpers of the text side. These cover whole-file and head reads, UTF-8
 * writing, byte-order-mark detection with a zero-byte guess for UTF-16, and decoding that falls
 * back from UTF-8 to Windows-1252. There is also a lenient UTF-8 walk that keeps stray bytes, line
 * splitting, and previews built on TBlockTextReader. Open, read and write failures raise
 * EQuenbyError with the file name and system message; TryCreateFile returns that message instead.
 */
#include "textfiles/FileUtils.h"

#include "platform/core/Exception.h"
#include "textfiles/BlockTextReader.h"
#include "textfiles/TxtFileLineCounter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

QByteArray ReadHead(const QString &fileName, qint64 count) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(
        QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  return file.read(count);
}

// Code page 1252 differs from Latin-1 only in 0x80..0x9F; the five bytes it
// leaves undefined map to the control characters of the same number, as
// Windows itself does.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeAnsi(const QByteArray &bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar *out = text.data();
  // One character per byte: bytes below 0x80 and from 0xA0 keep their value as code point, so 0xE9
  // becomes U+00E9; bytes 0x80..0x9F index the table, so 0x85 takes its entry 5.
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    *out++ = (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
  }
  return text;
}

QString DecodeWith(QStringConverter::Encoding encoding, const QByteArray &bytes, bool &failed) {
  // ConvertInitialBom keeps a leading byte-order mark in the text as U+FEFF instead of dropping
  // it, so callers strip the mark before decoding.
  QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  failed = decoder.hasError();
  return text;
}

// The length of the valid UTF-8 sequence at the start of bytes, or 0: no
// overlong form, no surrogate, nothing beyond U+10FFFF.
int Utf8SequenceLength(QByteArrayView bytes) {
  const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return 1;
  struct TLead {
    unsigned char First, Last;
    int Length;
    unsigned char SecondMin, SecondMax;
  };
  // The narrowed second-byte ranges enforce the rules: E0 excludes overlong forms, ED stops before
  // surrogates, and F0 and F4 keep within U+10FFFF. C0, C1 and F5..FF match no row and give 0, as
  // does a sequence cut off by the end of bytes.
  static constexpr TLead Leads[] = {
      {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
      {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
      {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  for (const TLead &l : Leads) {
    if (lead < l.First || lead > l.Last)
      continue;
    if (bytes.size() < l.Length || byte(1) < l.SecondMin || byte(1) > l.SecondMax)
      return 0;
    for (int i = 2; i < l.Length; ++i)
      if (byte(i) < 0x80 || byte(i) > 0xBF)
        return 0;
    return l.Length;
  }
  return 0;
}

qsizetype BomLength(const QString &bomName) {
  if (bomName == QLatin1String(BomUtf8))
    return 3;
  // Any name other than the UTF-8 one or the empty one counts as a two-byte UTF-16 mark.
  return bomName == QLatin1String(BomEmpty) ? 0 : 2;
}

} // namespace

void WriteTextFile(const QString &text, const QString &fileName) {
  if (fileName.isEmpty())
    return;
  QFile file(fileName);
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush())
    throw EQuenbyError(
        QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, file.errorString()));
}

QString TryCreateFile(const QString &fileName) {
  try {
    // Creates the file, or truncates an existing one to zero bytes; an empty result means success,
    // including for an empty name.
    WriteTextFile(QString(), fileName);
    return QString();
  } catch (const EQuenbyError &e) {
    return e.Message();
  }
}

QByteArray ReadWholeFile(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(
        QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EQuenbyError(
        QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
  return bytes;
}

QString ReadScriptFile(const QString &fileName) {
  const QByteArray bytes = ReadWholeFile(fileName);
  const QByteArray head = bytes.left(4);
  // The mark is looked for in the first four bytes and, when there is none, the zero-byte guess
  // uses all four.
  const QString bom = DetectBOMOfBytes(head);
  const QString encoding =
      bom == QLatin1String(BomEmpty) ? GuessEncodingOfBytes(head) : BOMToEncodingName(bom);
  return DecodeText(bytes.mid(BomLength(bom)), encoding);
}

QString ReadTextFile(const QString &fileName) {
  const QString text = ReadScriptFile(fileName);
  QString result;
  // Every line, the last included, ends with CR LF; empty text gives an empty string.
  result.reserve(text.size() + text.size() / 16 + 2);
  for (const QString &line : SplitTextLines(text)) {
    result += line;
    result += QLatin1String("\r\n");
  }
  return result;
}

QString RemoveLeadingDot(const QString &text) {
  return text.startsWith(QLatin1Char('.')) ? text.mid(1) : text;
}

void ForceFolders(const QString &path) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  // Both slash kinds split the path, and the pieces are rejoined with /. An empty piece from a
  // leading or doubled separator stays in the prefix but is never created, so "/a/b" creates "/a"
  // and then "/a/b". Every piece is made a folder, the last included.
  const QStringList pieces = path.split(separators);
  QString prefix;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i > 0)
      prefix += QLatin1Char('/');
    prefix += pieces[i];
    if (pieces[i].isEmpty() || QDir(prefix).exists())
      continue;
    QDir().mkdir(prefix); // a failure shows when the file is written
  }
}

QString FileNameWithoutExt(const QString &path) {
  // Either separator counts and only the last dot is cut: C:\dir/x.tar.gz gives "x.tar", a name
  // without a dot comes back whole and ".profile" gives an empty string.
  const qsizetype slash =
      std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  const QString name = path.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

QString ShownFileName(const QByteArray &localName) {
  QString shown;
  qsizetype validFrom = 0;
  const auto takeValid = [&](qsizetype end) {
    shown += QString::fromUtf8(QByteArrayView(localName).sliced(validFrom, end - validFrom))
                 .replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  };
  // Valid UTF-8 runs are decoded with each backslash doubled, and each invalid byte becomes a
  // backslash and three octal digits, so a lone 0xE9 shows as \351 and cannot be confused with a
  // real backslash.
  for (qsizetype i = 0; i < localName.size();) {
    const int length = Utf8SequenceLength(QByteArrayView(localName).sliced(i));
    if (length > 0) {
      i += length;
      continue;
    }
    takeValid(i);
    shown += QStringLiteral("\\%1").arg(uint(static_cast<unsigned char>(localName[i])), 3, 8,
                                        QLatin1Char('0'));
    validFrom = ++i;
  }
  takeValid(localName.size());
  return shown;
}

QString DetectBOM(const QString &fileName) {
  return DetectBOMOfBytes(ReadHead(fileName, 3));
}

QString DetectBOMOfBytes(const QByteArray &head) {
  // Fewer than two bytes cannot hold any mark, and a head cut to EF BB matches none of the marks.
  if (head.size() < 2)
    return QLatin1String(BomEmpty);
  if (head.startsWith("\xEF\xBB\xBF"))
    return QLatin1String(BomUtf8);
  if (head.startsWith("\xFE\xFF"))
    return QLatin1String(BomUnicodeBE);
  if (head.startsWith("\xFF\xFE"))
    return QLatin1String(BomUnicodeLE);
  return QLatin1String(BomEmpty);
}

QString BOMToEncodingName(const QString &bomName) {
  if (bomName == QLatin1String(BomUnicodeLE))
    return QLatin1String(EncodingUnicode);
  if (bomName == QLatin1String(BomUnicodeBE))
    return QLatin1String(EncodingUnicodeBE);
  return QLatin1String(EncodingUtf8);
}

QString GuessEncodingWithoutBOM(const QString &fileName) {
  return GuessEncodingOfBytes(ReadHead(fileName, 4));
}

QString GuessEncodingOfBytes(const QByteArray &head) {
  if (head.size() < 4)
    return QLatin1String(EncodingUtf8);
  // With no mark, zero bytes at the even or odd places of the first four bytes point to UTF-16:
  // "AB" in big-endian is 00 41 00 42. Fewer than four bytes default to UTF-8.
  if (head[0] == 0 && head[2] == 0)
    return QLatin1String(EncodingUnicodeBE);
  if (head[1] == 0 && head[3] == 0)
    return QLatin1String(EncodingUnicode);
  return QLatin1String(EncodingUtf8);
}

QString DetectFileEncoding(const QString &fileName) {
  const QByteArray head = ReadHead(fileName, 4);
  const QString bom = DetectBOMOfBytes(head.left(3));
  return bom == QLatin1String(BomEmpty) ? GuessEncodingOfBytes(head) : BOMToEncodingName(bom);
}

QString DecodeText(const QByteArray &bytes, const QString &encodingName) {
  bool failed = false;
  if (encodingName == QLatin1String(EncodingUnicode))
    return DecodeWith(QStringConverter::Utf16LE, bytes, failed);
  if (encodingName == QLatin1String(EncodingUnicodeBE))
    return DecodeWith(QStringConverter::Utf16BE, bytes, failed);
  // Any other name is decoded as UTF-8 first; a buffer that is not valid UTF-8 throughout is
  // decoded wholly as Windows-1252, with no per-sequence mix as in DecodeLenientUtf8.
  QString text = DecodeWith(QStringConverter::Utf8, bytes, failed);
  // The decoder keeps a lead byte at the very end for input that never comes
  // and calls that no error: a legacy file ending in "caf\xE9" would lose its
  // last character.
  return failed || !bytes.isValidUtf8() ? DecodeAnsi(bytes) : text;
}

namespace {

// Calls step(byteOffset, length, text) for each valid UTF-8 sequence and each
// stray byte (length 1, decoded as Windows-1252) in order, until it returns false.
template <typename TStep> void WalkLenientUtf8(const QByteArray &bytes, TStep step) {
  for (qsizetype i = 0; i < bytes.size();) {
    const int length = Utf8SequenceLength(QByteArrayView(bytes).sliced(i));
    const bool stray = length == 0;
    const QString text =
        stray ? DecodeAnsi(bytes.sliced(i, 1)) : QString::fromUtf8(bytes.constData() + i, length);
    if (!step(i, stray ? 0 : length, text))
      return;
    i += stray ? 1 : length;
  }
}

} // namespace

TLenientUtf8 DecodeLenientUtf8(const QByteArray &bytes) {
  TLenientUtf8 result;
  // Valid input takes one decode. Any multi-byte sequence makes the text shorter than the bytes
  // (two bytes give one character, four give two), which is how MultiByte is found.
  if (bytes.isValidUtf8()) {
    result.Text = QString::fromUtf8(bytes);
    result.MultiByte = result.Text.size() != bytes.size();
    return result;
  }
  result.Text.reserve(bytes.size());
  WalkLenientUtf8(bytes, [&result](qsizetype at, int length, const QString &text) {
    if (length == 0) {
      // FirstStray is the byte offset of the first stray byte, and StrayText holds each stray's
      // character index in Text. "a", byte FF, "b" gives StrayBytes 1, FirstStray 1 and StrayText
      // [1].
      if (result.StrayBytes++ == 0)
        result.FirstStray = at;
      result.StrayText << result.Text.size();
    }
    result.MultiByte = result.MultiByte || length > 1;
    result.Text += text;
    return true;
  });
  return result;
}

qsizetype LenientUtf8BytesOf(const QByteArray &bytes, qsizetype chars) {
  qsizetype taken = 0;
  qsizetype end = 0;
  WalkLenientUtf8(bytes, [&](qsizetype at, int length, const QString &text) {
    // Counts QChars, so a four-byte sequence counts as two and is taken whole when chars ends
    // inside it: chars 1 over one such sequence gives 4. chars 0 gives 0.
    if (taken >= chars)
      return false;
    taken += text.size();
    end = at + std::max(length, 1);
    return true;
  });
  return end;
}

QByteArray EncodeWindows1252(const QString &text, qsizetype &bad) {
  QByteArray bytes;
  bytes.reserve(text.size());
  bad = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const char16_t *high = std::find(std::begin(Cp1252High), std::end(Cp1252High), c);
    // Code points below 0x80 and from 0xA0 to 0xFF are their own byte, and others use 0x80 plus
    // their table index. The first character found in neither stops the loop: "ab" then U+0100
    // gives bytes "ab" and bad 2, and bad stays -1 when all fit.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
      bytes += char(c);
    else if (high != std::end(Cp1252High))
      bytes += char(0x80 + (high - std::begin(Cp1252High)));
    else {
      bad = i;
      break;
    }
  }
  return bytes;
}

QStringList SplitTextLines(const QString &text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype size = text.size();
  // CR, LF and CR LF each end a line; two breaks in a row give an empty line and a final break
  // adds none. "a" CR LF LF "b" CR gives "a", "" and "b".
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
      continue;
    lines.append(text.mid(start, i - start));
    if (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  if (start < size)
    lines.append(text.mid(start));
  return lines;
}

QString TrimRightControls(const QString &text) {
  qsizetype end = text.size();
  // Removes every trailing character up to U+0020: spaces, tabs, leftover CR and other controls.
  while (end > 0 && text[end - 1].unicode() <= 0x20)
    --end;
  return text.left(end);
}

void ReadLinesWithReader(const QString &fileName, qint64 n, QStringList &target,
                         const QString &encodingName) {
  TBlockTextReader reader;
  reader.OpenTextFile(fileName);
  // The given name replaces the mark's encoding before any block is read, as LoadBlock takes unit
  // size and mark from it.
  reader.SetEncodingName(encodingName);
  reader.SeekTo(0);
  target.clear();
  while (reader.HasNextLine() && target.size() < n)
    target.append(TrimRightControls(reader.ReadLine()));
}

QString ReadFirstLines(const QString &fileName, qint64 n) {
  QStringList lines;
  ReadLinesWithReader(fileName, n, lines, DetectFileEncoding(fileName));
  QString text;
  for (const QString &line : lines) {
    text += line;
    text += QLatin1String("\r\n");
  }
  return text;
}

TTextFilePreview PreviewTextFile(const QString &fileName, qint64 n) {
  const TCountLineResult count = CountFileLines(fileName);
  // The whole file is shown when n is not positive or reaches the counted lines. Otherwise, say 50
  // of 1000 lines, the title names the count and the text ends with a blank line and "...".
  if (n <= 0 || n >= count.Count)
    return {fileName, ReadTextFile(fileName)};
  return {QStringLiteral("The first %1 lines of %2").arg(n).arg(fileName),
          ReadFirstLines(fileName, n) + QLatin1String("\r\n\r\n...\r\n")};
}
