#include "textfiles/PgEncodings.h"

#include "platform/core/Exception.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>
#include <limits>

namespace {

// How the server finds where a character's bytes end and whether they are
// well formed, before it looks them up: what it refuses here never reaches
// a converter.
enum class TCharRule { Utf8, SingleByte, Sjis, TwoByte, Gb18030, EucJp, EucTw, Euc, Johab };

struct TPgEncoding {
  const char *Name;
  const char *Platform; // the iconv name; nullptr when the platform has none
  TCharRule Rule = TCharRule::SingleByte;
  // The platform maps the encoding's user-defined area to private-use
  // characters; the server has no character for those bytes.
  bool PrivateUseRefused = false;
};

using R = TCharRule;

// The server's encodings that a client may use. SQL_ASCII passes bytes
// through unchecked, and into a UTF-8 database only valid UTF-8 gets in.
constexpr TPgEncoding Encodings[] = {
    {"UTF8", "UTF-8", R::Utf8},
    {"SQL_ASCII", "UTF-8", R::Utf8},
    {"LATIN1", "ISO-8859-1"},
    {"LATIN2", "ISO-8859-2"},
    {"LATIN3", "ISO-8859-3"},
    {"LATIN4", "ISO-8859-4"},
    {"LATIN5", "ISO-8859-9"},
    {"LATIN6", "ISO-8859-10"},
    {"LATIN7", "ISO-8859-13"},
    {"LATIN8", "ISO-8859-14"},
    {"LATIN9", "ISO-8859-15"},
    {"LATIN10", "ISO-8859-16"},
    {"ISO_8859_5", "ISO-8859-5"},
    {"ISO_8859_6", "ISO-8859-6"},
    {"ISO_8859_7", "ISO-8859-7"},
    {"ISO_8859_8", "ISO-8859-8"},
    {"WIN1250", "CP1250"},
    {"WIN1251", "CP1251"},
    {"WIN1252", "CP1252"},
    {"WIN1253", "CP1253"},
    {"WIN1254", "CP1254"},
    {"WIN1255", "CP1255"},
    {"WIN1256", "CP1256"},
    {"WIN1257", "CP1257"},
    {"WIN1258", "CP1258"},
    {"WIN866", "CP866"},
    {"WIN874", "CP874"},
    {"KOI8R", "KOI8-R"},
    {"KOI8U", "KOI8-U"},
    {"EUC_CN", "EUC-CN", R::Euc},
    // The server's EUC_JP has the Windows forms (a full-width tilde for
    // 0xA1C1, NEC's circled numbers), as the platform's EUC-JP-MS does.
    {"EUC_JP", "EUC-JP-MS", R::EucJp, true},
    {"EUC_JIS_2004", "EUC-JISX0213", R::EucJp},
    {"EUC_KR", "EUC-KR", R::Euc},
    {"EUC_TW", "EUC-TW", R::EucTw},
    {"SJIS", "CP932", R::Sjis, true},
    {"SHIFT_JIS_2004", "SHIFT_JISX0213", R::Sjis},
    {"BIG5", "CP950", R::TwoByte, true},
    {"GBK", "CP936", R::TwoByte},
    {"UHC", "CP949", R::TwoByte},
    {"GB18030", "GB18030", R::Gb18030},
    {"JOHAB", "JOHAB", R::Johab},
    {"MULE_INTERNAL", nullptr, R::Utf8},
};

// Where the server's conversion tables part from the platform's converter:
// the byte sequences First..Last (one character each, differing only in the
// last byte) stand for CodePoint, CodePoint + 1, ...; 0 where the server has
// no character for them.
struct TCorrection {
  const char *Encoding;
  quint32 First;
  quint32 Last;
  char32_t CodePoint;
};

constexpr TCorrection Corrections[] = {
    {"EUC_JP", 0x8FA2B7, 0x8FA2B7, 0x0000},
    {"EUC_JIS_2004", 0xA1B1, 0xA1B1, 0x203E},
    {"EUC_JIS_2004", 0xA1EF, 0xA1EF, 0x00A5},
    {"SHIFT_JIS_2004", 0x815F, 0x815F, 0x005C},
    {"SHIFT_JIS_2004", 0x81B0, 0x81B0, 0x007E},
    {"BIG5", 0xA145, 0xA145, 0x2022},
    {"BIG5", 0xA14E, 0xA14E, 0xFF64},
    {"BIG5", 0xA15A, 0xA15A, 0xFFFD},
    {"BIG5", 0xA1C2, 0xA1C2, 0x203E},
    {"BIG5", 0xA1C3, 0xA1C3, 0xFFFD},
    {"BIG5", 0xA1C5, 0xA1C5, 0xFFFD},
    {"BIG5", 0xA1E3, 0xA1E3, 0x223C},
    {"BIG5", 0xA1F2, 0xA1F2, 0x2641},
    {"BIG5", 0xA1F3, 0xA1F3, 0x2609},
    {"BIG5", 0xA1FE, 0xA1FE, 0xFFFD},
    {"BIG5", 0xA240, 0xA240, 0xFFFD},
    {"BIG5", 0xA241, 0xA241, 0xFF0F},
    {"BIG5", 0xA242, 0xA242, 0xFF3C},
    {"BIG5", 0xA244, 0xA244, 0x00A5},
    {"BIG5", 0xA246, 0xA247, 0x00A2},
    {"BIG5", 0xA2CC, 0xA2CC, 0xFFFD},
    {"BIG5", 0xA2CE, 0xA2CE, 0xFFFD},
    {"BIG5", 0xA3E1, 0xA3E1, 0x0000},
    {"BIG5", 0xC6A1, 0xC6A1, 0x30FE},
    {"BIG5", 0xC6A2, 0xC6A3, 0x309D},
    {"BIG5", 0xC6A4, 0xC6A4, 0x3005},
    {"BIG5", 0xC6A5, 0xC6F7, 0x3041},
    {"BIG5", 0xC6F8, 0xC6FE, 0x30A1},
    {"BIG5", 0xC740, 0xC77E, 0x30A8},
    {"BIG5", 0xC7A1, 0xC7B0, 0x30E7},
    {"BIG5", 0xC7B1, 0xC7B2, 0x0414},
    {"BIG5", 0xC7B3, 0xC7B3, 0x0401},
    {"BIG5", 0xC7B4, 0xC7BA, 0x0416},
    {"BIG5", 0xC7BB, 0xC7CD, 0x0423},
    {"BIG5", 0xC7CE, 0xC7CE, 0x0451},
    {"BIG5", 0xC7CF, 0xC7E8, 0x0436},
    {"BIG5", 0xC7E9, 0xC7F2, 0x2460},
    {"BIG5", 0xC7F3, 0xC7FC, 0x2474},
    {"BIG5", 0xF9DD, 0xF9FE, 0x0000},
    {"UHC", 0xA2E8, 0xA2E8, 0x327E},
    {"UHC", 0xC9A1, 0xC9FE, 0xE000},
    {"UHC", 0xFEA1, 0xFEFE, 0xE05E},
    {"GB18030", 0xA6D9, 0xA6DF, 0xE78D},
    {"GB18030", 0xA6EC, 0xA6ED, 0xE794},
    {"GB18030", 0xA6F3, 0xA6F3, 0xE796},
    {"GB18030", 0xA8BC, 0xA8BC, 0xE7C7},
    {"GB18030", 0xFE51, 0xFE53, 0xE816},
    {"GB18030", 0xFE59, 0xFE59, 0xE81E},
    {"GB18030", 0xFE61, 0xFE61, 0xE826},
    {"GB18030", 0xFE66, 0xFE67, 0xE82B},
    {"GB18030", 0xFE6C, 0xFE6D, 0xE831},
    {"GB18030", 0xFE76, 0xFE76, 0xE83B},
    {"GB18030", 0xFE7E, 0xFE7E, 0xE843},
    {"GB18030", 0xFE90, 0xFE91, 0xE854},
    {"GB18030", 0xFEA0, 0xFEA0, 0xE864},
    {"GB18030", 0x8135F437, 0x8135F437, 0x1E3F},
    {"GB18030", 0x82359037, 0x82359039, 0x9FB4},
    {"GB18030", 0x82359130, 0x82359134, 0x9FB7},
    {"GB18030", 0x84318236, 0x84318239, 0xFE10},
    {"GB18030", 0x84318330, 0x84318335, 0xFE14},
    {"EUC_TW", 0xA7A8, 0xA7A8, 0x0000},
    {"EUC_TW", 0xA7AF, 0xA7AF, 0x0000},
    {"EUC_TW", 0xA7B4, 0xA7B4, 0x0000},
};

// The server's other names, written as it compares them: lower case, letters
// and digits only.
struct TAlias {
  const char *Alias;
  const char *Name;
};
constexpr TAlias Aliases[] = {
    {"unicode", "UTF8"},
    {"abc", "WIN1258"},
    {"tcvn", "WIN1258"},
    {"tcvn5712", "WIN1258"},
    {"vscii", "WIN1258"},
    {"alt", "WIN866"},
    {"win", "WIN1251"},
    {"koi8", "KOI8R"},
    {"mskanji", "SJIS"},
    {"shiftjis", "SJIS"},
    {"win932", "SJIS"},
    {"windows932", "SJIS"},
    {"shiftjis2004", "SHIFT_JIS_2004"},
    {"win936", "GBK"},
    {"windows936", "GBK"},
    {"win949", "UHC"},
    {"windows949", "UHC"},
    {"win950", "BIG5"},
    {"windows950", "BIG5"},
    {"iso88591", "LATIN1"},
    {"iso88592", "LATIN2"},
    {"iso88593", "LATIN3"},
    {"iso88594", "LATIN4"},
    {"iso88599", "LATIN5"},
    {"iso885910", "LATIN6"},
    {"iso885913", "LATIN7"},
    {"iso885914", "LATIN8"},
    {"iso885915", "LATIN9"},
    {"iso885916", "LATIN10"},
    {"windows866", "WIN866"},
    {"windows874", "WIN874"},
};

// "windows1250" and the rest of that family are "WIN1250" and so on.
QString WindowsAlias(const QString &clean) {
  static const QRegularExpression family(QStringLiteral("\\Awindows(125[0-8])\\z"));
  const QRegularExpressionMatch match = family.match(clean);
  return match.hasMatch() ? QStringLiteral("WIN") + match.captured(1) : QString();
}

QString CleanName(const QString &name) {
  QString clean;
  for (const QChar c : name)
    if (c.isLetterOrNumber())
      clean += c.toLower();
  return clean;
}

const TPgEncoding *Find(const QString &pgName) {
  for (const TPgEncoding &e : Encodings)
    if (pgName == QLatin1String(e.Name))
      return &e;
  return nullptr;
}

const TPgEncoding &Supported(const QString &pgName) {
  const TPgEncoding *encoding = Find(pgName);
  if (!encoding || !encoding->Platform)
    throw EQuenbyError(QStringLiteral("The encoding %1 cannot be read or written here: this "
                                      "system has no converter for it.")
                           .arg(pgName.isEmpty() ? QStringLiteral("\"\"") : pgName));
  return *encoding;
}

const char *PlatformName(const QString &pgName) {
  return Supported(pgName).Platform;
}

class TIconv {
public:
  TIconv(const char *to, const char *from) : FHandle(iconv_open(to, from)) {
    if (FHandle == reinterpret_cast<iconv_t>(-1))
      throw EQuenbyError(QStringLiteral("This system cannot convert from %1 to %2.")
                             .arg(QLatin1String(from), QLatin1String(to)));
  }
  ~TIconv() { iconv_close(FHandle); }
  TIconv(const TIconv &) = delete;
  TIconv &operator=(const TIconv &) = delete;

