/*
 * Splits a SQL script into statements, psql backslash commands and inline COPY data, the way the
 * server and psql decide where each ends, then plans and runs it. TSplitter makes one pass,
 * skipping comments, quoted strings and dollar-quoted bodies. It also counts parentheses and the
 * blocks of a routine body, so a semicolon inside them ends nothing. Plan refuses the whole script
 * before anything runs if it holds COPY FROM stdin data, or any psql command other than those that
 * only tell psql how to read. Execute runs the planned statements in order on the connection.
 */
#include "platform/data/PgScript.h"

#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"

#include <QRegularExpression>

namespace {

bool IsIdentStart(QChar c) {
  // Any character from 0x80 up counts as an identifier character, whether or not Qt calls it a
  // letter.
  return c.isLetter() || c == '_' || c.unicode() >= 0x80;
}

bool IsIdentPart(QChar c) {
  return IsIdentStart(c) || c.isDigit() || c == '$';
}

// Walks a script token by token, knowing only what decides where a statement ends.
class TSplitter {
public:
  explicit TSplitter(const QString &script) : FText(script), FLength(script.size()) {}

  const QList<qsizetype> &EscapedQuotes() const { return FEscapedQuotes; }

  // Whatever is still open after the last character is emitted as a final statement without a
  // semicolon.
  QList<TScriptItem> Run() {
    while (FPos < FLength)
      Step();
    // A COPY ... FROM stdin at the very end still has data to come, none here.
    if (FContent && IsCopyFromStdin()) {
      // A trailing COPY FROM stdin gets an empty CopyData item, so Plan still sees and refuses it.
      Emit(FLength, FLength);
      FItems << TScriptItem{TScriptItem::CopyData, QString(), FLength, FLength, false};
    } else {
      Emit(FLength, FLength);
    }
    return FItems;
  }

private:
  // Past the end this returns a null QChar, so a lookahead of one never reads out of range.
  QChar At(qsizetype pos) const { return pos < FLength ? FText[pos] : QChar(); }

  void Step() {
    const QChar c = FText[FPos];
    if (c.isSpace())
      ++FPos;
    else if (c == '-' && At(FPos + 1) == '-')
      SkipLineComment();
    else if (c == '/' && At(FPos + 1) == '*')
      SkipBlockComment();
    else if (c == '\'')
      SkipQuoted('\'', !FStandardStrings);
    else if (c == '"')
      SkipQuoted('"', false);
    else if (c == '$')
      SkipDollar();
    else if (c == '\\')
      Command();
    else if (IsIdentStart(c))
      Word();
    else
      Symbol(c);
  }

  // The server ends a "--" comment at a CR as at a LF.
  void SkipLineComment() {
    while (FPos < FLength && FText[FPos] != '\n' && FText[FPos] != '\r')
      ++FPos;
  }

  void SkipBlockComment() {
    int depth = 0;
    while (FPos < FLength) {
      if (FText[FPos] == '/' && At(FPos + 1) == '*') {
        ++depth;
        FPos += 2;
      } else if (FText[FPos] == '*' && At(FPos + 1) == '/') {
        FPos += 2;
        if (--depth == 0)
          return;
      } else {
        ++FPos;
      }
    }
  }

  // Only the first content of a statement sets FContentStart, so a statement's Begin skips the
  // whitespace and comments before it.
  void MarkContent(qsizetype at) {
    if (!FContent)
      FContentStart = at;
    FContent = true;
  }

  // psql takes a backslash outside quotes and comments as its own command,
  // which runs to the end of the line.
  void Command() {
    // The item records whether a statement was open (FContent). When none was, FStart moves past
    // the command, so the next statement's text does not include it.
    const qsizetype end = LineEnd(FPos);
    FItems << TScriptItem{TScriptItem::Command, FText.mid(FPos, end - FPos).trimmed(), FPos, end,
                          FContent};
    FPos = end;
    if (!FContent)
      FStart = end;
  }

  qsizetype LineEnd(qsizetype from) const {
    const qsizetype end = FText.indexOf(QLatin1Char('\n'), from);
    return end < 0 ? FLength : end;
  }

  // The lines after COPY ... FROM stdin are its data, up to a line "\.".
  void SkipCopyData() {
    // The data starts on the line after the semicolon and includes its terminating line. For "COPY
    // t FROM stdin;\n1\n\\.\n", the data is "1\n\\.\n". Without a terminator, the data runs to the
    // end.
    const qsizetype begin = std::min(LineEnd(FPos) + 1, FLength);
    qsizetype line = begin;
    while (line < FLength) {
      const qsizetype end = LineEnd(line);
      const QStringView text = QStringView(FText).sliced(line, end - line);
      line = std::min(end + 1, FLength);
      if (text == u"\\." || text == u"\\.\r")
        break;
    }
    FItems << TScriptItem{TScriptItem::CopyData, FText.mid(begin, line - begin), begin, line,
                          false};
    FPos = line;
  }

