#pragma once
// Small text routines shared across the program. Lengths and positions count
// bytes of the UTF-8 text (positions from 1), as stored names and identifier
// limits are byte counts; every search is case-sensitive. A cut never falls
// inside a character: where a byte count would split one, the whole
// character is left out.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// Trims the text (every character below code 33 at both ends), then splits it
// at each delimiter. Pieces are not trimmed; two delimiters in a row give an
// empty piece; an empty text gives one empty piece.
QStringList SplitText(const QString &text, QChar delimiter);
// Non-overlapping occurrences of sub in text; 0 for an empty sub.
int CountText(const QString &sub, const QString &text);
// Byte position of the last occurrence of the character, or -1.
int LastCharPos(QChar character, const QString &text);
// False for an empty sub.
bool TextContains(const QString &text, const QString &sub);
// The text after the last occurrence of the character; the whole text when
// the character does not occur.
QString TextAfterLastChar(const QString &text, QChar character);
// The text after the first separator; empty when it does not occur.
QString TextAfter(const QString &text, const QString &separator);
// The text before the first separator; empty when it does not occur.
QString TextBefore(const QString &text, const QString &separator);
// TextBefore(TextAfter(text, startSeparator), endSeparator).
QString TextBetween(const QString &text, const QString &startSeparator,
                    const QString &endSeparator);
// The character repeated until the text is length bytes long, then the text.
QString PadLeftText(const QString &text, int length, QChar character);
// The last count bytes; the whole text when count is at least its length.
QString RightText(const QString &text, int count);
// The text without its last count bytes; empty when count is at least its
// length.
QString DropRightText(const QString &text, int count);
// Removes the last character when it is the given one (one, never more).
QString RemoveTrailingChar(const QString &text, QChar character);
// The text's UTF-8 bytes.
QByteArray TextToBytes(const QString &text);