  // Converts until the input ends, a byte sequence is refused, or the output
  // is full; in and out are moved past what was converted.
  bool Convert(const char *&in, size_t &inLeft, char *&out, size_t &outLeft) {
    char *input = const_cast<char *>(in);
    const size_t result = iconv(FHandle, &input, &inLeft, &out, &outLeft);
    in = input;
    return result != size_t(-1);
  }

  void Flush(char *&out, size_t &outLeft) { iconv(FHandle, nullptr, nullptr, &out, &outLeft); }
  void Reset() { iconv(FHandle, nullptr, nullptr, nullptr, nullptr); }

private:
  iconv_t FHandle;
};

struct TConversion {
  QByteArray Output;
  qsizetype Consumed = 0;
  bool Refused = false;
  bool Full = false; // the output had no room left
};

// No character of these encodings takes four times its bytes in the other
// form; were one to, the text would be cut short, never silently.
void CheckWhole(const TConversion &conversion, const QString &pgName) {
  if (conversion.Full)
    throw EQuenbyError(
        QStringLiteral("The text in %1 did not fit where it was converted.").arg(pgName));
}

TConversion Convert(const QByteArray &input, const char *from, const char *to,
                    qsizetype outputCap) {
  TIconv converter(to, from);
  TConversion result;
  result.Output.resize(outputCap);
  const char *in = input.constData();
  size_t inLeft = size_t(input.size());
  char *out = result.Output.data();
  size_t outLeft = size_t(outputCap);
  if (!converter.Convert(in, inLeft, out, outLeft)) {
    result.Refused = errno == EILSEQ || errno == EINVAL;
    result.Full = errno == E2BIG;
  } else
    converter.Flush(out, outLeft);
  result.Consumed = in - input.constData();
  result.Output.truncate(outputCap - qsizetype(outLeft));
  return result;
}

} // namespace

