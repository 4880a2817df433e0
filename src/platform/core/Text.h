#pragma once
// Text routines shared by every layer.
// Trimming: INI values, names, task settings and command-line arguments have
// always been trimmed of every character up to the blank (U+0000..U+0020),
// which QString::trimmed does not match (it keeps control characters and eats
// non-breaking spaces).
// UTF-8 bytes held as values: a leading byte-order mark is part of the value,
// which QString::fromUtf8 would drop.
// UTF-8 byte budgets: database limits and log caps count bytes, and a cut must
// never split a character.

#include <QByteArray>
#include <QString>

inline QString TrimControls(const QString &text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && text.at(start).unicode() <= 32)
    ++start;
  while (end > start && text.at(end - 1).unicode() <= 32)
    --end;
  return text.mid(start, end - start);
}

// The text of UTF-8 bytes, a leading byte-order mark (U+FEFF) kept as the
// character it is, so that toUtf8() gives the same bytes back for valid UTF-8.
QString Utf8Text(QByteArrayView utf8);

// Number of bytes of the text in UTF-8 (a lone surrogate counts as the three
// bytes of U+FFFD that it is written as).
qint64 Utf8Length(const QString &text);

// The longest leading part of the text whose UTF-8 form has at most maxBytes
// bytes; a character that does not fit whole is left out.
QString CutUtf8(const QString &text, qint64 maxBytes);

// The text without its trailing characters that make up at least dropBytes
// bytes of UTF-8 (whole characters only).
QString DropUtf8(const QString &text, qint64 dropBytes);

// The tail of UTF-8 bytes of at most maxBytes bytes, starting on the first
// whole character.
QByteArray Utf8Tail(const QByteArray &utf8, qint64 maxBytes);