  // A doubled quote stands for itself; in E'' strings a backslash escapes too.
  void SkipQuoted(QChar quote, bool backslashEscapes) {
    // An unclosed string runs to the end of the script.
    MarkContent(FPos);
    ++FPos;
    while (FPos < FLength) {
      const QChar c = FText[FPos];
      // A backslash skips the character after it. Where that character is a quote, the backslash's
      // position is recorded for EscapedQuotes.
      if (backslashEscapes && c == '\\') {
        if (At(FPos + 1) == '\'')
          FEscapedQuotes << FPos;
        FPos += 2;
      } else if (c == quote && At(FPos + 1) == quote) {
        FPos += 2;
      } else if (c == quote) {
        ++FPos;
        return;
      } else {
        ++FPos;
      }
    }
  }

  void SkipDollar() {
    MarkContent(FPos);
    // After $, a digit marks a parameter. Otherwise identifier characters up to the next $ form
    // the tag: "$$" and "$body$" both open a body that ends at the same tag, and an unclosed body
    // runs to the end.
    qsizetype end = FPos + 1;
    if (!At(end).isDigit())
      while (end < FLength && IsIdentPart(FText[end]) && FText[end] != '$')
        ++end;
    if (At(end) != '$') {
      ++FPos; // a parameter such as $1
      return;
    }
    const QString tag = FText.mid(FPos, end + 1 - FPos);
    const qsizetype close = FText.indexOf(tag, end + 1);
    FPos = close < 0 ? FLength : close + tag.size();
  }

  void Word() {
    MarkContent(FPos);
    const qsizetype begin = FPos;
    while (FPos < FLength && IsIdentPart(FText[FPos]))
      ++FPos;
    const QString word = FText.mid(begin, FPos - begin).toLower();
    // E'...' is read as the word "e" directly followed by a quote, and its string takes backslash
    // escapes whatever the setting.
    if (word == QLatin1String("e") && At(FPos) == '\'') {
      SkipQuoted('\'', true);
      return;
    }
    TrackBlocks(word);
  }

  // Mirrors how an interactive client finds the body of CREATE FUNCTION ...
  // BEGIN ATOMIC ... END: after CREATE [OR REPLACE] FUNCTION|PROCEDURE, BEGIN
  // opens a block, CASE inside a block opens one, END closes one.
  void TrackBlocks(const QString &word) {
    // Only the first four words are kept, which is enough to recognise CREATE OR REPLACE FUNCTION
    // or PROCEDURE.
    if (FWords.size() < 4)
      FWords << word;
    // A BEGIN, CASE or END inside parentheses does not change the block depth.
    if (!IsRoutineDefinition() || FParens > 0)
      return;
    if (word == QLatin1String("begin"))
      ++FBlocks;
    else if (word == QLatin1String("case") && FBlocks > 0)
      ++FBlocks;
    else if (word == QLatin1String("end") && FBlocks > 0)
      --FBlocks;
  }

  bool IsRoutineDefinition() const {
    auto is = [this](int i, const char *word) { return FWords.size() > i && FWords[i] == word; };
    auto routine = [&](int i) { return is(i, "function") || is(i, "procedure"); };
    return is(0, "create") && (routine(1) || (is(1, "or") && is(2, "replace") && routine(3)));
  }

  void Symbol(QChar c) {
    ++FPos;
    if (c == '(') {
      ++FParens;
    } else if (c == ')') {
      // The depth is clamped at zero, so a stray ")" cannot leave later semicolons uncounted.
      FParens = qMax(0, FParens - 1);
    } else if (c == ';' && FParens == 0 && FBlocks == 0) {
      // The COPY test runs before Emit, because Emit clears FContent.
      const bool copyIn = FContent && IsCopyFromStdin();
      Emit(FPos - 1, FPos);
      if (copyIn)
        SkipCopyData();
      FStart = FPos;
      return;
    }
    // Every other symbol marks content, including a semicolon inside parentheses or a block.
    MarkContent(FPos - 1);
  }