QString PgEncodingName(const QString &name) {
  const QString clean = CleanName(name);
  for (const TPgEncoding &e : Encodings)
    if (clean == CleanName(QLatin1String(e.Name)))
      return QLatin1String(e.Name);
  for (const TAlias &a : Aliases)
    if (clean == QLatin1String(a.Alias))
      return QLatin1String(a.Name);
  return WindowsAlias(clean);
}

bool PgEncodingSupported(const QString &pgName) {
  const TPgEncoding *encoding = Find(pgName);
  return encoding && encoding->Platform;
}

bool PgEncodingClientOnly(const QString &pgName) {
  const TPgEncoding *encoding = Find(pgName);
  return encoding && (encoding->Rule == TCharRule::Sjis || encoding->Rule == TCharRule::TwoByte ||
                      encoding->Rule == TCharRule::Gb18030 || encoding->Rule == TCharRule::Johab);
}

namespace {

bool IsUtf8(const QString &pgName) {
  return pgName == QLatin1String("UTF8") || pgName == QLatin1String("SQL_ASCII");
}

bool In(int byte, int low, int high) {
  return byte >= low && byte <= high;
}

bool EucByte(int byte) {
  return In(byte, 0xA1, 0xFE);
}

qsizetype AllEuc(const QByteArray &bytes, qsizetype at, qsizetype length) {
  for (qsizetype i = 1; i < length; ++i)
    if (at + i >= bytes.size() || !EucByte(quint8(bytes[at + i])))
      return -1;
  return length;
}

// The length of the character at at, as the server finds it before looking
// it up; -1 where it refuses the bytes as no character of the encoding.
qsizetype CharLength(TCharRule rule, const QByteArray &bytes, qsizetype at) {
  const auto byte = [&](qsizetype i) {
    return at + i < bytes.size() ? int(quint8(bytes[at + i])) : -1;
  };
  const int lead = byte(0);
  if (lead < 0x80 || rule == TCharRule::SingleByte)
    return 1;
  switch (rule) {
  case TCharRule::Sjis:
    if (In(lead, 0xA1, 0xDF))
      return 1;
    return (In(lead, 0x81, 0x9F) || In(lead, 0xE0, 0xFC)) &&
                   (In(byte(1), 0x40, 0x7E) || In(byte(1), 0x80, 0xFC))
               ? 2
               : -1;
  case TCharRule::TwoByte:
    return byte(1) > 0 ? 2 : -1;
  case TCharRule::Gb18030:
    if (In(byte(1), 0x30, 0x39))
      return In(byte(2), 0x81, 0xFE) && In(byte(3), 0x30, 0x39) ? 4 : -1;
    return In(byte(1), 0x40, 0x7E) || In(byte(1), 0x80, 0xFE) ? 2 : -1;
  case TCharRule::EucJp:
    if (lead == 0x8E)
      return In(byte(1), 0xA1, 0xDF) ? 2 : -1;
    return lead == 0x8F ? AllEuc(bytes, at, 3) : EucByte(lead) ? AllEuc(bytes, at, 2) : -1;
  case TCharRule::EucTw:
    if (lead == 0x8E)
      return In(byte(1), 0xA1, 0xB0) ? AllEuc(bytes, at, 4) : -1;
    return lead == 0x8F ? AllEuc(bytes, at, 3) : EucByte(lead) ? AllEuc(bytes, at, 2) : -1;
  case TCharRule::Euc:
    return EucByte(lead) ? AllEuc(bytes, at, 2) : -1;
  case TCharRule::Johab:
    return AllEuc(bytes, at, lead == 0x8F ? 3 : 2);
  default:
    return -1;
  }
}

quint32 KeyOf(const char *bytes, qsizetype length) {
  quint32 key = 0;
  for (qsizetype i = 0; i < length; ++i)
    key = key << 8 | quint8(bytes[i]);
  return key;
}

QByteArray BytesOfKey(quint32 key) {
  QByteArray bytes;
  for (; key; key >>= 8)
    bytes.prepend(char(key & 0xFF));
  return bytes;
}

QString TextOf(char32_t codePoint) {
  return QStringView(QChar::fromUcs4(codePoint)).toString();
}

bool IsPrivateUse(const QString &text) {
  for (const QChar c : text)
    if (In(c.unicode(), 0xE000, 0xF8FF))
      return true;
  return false;
}

// An encoding's characters one at a time, as the server reads and writes
// them: its rule finds each character's bytes, its corrections and then the
// platform's converter say what they stand for. One at a time, so that no
// converter joins a letter and a combining mark into one character the
// server never makes.
class TCharCodec {
public:
  explicit TCharCodec(const QString &pgName)
      : FEncoding(Supported(pgName)), FName(pgName), FDecoder("UTF-8", FEncoding.Platform),
        FEncoder(FEncoding.Platform, "UTF-8") {}

