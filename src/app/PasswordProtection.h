#pragma once
// Passwords the user asks to keep are written into INI files in this stored
// form, so that they are not readable at a glance. The key is the same in
// every installation: it only keeps honest eyes out.

#include <QString>

// The stored text (upper-case hexadecimal) of a password; empty for empty.
QString EncryptPassword(const QString &password);
// The password of a stored text. Raises EQuenbyError for a character that is
// not a hexadecimal digit.
QString DecryptPassword(const QString &storedText);
