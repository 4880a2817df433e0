#pragma once
// Small text routines shared by the dialects and the table creator: trimming
// the way names are trimmed, and byte lengths of the UTF-8 text (the limits of
// the database count bytes) with cuts that never split a character.

#include <QString>

namespace dbtext {

// Removes characters up to and including the blank (U+0000..U+0020) at both ends.
QString TrimControls(const QString &text);

// Number of bytes of the text in UTF-8.
int Utf8Length(const QString &text);

// The longest leading part of the text whose UTF-8 form has at most maxBytes
// bytes; a character that does not fit whole is left out.
QString CutUtf8(const QString &text, int maxBytes);

// The text without its trailing characters that make up at least dropBytes
// bytes of UTF-8 (whole characters only).
QString DropUtf8(const QString &text, int dropBytes);

} // namespace dbtext