  // Appends the character at at to text and gives its length in bytes; -1
  // where the server refuses the bytes.
  qsizetype Decode(const QByteArray &bytes, qsizetype at, QString &text) {
    const qsizetype length = CharLength(FEncoding.Rule, bytes, at);
    if (length < 0)
      return -1;
    const QString &decoded = Decoded(KeyOf(bytes.constData() + at, length));
    if (decoded.isEmpty())
      return -1;
    text += decoded;
    return length;
  }

  // The bytes of the character (one code point, or a letter with its
  // combining mark); empty where the encoding cannot hold it as one.
  const QByteArray &Encode(const QString &character) {
    auto known = FEncoded.constFind(character);
    if (known == FEncoded.constEnd())
      known = FEncoded.insert(character, EncodeAnew(character));
    return *known;
  }

private:
  const QString &Decoded(quint32 key) {
    auto known = FDecoded.constFind(key);
    if (known == FDecoded.constEnd())
      known = FDecoded.insert(key, DecodeAnew(key));
    return *known;
  }

  QString DecodeAnew(quint32 key) {
    for (const TCorrection &c : Corrections)
      if (FName == QLatin1String(c.Encoding) && key >= c.First && key <= c.Last)
        return c.CodePoint ? TextOf(c.CodePoint + (key - c.First)) : QString();
    // A U+FEFF here is a character of the text, never a mark to drop.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8.decode(ConvertOne(FDecoder, BytesOfKey(key)));
    return FEncoding.PrivateUseRefused && IsPrivateUse(text) ? QString() : text;
  }

