/*
 * Parses RTF byte by byte into a QTextDocument through one QTextCursor. Run sends braces to
 * OpenGroup and CloseGroup, backslashes to ReadControl and other bytes to Byte. A stack of
 * TGroupState copies gives each group its parent's formatting and destination, and the destination
 * decides whether words and bytes become text, font-table entries, colour-table entries or
 * nothing. Bytes wait in FPendingBytes until a character, format change, group boundary or
 * paragraph makes them decoded by code page. Decoded text waits in FRun until a format change or
 * paragraph inserts it with the format then in force. LoadRichText shows input that does not start
 * with {\rtf as plain UTF-8 instead.
 */
#include "platform/widgets/RtfReader.h"

#include "platform/widgets/CodePage.h"

#include <QColor>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <limits>
#include <map>
#include <vector>

namespace {

// Where the current group's content goes: shown text, the font table, the colour table, or
// nowhere. A group inherits its parent's destination, so everything nested inside a skipped group
// stays skipped.
enum class TDestination { Text, FontTable, ColorTable, Skip };

// What a group inherits from its parent and restores on closing.
struct TGroupState {
  TDestination Destination = TDestination::Text;
  int Font = -1; // -1: the document's default font
  // Size in half points, as \fs gives it: 24 is 12 points.
  int HalfPoints = 24;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  int Color = 0; // 0: the automatic colour
  int UnicodeSkip = 1;
  Qt::Alignment Alignment = Qt::AlignLeft;
};

struct TFontEntry {
  QString Name;
  // -1 until the table's \fcharset gives one.
  int Charset = -1;
};

// Destinations whose groups hold nothing to show.
const QSet<QByteArray> &SkippedDestinations() {
  static const QSet<QByteArray> names{
      "stylesheet",   "info",       "pict",      "object",
      "header",       "headerl",    "headerr",   "headerf",
      "footer",       "footerl",    "footerr",   "footerf",
      "footnote",     "annotation", "listtable", "listoverridetable",
      "revtbl",       "rsidtbl",    "filetbl",   "pgdsctbl",
      "generator",    "xmlnstbl",   "themedata", "colorschememapping",
      "latentstyles", "datastore",  "author",    "operator",
      "title",        "subject",    "keywords",  "comment",
      "doccomm",      "fldinst",    "txe",       "xe",
      "tc",           "bkmkstart",  "bkmkend",   "nonshppict",
      "blipuid",      "atnid",      "atnauthor",
  };
  return names;
}

// Control words that stand for one character.
const QHash<QByteArray, char16_t> &CharacterWords() {
  static const QHash<QByteArray, char16_t> words{
      {"line", 0x2028},      {"tab", u'\t'},      {"cell", u'\t'},     {"emdash", 0x2014},
      {"endash", 0x2013},    {"emspace", 0x2003}, {"enspace", 0x2002}, {"qmspace", 0x2005},
      {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},  {"ldblquote", 0x201C},
      {"rdblquote", 0x201D}, {"zwj", 0x200D},     {"zwnj", 0x200C},
  };
  return words;
}

// Symbols written as a backslash and one non-letter: \~ is a no-break space, \- an optional
// hyphen, \_ a no-break hyphen.
const QHash<char, char16_t> &CharacterSymbols() {
  static const QHash<char, char16_t> symbols{
      {'\\', u'\\'}, {'{', u'{'}, {'}', u'}'}, {'~', 0x00A0}, {'-', 0x00AD}, {'_', 0x2011},
  };
  return symbols;
}

// Character properties switched on by a word alone and off by its parameter 0.
const QHash<QByteArray, bool TGroupState::*> &ToggleWords() {
  static const QHash<QByteArray, bool TGroupState::*> words{
      {"b", &TGroupState::Bold},           {"i", &TGroupState::Italic},
      {"strike", &TGroupState::StrikeOut}, {"ul", &TGroupState::Underline},
      {"uld", &TGroupState::Underline},    {"uldb", &TGroupState::Underline},
      {"ulw", &TGroupState::Underline},    {"uldash", &TGroupState::Underline},
      {"ulwave", &TGroupState::Underline}, {"ulth", &TGroupState::Underline},
  };
  return words;
}

// Character properties given by a number; a missing or out-of-range number
// gives the default.
struct TNumberWord {
  int TGroupState::*Value;
  int Min;
  int Default;
};

const QHash<QByteArray, TNumberWord> &NumberWords() {
  // Examples: \f with no number gives -1, the default font; \fs0 is below Min 1 and gives 24; \cf
  // alone gives the automatic colour.
  static const QHash<QByteArray, TNumberWord> words{
      {"fs", {&TGroupState::HalfPoints, 1, 24}},
      {"cf", {&TGroupState::Color, 0, 0}},
      {"f", {&TGroupState::Font, 0, -1}},
  };
  return words;
}

const QHash<QByteArray, Qt::Alignment> &AlignmentWords() {
  static const QHash<QByteArray, Qt::Alignment> words{
      {"ql", Qt::AlignLeft},
      {"qc", Qt::AlignHCenter},
      {"qr", Qt::AlignRight},
      {"qj", Qt::AlignJustify},
  };
  return words;
}

// Code pages named by the document's character set words.
const QHash<QByteArray, int> &CharsetWords() {
  static const QHash<QByteArray, int> words{
      {"ansi", 1252}, {"mac", 10000}, {"pc", 437}, {"pca", 850}};
  return words;
}

// Value of one hex digit in either case, or -1, which makes ReadControl drop the whole \'hh
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Holds the parse position, the group stack, the font and colour tables and the text waiting to be
// inserted; one object reads one document in one Run.
class TRtfReader {
public:
  TRtfReader(QTextDocument &document, const QByteArray &rtf)
      : FRtf(rtf), FCursor(&document), FStack(1) {}

