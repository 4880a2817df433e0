#pragma once
// PostgreSQL's character encodings by the names the server accepts for
// client_encoding, and the platform's decoder and encoder for each, so that
// bytes written for one of them are read as the characters the server would
// make of them.

#include <QByteArray>
#include <QString>

// The encoding's own name ("LATIN2") for any name or alias the server takes
// for it ("iso-8859-2", "Latin2", "WIN1250", "windows-1250", "unicode"...):
// case, "-" and "_" do not count. Empty for a name the server does not know.
QString PgEncodingName(const QString &name);

// Whether the platform can decode and encode the encoding (a name from
// PgEncodingName).
bool PgEncodingSupported(const QString &pgName);

// Whether the server takes the encoding only from clients: one whose
// characters may end in a byte that is an ASCII character (SJIS, BIG5, GBK,
// UHC, GB18030, JOHAB...).
bool PgEncodingClientOnly(const QString &pgName);

// The text bytes stand for in the encoding, character for character as the
// server converts them. Bytes the server refuses end the text there: Bad is then their offset, else
// -1. Raises EQuenbyError for an encoding the platform cannot decode.
struct TPgDecoded {
  QString Text;
  qsizetype Bad = -1;
};
TPgDecoded DecodePg(const QByteArray &bytes, const QString &pgName);

// How many bytes, from the start, decode to the first textLength characters
// (UTF-16 units) of DecodePg's text.
qsizetype PgBytesOfDecodedPrefix(const QByteArray &bytes, const QString &pgName,
                                 qsizetype textLength);

// The text in the encoding. A character it cannot hold ends the bytes there:
// Bad is then its index in text, else -1.
struct TPgEncoded {
  QByteArray Bytes;
  qsizetype Bad = -1;
};
TPgEncoded EncodePg(const QString &text, const QString &pgName);