  QByteArray EncodeAnew(const QString &character) {
    QByteArray bytes;
    const char32_t codePoint = character.toUcs4().value(0);
    for (const TCorrection &c : Corrections)
      if (FName == QLatin1String(c.Encoding) && c.CodePoint && codePoint >= c.CodePoint &&
          codePoint <= c.CodePoint + (c.Last - c.First) && character == TextOf(codePoint))
        bytes = BytesOfKey(c.First + (codePoint - c.CodePoint));
    if (bytes.isEmpty())
      bytes = ConvertOne(FEncoder, character.toUtf8());
    // Only bytes the server reads back as this very character will do.
    QString back;
    if (bytes.isEmpty() || Decode(bytes, 0, back) != bytes.size() || back != character)
      return QByteArray();
    return bytes;
  }

  // The whole of input converted, or nothing.
  static QByteArray ConvertOne(TIconv &converter, const QByteArray &input) {
    char buffer[32];
    const char *in = input.constData();
    size_t inLeft = size_t(input.size());
    char *out = buffer;
    size_t outLeft = sizeof buffer;
    converter.Reset();
    if (!converter.Convert(in, inLeft, out, outLeft) || inLeft != 0)
      return QByteArray();
    converter.Flush(out, outLeft);
    return QByteArray(buffer, out - buffer);
  }

