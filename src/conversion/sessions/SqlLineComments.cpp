#include "conversion/sessions/SqlLineComments.h"

#include "platform/core/Text.h"

namespace {

// The server's lexer: identifiers may hold letters, digits, "_", "$" and any
// character beyond ASCII.
bool IsIdentStart(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool IsIdentChar(QChar c) {
  const char16_t u = c.unicode();
  return IsIdentStart(c) || (u >= '0' && u <= '9') || u == '$';
}

bool IsLineBreak(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool At(const QString &sql, qsizetype i, char c) {
  return i < sql.size() && sql.at(i) == QLatin1Char(c);
}

// One past the closing quote of the literal or identifier opened at i; a
// doubled quote stands for itself, and in E'' strings a backslash escapes.
qsizetype SkipQuoted(const QString &sql, qsizetype i, QChar quote, bool backslashEscapes) {
  for (++i; i < sql.size(); ++i) {
    if (backslashEscapes && sql.at(i) == QLatin1Char('\\')) {
      ++i;
    } else if (sql.at(i) == quote) {
      if (i + 1 < sql.size() && sql.at(i + 1) == quote)
        ++i;
      else
        return i + 1;
    }
  }
  return sql.size();
}

// One past the end of the block comment opened at i; these comments nest.
qsizetype SkipBlockComment(const QString &sql, qsizetype i) {
  int depth = 0;
  while (i < sql.size()) {
    if (At(sql, i, '/') && At(sql, i + 1, '*')) {
      ++depth;
      i += 2;
    } else if (At(sql, i, '*') && At(sql, i + 1, '/')) {
      i += 2;
      if (--depth == 0)
        return i;
    } else {
      ++i;
    }
  }
  return sql.size();
}

// The opening "$tag$" at i, or empty when none starts there.
QString DollarTag(const QString &sql, qsizetype i) {
  if (!At(sql, i, '$') || (i > 0 && IsIdentChar(sql.at(i - 1))))
    return QString();
  qsizetype j = i + 1;
  if (j < sql.size() && IsIdentStart(sql.at(j)))
    while (j < sql.size() && IsIdentChar(sql.at(j)) && sql.at(j) != QLatin1Char('$'))
      ++j;
  return At(sql, j, '$') ? sql.mid(i, j - i + 1) : QString();
}

bool OpensEscapeString(const QString &sql, qsizetype quote) {
  if (quote < 1)
    return false;
  const QChar e = sql.at(quote - 1);
  if (e != QLatin1Char('E') && e != QLatin1Char('e'))
    return false;
  return quote < 2 || !IsIdentChar(sql.at(quote - 2));
}

// The comment text between "/*" and "*/", with every "*/" and "/*" split so
// that nothing inside can end the comment early or open a nested one.
QString BlockComment(const QString &text) {
  QString body;
  for (const QChar c : text) {
    const bool joins = !body.isEmpty() && ((body.back() == QLatin1Char('*') && c == '/') ||
                                           (body.back() == QLatin1Char('/') && c == '*'));
    if (joins)
      body += QLatin1Char(' ');
    body += c;
  }
  const bool padFront = body.startsWith(QLatin1Char('*')) || body.startsWith(QLatin1Char('/'));
  return QStringLiteral("/*") + (padFront ? QStringLiteral(" ") : QString()) + body +
         QStringLiteral(" */");
}

// One past whatever token starts at i that must be copied unchanged (a
// literal, quoted identifier, dollar-quoted body or block comment); i itself
// when none starts there.
qsizetype SkipVerbatim(const QString &sql, qsizetype i) {
  const QChar c = sql.at(i);
  if (c == QLatin1Char('\''))
    return SkipQuoted(sql, i, c, OpensEscapeString(sql, i));
  if (c == QLatin1Char('"'))
    return SkipQuoted(sql, i, c, false);
  if (c == QLatin1Char('/') && At(sql, i + 1, '*'))
    return SkipBlockComment(sql, i);
  const QString tag = DollarTag(sql, i);
  if (tag.isEmpty())
    return i;
  const qsizetype close = sql.indexOf(tag, i + tag.size());
  return close < 0 ? sql.size() : close + tag.size();
}

} // namespace

QString ProtectLineComments(const QString &sql) {
  QString result;
  result.reserve(sql.size() + 16);
  qsizetype i = 0;
  while (i < sql.size()) {
    if (At(sql, i, '-') && At(sql, i + 1, '-')) {
      qsizetype end = i + 2;
      while (end < sql.size() && !IsLineBreak(sql.at(end)))
        ++end;
      result += BlockComment(sql.mid(i + 2, end - i - 2));
      i = end;
      continue;
    }
    const qsizetype next = SkipVerbatim(sql, i);
    if (next > i) {
      result += QStringView(sql).mid(i, next - i);
      i = next;
    } else {
      result += sql.at(i++);
    }
  }
  return result;
}

QString StoredIniText(const QString &value) {
  QString text = value;
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return TrimControls(text);
}