  void Run();

private:
  TGroupState &State() { return FStack.back(); }
  const TGroupState &State() const { return FStack.back(); }
  bool SkipFallback();
  void ReadControl();
  void ControlWord(const QByteArray &word, bool hasParam, int param);
  bool TextWord(const QByteArray &word, bool hasParam, int param);
  bool CharacterFormatWord(const QByteArray &word, bool hasParam, int param);
  void DocumentWord(const QByteArray &word, int param);
  void FontTableWord(const QByteArray &word, int param);
  void ColorTableWord(const QByteArray &word, int param);
  void UnicodeWord(int param);
  void OpenGroup();
  void CloseGroup();
  void Byte(char byte);
  void Character(char16_t character);
  void FlushBytes();
  void FlushRun();
  void EndFontName();
  void EndParagraph();
  void ApplyBlockFormat();
  int FontIndex() const;
  int CodePage() const;
  QTextCharFormat CharFormat() const;

  // A reference: the byte array must outlive the reader.
  const QByteArray &FRtf;
  qsizetype FPos = 0;
  bool FDone = false;
  QTextCursor FCursor;
  std::vector<TGroupState> FStack;
  std::map<int, TFontEntry> FFonts;
  int FFontNumber = 0;
  QString FFontName;
  // Entry 0, the automatic colour, comes from the table's first ";".
  std::vector<QColor> FColors;
  // Components of the colour-table entry being read; -1 means not given since the last ";".
  int FRed = -1, FGreen = -1, FBlue = -1;
  int FCodePage = 1252;
  int FDefaultFont = 0;
  // Undecoded bytes from text or \'hh escapes, waiting to be decoded in the code page in force
  // where they were read.
  QByteArray FPendingBytes;
  QString FRun;
  int FSkip = 0;
  TCodePageDecoder FDecoder;
};

void TRtfReader::Run() {
  // One edit: the document is laid out once at the end instead of its whole
  // paragraph again at each change of format.
  FCursor.beginEditBlock();
  // Ends the edit block on every way out of Run, exceptions included.
  const auto endEdit = qScopeGuard([this] { FCursor.endEditBlock(); });
  while (FPos < FRtf.size() && !FDone) {
    const char c = FRtf.at(FPos++);
    switch (c) {
    case '{':
      OpenGroup();
      break;
    case '}':
      CloseGroup();
      break;
    case '\\':
      ReadControl();
      break;
    // Raw line ends are not text in RTF; only \par, or a backslash before a line end, makes a
    // paragraph.
    case '\r':
    case '\n':
      break;
    default:
      if (!SkipFallback())
        Byte(c);
    }
  }
  // Text with no closing \par is still written, and the last block gets the alignment in force at
  // the end.
  FlushRun();
  ApplyBlockFormat();
}

// After \uN the next characters are the fallback for readers without
// Unicode: skipped, each escape or control word counting as one.
bool TRtfReader::SkipFallback() {
  if (FSkip == 0)
    return false;
  --FSkip;
  return true;
}

void TRtfReader::ReadControl() {
  if (FPos >= FRtf.size())
    return;
  const char c = FRtf.at(FPos);
  // \'hh gives one byte in the current code page; a bad or missing digit drops the escape, but its
  // three characters are passed over either way.
  if (c == '\'') {
    const int high = FPos + 1 < FRtf.size() ? HexValue(FRtf.at(FPos + 1)) : -1;
    const int low = FPos + 2 < FRtf.size() ? HexValue(FRtf.at(FPos + 2)) : -1;
    FPos += 3;
    if (high >= 0 && low >= 0 && !SkipFallback())
      Byte(static_cast<char>(high * 16 + low));
    return;
  }
  if (!IsLetter(c)) {
    ++FPos;
    // \* marks a destination a reader may ignore; the whole group is skipped, even when the word
    // after it is known here.
    if (c == '*') {
      State().Destination = TDestination::Skip;
      return;
    }
    if (SkipFallback())
      return;
    // A backslash before a raw line end is a paragraph break.
    if (c == '\r' || c == '\n')
      ControlWord("par", false, 0);
    else if (CharacterSymbols().contains(c))
      Character(CharacterSymbols().value(c));
    return;
  }
  const qsizetype start = FPos;
  while (FPos < FRtf.size() && IsLetter(FRtf.at(FPos)))
    ++FPos;
  // Only the first 32 letters are kept, so a longer word matches no known word.
  const QByteArray word = FRtf.mid(start, std::min<qsizetype>(FPos - start, 32));
  const bool negative = FPos < FRtf.size() && FRtf.at(FPos) == '-';
  if (negative)
    ++FPos;
  qint64 value = 0;
  bool hasParam = false;
  while (FPos < FRtf.size() && IsDigit(FRtf.at(FPos))) {
    // Capping at 2^40 keeps the sum from overflowing on a long run of digits; the clamp below then
    // brings it into int range, so \fs99999999999 gives INT_MAX.
    value = std::min<qint64>(value * 10 + (FRtf.at(FPos) - '0'), 1LL << 40);
    hasParam = true;
    ++FPos;
  }
  // One space after a control word is its delimiter, not text.
  if (FPos < FRtf.size() && FRtf.at(FPos) == ' ')
    ++FPos;
  const int param = static_cast<int>(std::clamp<qint64>(
      negative ? -value : value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  // \binN passes over N bytes, never past the end of the input.
  if (word == "bin") {
    // Raw bytes of a picture or object: never text, whatever they hold.
    FPos += std::clamp<qint64>(param, 0, FRtf.size() - FPos);
    return;
  }
  if (word != "u" && SkipFallback())
    return;
  ControlWord(word, hasParam, param);
}

void TRtfReader::ControlWord(const QByteArray &word, bool hasParam, int param) {
  switch (State().Destination) {
  case TDestination::Skip:
    return;
  case TDestination::FontTable:
    FontTableWord(word, param);
    return;
  case TDestination::ColorTable:
    ColorTableWord(word, param);
    return;
  case TDestination::Text:
    break;
  }
  if (word == "fonttbl") {
    State().Destination = TDestination::FontTable;
  } else if (word == "colortbl") {
    State().Destination = TDestination::ColorTable;
  } else if (SkippedDestinations().contains(word)) {
    State().Destination = TDestination::Skip;
  } else if (!TextWord(word, hasParam, param) && !CharacterFormatWord(word, hasParam, param)) {
    // What is left is either known here or changes nothing that is shown.
    DocumentWord(word, param);
  }
}

// Words that put text or paragraphs into the document.
bool TRtfReader::TextWord(const QByteArray &word, bool, int param) {
  if (word == "u") {
    UnicodeWord(param);
  } else if (word == "par" || word == "row") {
    EndParagraph();
  } else if (CharacterWords().contains(word)) {
    Character(CharacterWords().value(word));
  } else {
    return false;
  }
  return true;
}

// Words that change how the text that follows looks; the text so far keeps
// its look.
bool TRtfReader::CharacterFormatWord(const QByteArray &word, bool hasParam, int param) {
  const auto toggle = ToggleWords().constFind(word);
  const auto number = NumberWords().constFind(word);
  const bool isToggle = toggle != ToggleWords().constEnd();
  const bool isNumber = number != NumberWords().constEnd();
  if (!isToggle && !isNumber && word != "ulnone" && word != "plain")
    return false;
  // The text so far is inserted with the old format before the state changes.
  FlushRun();
  TGroupState &state = State();
  if (isToggle) {
    // \b and \b1 turn bold on, \b0 turns it off.
    state.*(*toggle) = !hasParam || param != 0;
  } else if (isNumber) {
    state.*(number->Value) = hasParam && param >= number->Min ? param : number->Default;
  } else if (word == "ulnone") {
    state.Underline = false;
  } else {
    const TGroupState plain;
    state.Font = plain.Font;
    state.HalfPoints = plain.HalfPoints;
    state.Bold = state.Italic = state.Underline = state.StrikeOut = false;
    state.Color = plain.Color;
  }
  return true;
}

// Words on paragraphs, the Unicode fallback and the document's defaults.
void TRtfReader::DocumentWord(const QByteArray &word, int param) {
  // Pending bytes are decoded before \ansicpg or a charset word can change the code page they were
  // read in.
  FlushBytes();
  TGroupState &state = State();
  if (word == "pard")
    state.Alignment = Qt::AlignLeft;
  else if (AlignmentWords().contains(word))
    state.Alignment = AlignmentWords().value(word);
  else if (word == "uc")
    state.UnicodeSkip = std::max(0, param);
  else if (word == "ansicpg")
    FCodePage = param;
  else if (CharsetWords().contains(word))
    FCodePage = CharsetWords().value(word);
  else if (word == "deff")
    FDefaultFont = param;
}

void TRtfReader::FontTableWord(const QByteArray &word, int param) {
  if (word == "f") {
    EndFontName();
    FFontNumber = param;
    // Creates the entry even when no name follows, so its charset can still be recorded.
    FFonts[param];
  } else if (word == "fcharset") {
    FFonts[FFontNumber].Charset = param;
  } else if (word == "u") {
    UnicodeWord(param);
  }
}

// A UTF-16 unit, written signed when over 32767.
void TRtfReader::UnicodeWord(int param) {
  if (param >= -32768 && param <= 65535)
    Character(static_cast<char16_t>(param < 0 ? param + 65536 : param));
  FSkip = State().UnicodeSkip;
}

void TRtfReader::ColorTableWord(const QByteArray &word, int param) {
  // \red300 becomes 255 and \red-1 becomes 0.
  const int component = std::clamp(param, 0, 255);
  if (word == "red")
    FRed = component;
  else if (word == "green")
    FGreen = component;
  else if (word == "blue")
    FBlue = component;
}

void TRtfReader::OpenGroup() {
  // A fallback never crosses a brace.
  FSkip = 0;
  if (State().Destination == TDestination::Text) {
    FlushBytes();
    FlushRun();
  }
  // The child starts as a copy of the parent; the pop in CloseGroup restores the parent's state.
  FStack.push_back(FStack.back());
}

void TRtfReader::CloseGroup() {
  FSkip = 0;
  switch (State().Destination) {
  case TDestination::Text:
    FlushBytes();
    FlushRun();
    break;
  case TDestination::FontTable:
    EndFontName();
    break;
  default:
    break;
  }
  // The document's own group (above the state outside it) ends the
  // document; its state is that of the last paragraph.
  if (FStack.size() <= 2) {
    FDone = true;
    return;
  }
  FStack.pop_back();
}

void TRtfReader::Byte(char byte) {
  switch (State().Destination) {
  case TDestination::Skip:
    return;
  case TDestination::ColorTable:
    // Each ";" closes a colour entry. With no component at all it is an invalid QColor, the
    // automatic colour; a missing component counts as 0, so \red255; gives pure red.
    if (byte == ';') {
      FColors.push_back(FRed < 0 && FGreen < 0 && FBlue < 0
                            ? QColor()
                            : QColor(std::max(FRed, 0), std::max(FGreen, 0), std::max(FBlue, 0)));
      FRed = FGreen = FBlue = -1;
    }
    return;
  case TDestination::FontTable:
    // Font names end at ";"; their bytes wait to be decoded in the entry's code page.
    if (byte == ';')
      EndFontName();
    else
      FPendingBytes += byte;
    return;
  case TDestination::Text:
    FPendingBytes += byte;
    return;
  }
}

void TRtfReader::Character(char16_t character) {
  // Pending bytes go first so they keep their place before this character.
  FlushBytes();
  if (State().Destination == TDestination::FontTable)
    FFontName += QChar(character);
  else if (State().Destination == TDestination::Text)
    FRun += QChar(character);
}

// Bytes of one code page wait together, so that a character of two bytes
// (\'82\'a0 in Shift-JIS) decodes whole.
void TRtfReader::FlushBytes() {
  if (FPendingBytes.isEmpty())
    return;
  // The code page is chosen now, at flush time, which is why callers flush before the font or code
  // page changes.
  const QString text = FDecoder.Decode(FPendingBytes, CodePage());
  FPendingBytes.clear();
  if (State().Destination == TDestination::FontTable)
    FFontName += text;
  else
    FRun += text;
}

void TRtfReader::FlushRun() {
  FlushBytes();
  if (FRun.isEmpty())
    return;
  FCursor.insertText(FRun, CharFormat());
  FRun.clear();
}

void TRtfReader::EndFontName() {
  FlushBytes();
  const QString name = FFontName.trimmed();
  // An empty name keeps any name the entry already has.
  if (!name.isEmpty())
    FFonts[FFontNumber].Name = name;
  FFontName.clear();
}

void TRtfReader::EndParagraph() {
  FlushRun();
  // The finished paragraph takes the alignment in force at its \par; the new block starts with a
  // plain block format and takes its alignment at its own end.
  ApplyBlockFormat();
  FCursor.insertBlock(QTextBlockFormat(), CharFormat());
}

void TRtfReader::ApplyBlockFormat() {
  QTextBlockFormat format;
  format.setAlignment(State().Alignment);
  FCursor.setBlockFormat(format);
}

int TRtfReader::FontIndex() const {
  // A group with no \f of its own uses the font named by \deff.
  return FStack.back().Font >= 0 ? FStack.back().Font : FDefaultFont;
}

int TRtfReader::CodePage() const {
  const auto font = FFonts.find(FontIndex());
  const int fromCharset = font != FFonts.end() ? CodePageOfCharset(font->second.Charset) : 0;
  // Inside the font table, names are decoded in the charset of the entry being read, not that of
  // the current text font.
  if (State().Destination == TDestination::FontTable) {
    const auto entry = FFonts.find(FFontNumber);
    const int entryPage = entry != FFonts.end() ? CodePageOfCharset(entry->second.Charset) : 0;
    return entryPage > 0 ? entryPage : FCodePage;
  }
  return fromCharset > 0 ? fromCharset : FCodePage;
}

QTextCharFormat TRtfReader::CharFormat() const {
  const TGroupState &state = FStack.back();
  QTextCharFormat format;
  format.setFontWeight(state.Bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(state.Italic);
  format.setFontUnderline(state.Underline);
  format.setFontStrikeOut(state.StrikeOut);
  // \fs21 gives 10.5 points.
  format.setFontPointSize(state.HalfPoints / 2.0);
  // Colour 0, an index past the table or an entry with no components leaves the foreground unset,
  // so the text shows in the default colour.
  if (state.Color > 0 && state.Color < static_cast<int>(FColors.size()) &&
      FColors[state.Color].isValid())
    format.setForeground(FColors[state.Color]);
  const auto font = FFonts.find(FontIndex());
  if (font != FFonts.end() && !font->second.Name.isEmpty())
    format.setFontFamilies(QStringList{font->second.Name});
  return format;
}

bool IsRtf(const QByteArray &bytes) {
  qsizetype start = 0;
  // Whitespace and control bytes (value 32 or less) may come before {\rtf.
  while (start < bytes.size() && static_cast<unsigned char>(bytes.at(start)) <= 32)
    ++start;
  return QByteArray::fromRawData(bytes.constData() + start, bytes.size() - start)
      .startsWith("{\\rtf");
}

} // namespace

void LoadRichText(QTextDocument &document, const QByteArray &rtf) {
  // Undo is off while loading, so the clear and the inserts are not recorded as edits; the
  // previous setting comes back afterwards.
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  document.clear();
  if (IsRtf(rtf))
    TRtfReader(document, rtf).Run();
  else
    document.setPlainText(QString::fromUtf8(rtf));
  document.setUndoRedoEnabled(undo);
}