  // The server reads a backslash in a plain string as an escape while
  // standard_conforming_strings is off, and so must the splitter.
  void FollowStandardStrings(const QString &statement) {
    // Only a statement that is wholly a SET or RESET of standard_conforming_strings matches. RESET
    // captures nothing, and the empty value is not in the off list, so RESET turns the flag on.
    static const QRegularExpression set(
        QStringLiteral("\\A(?:set\\s+(?:session\\s+)?standard_conforming_strings\\s*(?:=|to)\\s*"
                       "'?(\\w+)'?|reset\\s+standard_conforming_strings)\\s*\\z"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = set.match(statement);
    if (!match.hasMatch())
      return;
    const QString value = match.captured(1).toLower();
    FStandardStrings = !QStringList{"off", "false", "no", "0", "of", "f", "n"}.contains(value);
  }

  bool IsCopyFromStdin() const {
    static const QRegularExpression copyIn(QStringLiteral("\\Acopy\\b.*\\bfrom\\s+stdin\\b"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    // The test covers the statement from its first content through the current position, which
    // includes the semicolon.
    return copyIn.match(QStringView(FText).sliced(FContentStart, FPos - FContentStart)).hasMatch();
  }

  // end excludes the semicolon from the statement's text, while itemEnd includes it in the item's
  // range. Words and block depth restart for the next statement.
  void Emit(qsizetype end, qsizetype itemEnd) {
    if (FContent) {
      FItems << TScriptItem{TScriptItem::Statement, FText.mid(FStart, end - FStart).trimmed(),
                            FContentStart, itemEnd, false};
      // The setting is followed after each statement, so the strings of later statements are
      // scanned under the value it set.
      FollowStandardStrings(FText.mid(FContentStart, end - FContentStart));
    }
    FContent = false;
    FWords.clear();
    FBlocks = 0;
  }

  const QString &FText;
  const qsizetype FLength;
  qsizetype FPos = 0;
  qsizetype FStart = 0;
  qsizetype FContentStart = 0;
  bool FContent = false;
  int FParens = 0;
  int FBlocks = 0;
  QStringList FWords;
  QList<TScriptItem> FItems;
  QList<qsizetype> FEscapedQuotes;
  bool FStandardStrings = true;
};

} // namespace

QList<TScriptItem> TPgScript::Items(const QString &script) {
  return TSplitter(script).Run();
}

// A full run is needed, since escaped quotes are only found while strings are skipped.
QList<qsizetype> TPgScript::EscapedQuotes(const QString &script) {
  TSplitter splitter(script);
  splitter.Run();
  return splitter.EscapedQuotes();
}

QStringList TPgScript::Split(const QString &script) {
  QStringList statements;
  for (const TScriptItem &item : Items(script))
    if (item.Kind == TScriptItem::Statement)
      statements << item.Text;
  return statements;
}

int TPgScript::LineAt(const QString &script, qsizetype offset) {
  // The offset is clamped to the script's size. For "a\r\nb\rc" up to "c", there are 1 LF and 2
  // CRs minus 1 CR LF, which gives 2, so the line is 3.
  const QStringView before = QStringView(script).first(std::min(offset, script.size()));
  // A CR LF, a LF and a lone CR each end a line, as the editor shows them.
  return int(before.count(u'\n') + before.count(u'\r') - before.count(u"\r\n")) + 1;
}

qsizetype TPgScript::LineStart(const QString &script, qsizetype offset) {
  const QStringView before = QStringView(script).first(std::min(offset, script.size()));
  // With no line break before offset, lastIndexOf gives -1 and the start is 0.
  return std::max(before.lastIndexOf(u'\n'), before.lastIndexOf(u'\r')) + 1;
}

namespace {

// The psql commands that only tell psql how to read what follows.
bool CarriesNoSql(const TScriptItem &item) {
  static const QRegularExpression passed(
      QStringLiteral("\\A\\\\(restrict|unrestrict|encoding)(\\s|\\z)"));
  // Only a command outside any statement is passed over; one met inside a statement is refused.
  return !item.Inside && passed.match(item.Text).hasMatch();
}

[[noreturn]] void RefuseLine(const QString &script, const TScriptItem &item, const QString &why) {
  throw EQuenbyError(QStringLiteral("Line %1 %2, which this program cannot run; nothing of the "
                                    "script was run.")
                         .arg(TPgScript::LineAt(script, item.Begin))
                         .arg(why));
}

QString Shortened(const QString &text) {
  const QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
  // A first line of 80 characters becomes its first 57 characters and "...", 60 in all.
  return line.size() > 60 ? line.left(57) + QLatin1String("...") : line;
}

} // namespace

TScriptPlan TPgScript::Plan(const QString &script) {
  TScriptPlan plan;
  QStringList skipped;
  TScriptItem statement;
  // statement holds the last statement seen, so a refusal of COPY data names the line of the COPY
  // that brought it.
  for (const TScriptItem &item : Items(script)) {
    if (item.Kind == TScriptItem::Statement) {
      plan.Statements << item.Text;
      statement = item;
    } else if (item.Kind == TScriptItem::CopyData) {
      // A refusal throws from Plan, before Execute runs any statement.
      RefuseLine(script, statement,
                 QStringLiteral("copies rows from data inline (COPY ... FROM stdin)"));
    } else if (!CarriesNoSql(item)) {
      RefuseLine(script, item,
                 QStringLiteral("holds the psql command \"%1\"").arg(Shortened(item.Text)));
    } else {
      skipped << QStringLiteral("%1 (line %2)")
                     .arg(item.Text.section(QLatin1Char(' '), 0, 0))
                     .arg(LineAt(script, item.Begin));
    }
  }
  if (!skipped.isEmpty())
    plan.Skipped = QStringLiteral("Passed over the psql commands that carry no SQL: %1.")
                       .arg(skipped.join(QLatin1String(", ")));
  return plan;
}

void TPgScript::Execute(const QString &script) {
  // FExecuted counts statements whose Exec returned, so if one throws, the count stops before it.
  FExecuted = 0;
  for (const QString &statement : Plan(script).Statements) {
    // OnStatement is told each statement before it runs.
    if (OnStatement)
      OnStatement(statement);
    FConnection.Exec(statement);
    ++FExecuted;
  }
}
