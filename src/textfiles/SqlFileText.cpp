#include "textfiles/SqlFileText.h"

#include "platform/core/Exception.h"
#include "platform/data/PgScript.h"
#include "textfiles/FileUtils.h"
#include "textfiles/PgEncodings.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

namespace {

const QString DefaultValue = QStringLiteral("DEFAULT");

// The value, quoted ' (q), quoted " (d) or a bare word (w).
#define PGQ_ENCODING_VALUE "(?:'(?<q>[^']*)'|\"(?<d>[^\"]*)\"|(?<w>[A-Za-z0-9_]+))"
// Blanks and comments, which may stand between any two words of a statement.
#define PGQ_GAP "(?:\\s|--[^\\n\\r]*(?:\\n|\\r|\\z)|/\\*(?:[^*]|\\*(?!/))*\\*/)"
#define PGQ_SET_WORDS(gap)                                                                         \
  "set" gap "+(?:session" gap "+|(?<local>local)" gap "+)?(?:client_encoding" gap                  \
  "*(?:=|to)|names)" gap "*"

const QRegularExpression &SetPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("\\A" PGQ_SET_WORDS(PGQ_GAP) PGQ_ENCODING_VALUE PGQ_GAP "*;?" PGQ_GAP "*\\z"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// A DO block runs the SET statements of its body, EXECUTE's quoted ones too;
// the last of them is what stays.
const QRegularExpression &DoSetPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("\\Ado\\b.*\\b" PGQ_SET_WORDS("\\s") "(?:'{1,2}(?<q>[A-Za-z0-9_-]+)'{1,2}|"
                                                          "\"(?<d>[^\"]*)\"|(?<w>[A-Za-z0-9_]+))"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return pattern;
}

const QRegularExpression &ResetPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("\\Areset" PGQ_GAP "+client_encoding" PGQ_GAP "*;?" PGQ_GAP "*\\z"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression &SetConfigPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("\\bset_config\\s*\\(\\s*'client_encoding'\\s*,\\s*'(?<q>[^']*)'\\s*,\\s*"
                     "(?:(?<local>true|'(?:t|true|on|yes|1)')|[^)]*)\\)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression &EncodingCommandPattern() {
  static const QRegularExpression pattern(QStringLiteral("\\A\\\\encoding\\s+" PGQ_ENCODING_VALUE));
  return pattern;
}

// A statement that sets client_encoding, and whether only to the end of its
// transaction block (SET LOCAL, set_config(..., true)).
struct TFoundSwitch {
  TClientEncodingSwitch Switch;
  bool Local = false;
};

// The statement with the dollar-quoted bodies of what it creates blanked: a
// function's body sets nothing until the function runs (a DO block's runs).
QString WithoutDefinedBodies(const QString &statement) {
  static const QRegularExpression create(QStringLiteral("\\Acreate\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression body(QStringLiteral("\\$(\\w*)\\$.*?\\$\\1\\$"),
                                       QRegularExpression::DotMatchesEverythingOption);
  if (!create.match(statement).hasMatch())
    return statement;
  QString blanked = statement;
  for (const QRegularExpressionMatch &match : body.globalMatch(statement))
    blanked.replace(match.capturedStart(), match.capturedLength(),
                    QString(match.capturedLength(), u' '));
  return blanked;
}

// Whether the statement could set client_encoding at all, looked at without
// copying it.
bool MaySwitch(const QString &text, const TScriptItem &item) {
  const QStringView piece = QStringView(text).sliced(item.Begin, item.End - item.Begin);
  return item.Kind == TScriptItem::Command || piece.startsWith(u"set", Qt::CaseInsensitive) ||
         piece.startsWith(u"reset", Qt::CaseInsensitive) ||
         piece.startsWith(u"do", Qt::CaseInsensitive) ||
         piece.contains(u"set_config", Qt::CaseInsensitive);
}

std::optional<TFoundSwitch> SwitchOf(const QString &text, const TScriptItem &item) {
  if (!MaySwitch(text, item))
    return std::nullopt;
  const QString piece = WithoutDefinedBodies(text.mid(item.Begin, item.End - item.Begin));
  const bool command = item.Kind == TScriptItem::Command;
  const QList<const QRegularExpression *> patterns =
      command ? QList{&EncodingCommandPattern()}
              : QList{&SetPattern(), &SetConfigPattern(), &DoSetPattern()};
  for (const QRegularExpression *pattern : patterns) {
    const QRegularExpressionMatch match = pattern->match(piece);
    for (const char *name : {"q", "d", "w"})
      if (match.hasMatch() && match.capturedStart(QLatin1String(name)) >= 0)
        return TFoundSwitch{{item.Begin, item.End, match.captured(QLatin1String(name)),
                             item.Begin + match.capturedStart(QLatin1String(name))},
                            match.capturedStart(QStringLiteral("local")) >= 0};
  }
  if (!command && ResetPattern().match(piece).hasMatch())
    return TFoundSwitch{{item.Begin, item.End, DefaultValue, -1}, false};
  return std::nullopt;
}

// The client_encoding psql's session holds as a script runs: a SET made in a
// transaction block lasts only if the block commits, a SET LOCAL only to the
// block's end (and outside a block it does nothing), and rolling back to a
// savepoint undoes what was set after it. Values are as written; DEFAULT is
// the file's own reading.
class TSessionEncoding {
public:
  // The switch a statement makes to the encoding in force, if any.
  std::optional<TClientEncodingSwitch> Step(const QString &text, const TScriptItem &item) {
    if (const std::optional<TFoundSwitch> found = SwitchOf(text, item))
      return Set(*found);
    const QString before = Current();
    if (item.Kind == TScriptItem::Statement && IsTransactionControl(text, item))
      Control(Words(text.mid(item.Begin, item.End - item.Begin)));
    if (Current().compare(before, Qt::CaseInsensitive) == 0)
      return std::nullopt;
    return TClientEncodingSwitch{item.Begin, item.End, Current(), -1, true};
  }

private:
  struct TValues {
    QString Session = DefaultValue;
    QString Local; // null: none
  };
  struct TSavepoint {
    QString Name;
    TValues Values;
  };

  QString Current() const { return FNow.Local.isNull() ? FNow.Session : FNow.Local; }

  // Looked at by its first word alone, so that a long statement (a dump's
  // INSERT of a large value) costs nothing more.
  static bool IsTransactionControl(const QString &text, const TScriptItem &item) {
    static const QRegularExpression first(
        QStringLiteral("\\A(?:begin|start|commit|end|rollback|abort|prepare|savepoint|release)"
                       "\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return first.match(text.mid(item.Begin, std::min<qsizetype>(item.End - item.Begin, 16)))
        .hasMatch();
  }

  // The statement's words, lower case, one blank apart, without comments or ";".
  static QString Words(QString statement) {
    static const QRegularExpression gaps(QStringLiteral(PGQ_GAP "+|;"));
    return statement.replace(gaps, QStringLiteral(" ")).trimmed().toLower();
  }

  std::optional<TClientEncodingSwitch> Set(const TFoundSwitch &found) {
    if (found.Local && !FInBlock)
      return std::nullopt;
    if (found.Local) {
      FNow.Local = found.Switch.Value;
    } else {
      FNow.Session = found.Switch.Value;
      FNow.Local = QString();
    }
    return found.Switch;
  }

  void Control(const QString &statement) {
    static const QRegularExpression begin(QStringLiteral("\\A(begin|start transaction)\\b"));
    static const QRegularExpression end(
        QStringLiteral("\\A(commit|end|rollback|abort|prepare transaction)\\b"
                       "(?! (?:(?:work|transaction) )?(?:to|prepared)\\b)(.*\\band chain\\z)?"));
    static const QRegularExpression savepoint(QStringLiteral("\\Asavepoint\\s+(\\S+)"));
    static const QRegularExpression release(
        QStringLiteral("\\Arelease\\s+(?:savepoint\\s+)?(\\S+)"));
    static const QRegularExpression undo(
        QStringLiteral("\\A(?:rollback|abort) (?:work |transaction )?to (?:savepoint )?(\\S+)"));
    QRegularExpressionMatch match;
    if (!FInBlock && begin.match(statement).hasMatch()) {
      FInBlock = true;
      FAtBegin = FNow;
    } else if (FInBlock && (match = end.match(statement)).hasMatch()) {
      const bool rolledBack = match.captured(1) == u"rollback" || match.captured(1) == u"abort";
      FNow = {rolledBack ? FAtBegin.Session : FNow.Session, QString()};
      FSavepoints.clear();
      FInBlock = match.capturedStart(3) >= 0;
      FAtBegin = FNow;
    } else if (FInBlock && (match = savepoint.match(statement)).hasMatch()) {
      FSavepoints << TSavepoint{match.captured(1), FNow};
    } else if (FInBlock && (match = undo.match(statement)).hasMatch()) {
      const qsizetype at = SavepointAt(match.captured(1));
      if (at >= 0) {
        FNow = FSavepoints[at].Values;
        FSavepoints.resize(at + 1);
      }
    } else if (FInBlock && (match = release.match(statement)).hasMatch()) {
      const qsizetype at = SavepointAt(match.captured(1));
      if (at >= 0)
        FSavepoints.resize(at);
    }
  }

  qsizetype SavepointAt(const QString &name) const {
    for (qsizetype at = FSavepoints.size() - 1; at >= 0; --at)
      if (FSavepoints[at].Name == name)
        return at;
    return -1;
  }

  TValues FNow;
  TValues FAtBegin;
  bool FInBlock = false;
  QList<TSavepoint> FSavepoints;
};

int LineOf(const QString &text, qsizetype offset) {
  return TPgScript::LineAt(text, offset);
}

int ColumnOf(const QString &text, qsizetype offset) {
  return int(offset - TPgScript::LineStart(text, offset)) + 1;
}

QString Place(const QString &text, qsizetype offset) {
  return QStringLiteral("line %1, column %2").arg(LineOf(text, offset)).arg(ColumnOf(text, offset));
}

// Where psql starts sending a statement: past blanks and "--" comments,
// which it drops between statements; a "/* */" comment goes with the statement.
qsizetype SentBegin(const QString &text, qsizetype at) {
  for (;;) {
    while (at < text.size() && text[at].isSpace())
      ++at;
    if (!QStringView(text).sliced(at).startsWith(u"--"))
      return at;
    // The server ends a "--" comment at a CR as at a LF.
    while (at < text.size() && text[at] != u'\n' && text[at] != u'\r')
      ++at;
  }
}

// The first of strays (places in text) that lies in what psql sends.
qsizetype FirstSentStray(const QString &text, const QList<qsizetype> &strays) {
  qsizetype from = 0;
  for (const TScriptItem &item : TPgScript::Items(text)) {
    if (item.Inside)
      continue;
    if (item.Kind == TScriptItem::Statement) {
      const qsizetype begin = SentBegin(text, from);
      for (const qsizetype at : strays)
        if (at >= begin && at < item.End)
          return at;
    }
    from = item.End;
  }
  return -1;
}

QString Utf16Name(TSqlFileReading reading) {
  return reading == TSqlFileReading::Utf16LE ? QStringLiteral("UTF-16 (little-endian)")
                                             : QStringLiteral("UTF-16 (big-endian)");
}

// How the part after a switch is read: a named encoding, or the file's own
// leading reading again for DEFAULT.
class TSqlFileReader {
public:
  TSqlFileReader(const QByteArray &bytes, const QString &fileName)
      : FBytes(bytes), FFileName(fileName) {}

  TSqlFileText Read() {
    const QString bom = DetectBOMOfBytes(FBytes.left(3));
    const QString guess = GuessEncodingOfBytes(FBytes.left(4));
    if (bom == QLatin1String(BomUnicodeLE) || bom == QLatin1String(BomUnicodeBE) ||
        guess != QLatin1String(EncodingUtf8))
      return ReadUtf16(bom);
    FResult.Form.Bom = bom == QLatin1String(BomUtf8);
    FBody = FBytes.mid(FResult.Form.Bom ? 3 : 0);
    ReadLeading();
    while (FSwitch)
      ReadSwitched();
    RefuseNul();
    RefuseUnsafeQuotes();
    return FResult;
  }

private:
  // psql cannot read UTF-16 at all; such a file is read whole as UTF-16 and
  // written back so, whatever its statements set.
  TSqlFileText ReadUtf16(const QString &bom) {
    const bool little = bom == QLatin1String(BomUnicodeLE) ||
                        (bom == QLatin1String(BomEmpty) &&
                         GuessEncodingOfBytes(FBytes.left(4)) == QLatin1String(EncodingUnicode));
    FResult.Form.Reading = little ? TSqlFileReading::Utf16LE : TSqlFileReading::Utf16BE;
    FResult.Form.Bom = bom != QLatin1String(BomEmpty);
    const bool marked = FResult.Form.Bom;
    QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    FResult.Text = decoder.decode(FBytes.mid(marked ? 2 : 0));
    FResult.Notes << QStringLiteral("The file \"%1\" is not UTF-8: it was read as %2, and is "
                                    "saved so.")
                         .arg(FFileName, Utf16Name(FResult.Form.Reading));
    RefuseNul();
    return FResult;
  }

  void ReadLeading() {
    const TLenientUtf8 whole = DecodeLenientUtf8(FBody);
    FSwitch = FirstSwitch(whole.Text);
    FPos = FSwitch ? LenientUtf8BytesOf(FBody, FSwitch->End) : FBody.size();
    const TLenientUtf8 leading = DecodeLenientUtf8(FBody.left(FPos));
    FResult.Text = leading.Text;
    if (leading.StrayBytes == 0)
      return;
    const qsizetype stray =
        DecodeLenientUtf8(FBody.left(leading.FirstStray)).Text.size(); // where, as text
    if (leading.MultiByte) {
      RefuseSentStray(leading.StrayText);
      FResult.Form.Reading = TSqlFileReading::Utf8WithStrayBytes;
      FResult.Notes << QStringLiteral(
                           "The file \"%1\" is UTF-8 but for %2 stray byte(s) that are no UTF-8, "
                           "the first at %3: each was read as the one Windows-1252 character it "
                           "stands for, every other character as the file's UTF-8; saving writes "
                           "the whole text as UTF-8.")
                           .arg(FFileName)
                           .arg(leading.StrayBytes)
                           .arg(Place(FResult.Text, stray));
      return;
    }
    FResult.Form.Reading = TSqlFileReading::Windows1252;
    FResult.Notes << QStringLiteral("The file \"%1\" is not UTF-8: it was read as Windows-1252 "
                                    "(Latin-1), one character for each byte, and is saved so.")
                         .arg(FFileName);
  }

  void ReadSwitched() {
    const qsizetype switchLine = LineOf(FResult.Text, FSwitch->Begin);
    const QString encoding = EncodingOf(*FSwitch, switchLine);
    const QByteArray rest = FBody.mid(FPos);
    const TPgDecoded decoded = Decode(rest, encoding);
    const qsizetype base = FResult.Text.size();
    const bool blockEnd = FSwitch->BlockEnd;
    // Whether a statement switches depends on the transaction blocks before it.
    FSwitch = FirstSwitch(FResult.Text + decoded.Text, base);
    if (FSwitch) {
      const QString part = decoded.Text.left(FSwitch->End - base);
      FPos += encoding.isEmpty() ? LenientUtf8BytesOf(rest, part.size())
                                 : PgBytesOfDecodedPrefix(rest, encoding, part.size());
      FResult.Text += part;
    } else {
      FResult.Text += decoded.Text;
      if (decoded.Bad >= 0)
        RefuseBytes(rest, decoded.Bad, encoding, switchLine);
      FPos = FBody.size();
    }
    if (!encoding.isEmpty() && encoding != QLatin1String("UTF8") &&
        encoding != QLatin1String("SQL_ASCII"))
      FResult.Notes << QStringLiteral("Line %1 of \"%2\" %3: the text after it was read as %4, "
                                      "as psql sends it, and is saved so.")
                           .arg(switchLine)
                           .arg(FFileName, SwitchWords(blockEnd).arg(encoding), encoding);
  }

  static QString SwitchWords(bool blockEnd) {
    return blockEnd ? QStringLiteral("ends a transaction block or rolls back to a savepoint, "
                                     "which takes client_encoding back to %1")
                    : QStringLiteral("sets client_encoding to %1");
  }

  // The encoding's name; empty for the file's own leading reading.
  QString EncodingOf(const TClientEncodingSwitch &change, qsizetype line) const {
    if (change.Value.compare(DefaultValue, Qt::CaseInsensitive) == 0)
      return QString();
    const QString name = PgEncodingName(change.Value);
    if (name.isEmpty())
      throw EQuenbyError(QStringLiteral("Line %1 of \"%2\" sets client_encoding to \"%3\", which "
                                        "PostgreSQL does not know: the file was not opened.")
                             .arg(line)
                             .arg(FFileName, change.Value));
    if (!PgEncodingSupported(name))
      throw EQuenbyError(QStringLiteral("Line %1 of \"%2\" sets client_encoding to %3, which "
                                        "this system cannot decode: the file was not opened.")
                             .arg(line)
                             .arg(FFileName, name));
    return name;
  }

  TPgDecoded Decode(const QByteArray &bytes, const QString &encoding) const {
    if (!encoding.isEmpty())
      return DecodePg(bytes, encoding);
    if (FResult.Form.Reading == TSqlFileReading::Utf8)
      return DecodePg(bytes, QStringLiteral("UTF8"));
    return {DecodeLenientUtf8(bytes).Text, -1};
  }

  [[noreturn]] void RefuseBytes(const QByteArray &rest, qsizetype bad, const QString &encoding,
                                qsizetype switchLine) const {
    const qsizetype at = FResult.Text.size();
    throw EQuenbyError(
        QStringLiteral("The file \"%1\" holds bytes that are no %2 text (the encoding its line "
                       "%3 sets) at %4, starting with 0x%5: the file was not opened.")
            .arg(FFileName, encoding.isEmpty() ? QStringLiteral("UTF-8") : encoding)
            .arg(switchLine)
            .arg(Place(FResult.Text, at))
            .arg(QString::fromLatin1(rest.mid(bad, 1).toHex().toUpper())));
  }

  // A stray byte inside a statement reaches the server as psql sends it,
  // and the server refuses the statement: running the character this window
  // would show in its place would store what the file never said.
  void RefuseSentStray(const QList<qsizetype> &strays) const {
    const qsizetype at = FirstSentStray(FResult.Text, strays);
    if (at < 0)
      return;
    const char byte = FBody.at(LenientUtf8BytesOf(FBody, at));
    throw EQuenbyError(
        QStringLiteral("The file \"%1\" is UTF-8 but for a stray byte 0x%2 at %3, inside a "
                       "statement: psql sends that statement as it stands and the server refuses "
                       "it as no UTF-8, so the file was not opened. Correct that byte first.")
            .arg(FFileName, QString::fromLatin1(QByteArray(1, byte).toHex().toUpper()),
                 Place(FResult.Text, at)));
  }

  // Under a client-only encoding the server refuses a statement with \' in an
  // E'' string, where psql sends it; run here under UTF-8 it would be stored.
  void RefuseUnsafeQuotes() const {
    const QList<qsizetype> quotes = TPgScript::EscapedQuotes(FResult.Text);
    if (quotes.isEmpty())
      return;
    const QList<TClientEncodingSwitch> switches = ClientEncodingSwitches(FResult.Text);
    for (const qsizetype at : quotes) {
      QString encoding;
      for (const TClientEncodingSwitch &change : switches)
        if (change.End <= at)
          encoding = PgEncodingName(change.Value);
      if (PgEncodingClientOnly(encoding))
        throw EQuenbyError(
            QStringLiteral("The file \"%1\" holds \\' inside an E'' string at %2, where it is "
                           "read as %3: the server refuses \\' from a client in that encoding, "
                           "so psql could not run that statement, and the file was not opened. "
                           "Write the quote as '' instead.")
                .arg(FFileName, Place(FResult.Text, at), encoding));
    }
  }

  // The editor and the server both end a text at its first NUL: the rest of
  // the file would be dropped unseen.
  void RefuseNul() const {
    const qsizetype nul = FResult.Text.indexOf(QChar(0));
    if (nul >= 0)
      throw EQuenbyError(QStringLiteral("The file \"%1\" holds a NUL character, which no SQL "
                                        "text can hold, after \"%2\": it was not opened.")
                             .arg(FFileName, FResult.Text.left(nul).right(40)));
  }

  // The first switch ending past from.
  static std::optional<TClientEncodingSwitch> FirstSwitch(const QString &text, qsizetype from = 0) {
    for (const TClientEncodingSwitch &change : ClientEncodingSwitches(text))
      if (change.End > from)
        return change;
    return std::nullopt;
  }

  const QByteArray &FBytes;
  const QString FFileName;
  QByteArray FBody;
  qsizetype FPos = 0;
  std::optional<TClientEncodingSwitch> FSwitch;
  TSqlFileText FResult;
};

QByteArray Utf16Bytes(const QString &text, const TSqlFileForm &form) {
  QStringEncoder encoder(form.Reading == TSqlFileReading::Utf16LE ? QStringConverter::Utf16LE
                                                                  : QStringConverter::Utf16BE,
                         form.Bom ? QStringConverter::Flag::WriteBom
                                  : QStringConverter::Flag::Default);
  return encoder.encode(text);
}

// One part in the file's leading form; Bad is the index of a character it
// cannot hold.
TPgEncoded LeadingBytes(const QString &part, const TSqlFileForm &form) {
  if (form.Reading != TSqlFileReading::Windows1252)
    return {part.toUtf8(), -1};
  TPgEncoded encoded;
  encoded.Bytes = EncodeWindows1252(part, encoded.Bad);
  return encoded;
}

QString LeadingName(const TSqlFileForm &form) {
  return form.Reading == TSqlFileReading::Windows1252 ? QStringLiteral("Windows-1252")
                                                      : QStringLiteral("UTF-8");
}

QByteArray DigestOf(const QString &text) {
  return QCryptographicHash::hash(
      QByteArrayView(reinterpret_cast<const char *>(text.constData()), text.size() * 2),
      QCryptographicHash::Sha256);
}

} // namespace

QList<TClientEncodingSwitch> ClientEncodingSwitches(const QString &text) {
  QList<TClientEncodingSwitch> switches;
  TSessionEncoding session;
  for (const TScriptItem &item : TPgScript::Items(text))
    if (item.Kind != TScriptItem::CopyData && !item.Inside)
      if (const std::optional<TClientEncodingSwitch> change = session.Step(text, item))
        switches << *change;
  return switches;
}

TSqlFileText ReadSqlBytes(const QByteArray &bytes, const QString &fileName) {
  TSqlFileText file = TSqlFileReader(bytes, fileName).Read();
  // A file with stray bytes is written back as the UTF-8 its note promises.
  if (file.Form.Reading != TSqlFileReading::Utf8WithStrayBytes) {
    file.Form.Bytes = bytes;
    file.Form.TextDigest = DigestOf(file.Text);
  }
  return file;
}

TSqlFileText ReadSqlFile(const QString &fileName) {
  return ReadSqlBytes(ReadWholeFile(fileName), fileName);
}

TSqlFileBytes SqlFileBytes(const QString &text, const TSqlFileForm &form) {
  if (!form.TextDigest.isEmpty() && DigestOf(text) == form.TextDigest)
    return {form.Bytes, QString()};
  if (form.Reading == TSqlFileReading::Utf16LE || form.Reading == TSqlFileReading::Utf16BE)
    return {Utf16Bytes(text, form), QString()};
  TSqlFileBytes result;
  if (form.Bom)
    result.Bytes = "\xEF\xBB\xBF";
  qsizetype from = 0;
  QString encoding; // empty: the leading form
  const auto writePart = [&](qsizetype to) {
    const QString part = text.mid(from, to - from);
    const TPgEncoded encoded =
        encoding.isEmpty() ? LeadingBytes(part, form) : EncodePg(part, encoding);
    if (encoded.Bad >= 0)
      result.Refusal = QStringLiteral("The text at %1 holds \"%2\", which %3 cannot hold.")
                           .arg(Place(text, from + encoded.Bad), part.mid(encoded.Bad, 1),
                                encoding.isEmpty() ? LeadingName(form) : encoding);
    result.Bytes += encoded.Bytes;
    from = to;
  };
  for (const TClientEncodingSwitch &change : ClientEncodingSwitches(text)) {
    writePart(change.End);
    if (!result.Refusal.isEmpty())
      return {QByteArray(), result.Refusal};
    const bool reset = change.Value.compare(DefaultValue, Qt::CaseInsensitive) == 0;
    encoding = reset ? QString() : PgEncodingName(change.Value);
    if (!reset && !PgEncodingSupported(encoding))
      return {
          QByteArray(),
          QStringLiteral("Line %1 sets client_encoding to \"%2\", which cannot be written here.")
              .arg(LineOf(text, change.Begin))
              .arg(change.Value)};
  }
  writePart(text.size());
  if (!result.Refusal.isEmpty())
    return {QByteArray(), result.Refusal};
  // What the file would be read as next time must be the text: a Windows-1252
  // file whose new characters form UTF-8, say, would not be.
  try {
    if (ReadSqlBytes(result.Bytes, QString()).Text == text)
      return result;
  } catch (const EQuenbyError &) {
  }
  return {QByteArray(),
          QStringLiteral("Written as the file was read, the text would not read back as it "
                         "stands: its new characters would be taken for others.")};
}

QString ClientEncodingsToUtf8(const QString &text) {
  QString result = text;
  const QList<TClientEncodingSwitch> switches = ClientEncodingSwitches(text);
  for (auto change = switches.crbegin(); change != switches.crend(); ++change)
    if (change->ValueBegin >= 0)
      result.replace(change->ValueBegin, change->Value.size(), QStringLiteral("UTF8"));
  return result;
}

TSqlFileForm Utf8FormOf(const TSqlFileForm &form) {
  TSqlFileForm utf8;
  utf8.Bom = form.Bom;
  return utf8;
}
