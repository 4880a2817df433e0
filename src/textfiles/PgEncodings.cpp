#include "textfiles/PgEncodings.h"

#include "platform/core/Exception.h"

#include <QRegularExpression>
#include <cerrno>
#include <iconv.h>

namespace {

struct TPgEncoding {
  const char *Name;
  const char *Platform; // the iconv name; nullptr when the platform has none
};

// The server's encodings that a client may use. SQL_ASCII passes bytes
// through unchecked, and into a UTF-8 database only valid UTF-8 gets in.
constexpr TPgEncoding Encodings[] = {
    {"UTF8", "UTF-8"},
    {"SQL_ASCII", "UTF-8"},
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
    {"EUC_CN", "EUC-CN"},
    {"EUC_JP", "EUC-JP"},
    {"EUC_JIS_2004", "EUC-JISX0213"},
    {"EUC_KR", "EUC-KR"},
    {"EUC_TW", "EUC-TW"},
    {"SJIS", "CP932"},
    {"SHIFT_JIS_2004", "SHIFT_JISX0213"},
    {"BIG5", "CP950"},
    {"GBK", "CP936"},
    {"UHC", "CP949"},
    {"GB18030", "GB18030"},
    {"JOHAB", "JOHAB"},
    {"MULE_INTERNAL", nullptr},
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

const char *PlatformName(const QString &pgName) {
  const TPgEncoding *encoding = Find(pgName);
  if (!encoding || !encoding->Platform)
    throw EQuenbyError(QStringLiteral("The encoding %1 cannot be read or written here: this "
                                      "system has no converter for it.")
                           .arg(pgName.isEmpty() ? QStringLiteral("\"\"") : pgName));
  return encoding->Platform;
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

namespace {

bool IsUtf8(const QString &pgName) {
  return pgName == QLatin1String("UTF8") || pgName == QLatin1String("SQL_ASCII");
}

} // namespace

TPgDecoded DecodePg(const QByteArray &bytes, const QString &pgName) {
  // A dump of a UTF-8 database, the most common by far, needs no converter.
  if (IsUtf8(pgName) && bytes.isValidUtf8())
    return {QString::fromUtf8(bytes), -1};
  const TConversion c = Convert(bytes, PlatformName(pgName), "UTF-8", 4 * bytes.size() + 16);
  CheckWhole(c, pgName);
  return {QString::fromUtf8(c.Output), c.Refused ? c.Consumed : -1};
}

qsizetype PgBytesOfDecodedPrefix(const QByteArray &bytes, const QString &pgName,
                                 qsizetype textUtf8Bytes) {
  if (IsUtf8(pgName))
    return textUtf8Bytes;
  // The output holds exactly the prefix: the conversion stops where it is full.
  return Convert(bytes, PlatformName(pgName), "UTF-8", textUtf8Bytes).Consumed;
}

TPgEncoded EncodePg(const QString &text, const QString &pgName) {
  const QByteArray utf8 = text.toUtf8();
  const TConversion c = Convert(utf8, "UTF-8", PlatformName(pgName), 4 * utf8.size() + 16);
  CheckWhole(c, pgName);
  if (!c.Refused)
    return {c.Output, -1};
  return {c.Output, QString::fromUtf8(utf8.left(c.Consumed)).size()};
}
