#include "platform/data/PgScript.h"

#include "platform/data/PgConnection.h"

namespace {

bool IsIdentStart(QChar c) {
  return c.isLetter() || c == '_' || c.unicode() >= 0x80;
}

bool IsIdentPart(QChar c) {
  return IsIdentStart(c) || c.isDigit() || c == '$';
}

// Walks a script token by token, knowing only what decides where a statement ends.
class TSplitter {
public:
  explicit TSplitter(const QString &script) : FText(script), FLength(script.size()) {}

  QStringList Run() {
    while (FPos < FLength)
      Step();
    Emit(FLength);
    return FStatements;
  }

private:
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
      SkipQuoted('\'', false);
    else if (c == '"')
      SkipQuoted('"', false);
    else if (c == '$')
      SkipDollar();
    else if (IsIdentStart(c))
      Word();
    else
      Symbol(c);
  }

  void SkipLineComment() {
    while (FPos < FLength && FText[FPos] != '\n')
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

  // A doubled quote stands for itself; in E'' strings a backslash escapes too.
  void SkipQuoted(QChar quote, bool backslashEscapes) {
    FContent = true;
    ++FPos;
    while (FPos < FLength) {
      const QChar c = FText[FPos];
      if (backslashEscapes && c == '\\') {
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
    FContent = true;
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
    FContent = true;
    const qsizetype begin = FPos;
    while (FPos < FLength && IsIdentPart(FText[FPos]))
      ++FPos;
    const QString word = FText.mid(begin, FPos - begin).toLower();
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
    if (FWords.size() < 4)
      FWords << word;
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
      FParens = qMax(0, FParens - 1);
    } else if (c == ';' && FParens == 0 && FBlocks == 0) {
      Emit(FPos - 1);
      FStart = FPos;
      return;
    }
    FContent = true;
  }

  void Emit(qsizetype end) {
    if (FContent)
      FStatements << FText.mid(FStart, end - FStart).trimmed();
    FContent = false;
    FWords.clear();
    FBlocks = 0;
  }

  const QString &FText;
  const qsizetype FLength;
  qsizetype FPos = 0;
  qsizetype FStart = 0;
  bool FContent = false;
  int FParens = 0;
  int FBlocks = 0;
  QStringList FWords;
  QStringList FStatements;
};

} // namespace

QStringList TPgScript::Split(const QString &script) {
  return TSplitter(script).Run();
}

void TPgScript::Execute(const QString &script) {
  FExecuted = 0;
  for (const QString &statement : Split(script)) {
    if (OnStatement)
      OnStatement(statement);
    FConnection.Exec(statement);
    ++FExecuted;
  }
}