  const TPgEncoding &FEncoding;
  const QString FName;
  TIconv FDecoder;
  TIconv FEncoder;
  QHash<quint32, QString> FDecoded;
  QHash<QString, QByteArray> FEncoded;
};

// The UTF-16 units of the code point at at.
qsizetype CharacterLength(const QString &text, qsizetype at) {
  return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2
                                                                                             : 1;
}

qsizetype AsciiEnd(const QByteArray &bytes, qsizetype at) {
  while (at < bytes.size() && quint8(bytes[at]) < 0x80)
    ++at;
  return at;
}

// Decodes until the bytes end, the server would refuse them (Bad), or the
// text holds limit characters; Consumed is how many bytes that took.
struct TWalk {
  TPgDecoded Decoded;
  qsizetype Consumed = 0;
};

TWalk Walk(const QByteArray &bytes, const QString &pgName, qsizetype limit) {
  TCharCodec codec(pgName);
  TWalk walk;
  QString &text = walk.Decoded.Text;
  qsizetype &at = walk.Consumed;
  while (at < bytes.size() && text.size() < limit) {
    const qsizetype ascii = at + std::min(AsciiEnd(bytes, at) - at, limit - text.size());
    if (ascii > at) {
      text += QLatin1StringView(bytes.constData() + at, ascii - at);
      at = ascii;
      continue;
    }
    const qsizetype length = codec.Decode(bytes, at, text);
    if (length < 0) {
      walk.Decoded.Bad = at;
      break;
    }
    at += length;
  }
  return walk;
}

} // namespace

TPgDecoded DecodePg(const QByteArray &bytes, const QString &pgName) {
  if (!IsUtf8(pgName))
    return Walk(bytes, pgName, std::numeric_limits<qsizetype>::max()).Decoded;
  // A dump of a UTF-8 database, the most common by far, needs no converter.
  if (bytes.isValidUtf8())
    return {QString::fromUtf8(bytes), -1};
  const TConversion c = Convert(bytes, PlatformName(pgName), "UTF-8", 4 * bytes.size() + 16);
  CheckWhole(c, pgName);
  return {QString::fromUtf8(c.Output), c.Refused ? c.Consumed : -1};
}

qsizetype PgBytesOfDecodedPrefix(const QByteArray &bytes, const QString &pgName,
                                 qsizetype textLength) {
  if (IsUtf8(pgName))
    return QStringView(DecodePg(bytes, pgName).Text).left(textLength).toUtf8().size();
  return Walk(bytes, pgName, textLength).Consumed;
}

TPgEncoded EncodePg(const QString &text, const QString &pgName) {
  if (IsUtf8(pgName)) {
    const QByteArray utf8 = text.toUtf8();
    const TConversion c = Convert(utf8, "UTF-8", PlatformName(pgName), 4 * utf8.size() + 16);
    CheckWhole(c, pgName);
    if (!c.Refused)
      return {c.Output, -1};
    return {c.Output, QString::fromUtf8(utf8.left(c.Consumed)).size()};
  }
  TCharCodec codec(pgName);
  TPgEncoded result;
  for (qsizetype at = 0; at < text.size();) {
    if (text[at].unicode() < 0x80) {
      result.Bytes += char(text[at++].unicode());
      continue;
    }
    const qsizetype length = CharacterLength(text, at);
    // A letter and its combining mark may be one character of the encoding.
    const qsizetype marked = at + length < text.size() && text[at + length].isMark()
                                 ? length + CharacterLength(text, at + length)
                                 : length;
    const QByteArray *bytes = &codec.Encode(text.mid(at, marked));
    qsizetype taken = marked;
    if (bytes->isEmpty() && marked > length) {
      bytes = &codec.Encode(text.mid(at, length));
      taken = length;
    }
    if (bytes->isEmpty()) {
      result.Bad = at;
      return result;
    }
    result.Bytes += *bytes;
    at += taken;
  }
  return result;
}
