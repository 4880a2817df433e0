#pragma once
// DES (FIPS 46) in ECB mode with zero padding, as the stored passwords of
// earlier versions were written. It hides a password from a glance at a file;
// it is no protection against anyone who has the program.

#include <QByteArray>
#include <QString>

// Encrypts each 8-byte block on its own, zero-padding the last one. Only the
// first 8 bytes of the key count; a shorter key is zero-padded. A clear text
// ending in a zero byte cannot come back intact and is refused.
QByteArray DesEncryptText(const QByteArray &clear, const QByteArray &key);
// Decrypts every whole 8-byte block, ignores any bytes after the last one and
// removes all trailing zero bytes.
QByteArray DesDecryptText(const QByteArray &cipher, const QByteArray &key);

// The UTF-8 bytes of clear, encrypted, as upper-case hexadecimal digits.
QString DesEncryptHex(const QString &clear, const QString &key);
// Reverses DesEncryptHex. Digits of either case; a last odd digit is ignored;
// any other character raises EQuenbyError.
QString DesDecryptHex(const QString &hex, const QString &key);
