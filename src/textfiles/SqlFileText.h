#pragma once
// An .sql file read as psql reads it, and written back so that it means what
// it meant. Until the file's own statements set client_encoding, its
// byte-order mark or its content decides: UTF-8, where a stray byte that is no
// UTF-8 is read alone as Windows-1252, or Windows-1252 throughout for a file
// with no multi-byte UTF-8 at all. After each such statement the text is
// decoded in the encoding it names, and saving encodes it so again.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// How the part of a file before its first client_encoding statement was read.
enum class TSqlFileReading { Utf8, Utf8WithStrayBytes, Windows1252, Utf16LE, Utf16BE };

struct TSqlFileForm {
  TSqlFileReading Reading = TSqlFileReading::Utf8;
  bool Bom = false;
  // The file as read, and a digest of its text: while the text is unchanged
  // these bytes are written back, whichever of two codes a character had.
  QByteArray Bytes;
  QByteArray TextDigest;
};

struct TSqlFileText {
  QString Text;
  TSqlFileForm Form;
  // What a reader of the text should be told about how it was read, one line
  // each; none for a plain UTF-8 file.
  QStringList Notes;
};

// A statement of the text that sets client_encoding (SET client_encoding,
// SET NAMES, RESET, set_config('client_encoding', ...), psql's \encoding),
// or ends a transaction block that takes it back to what it was.
struct TClientEncodingSwitch {
  qsizetype Begin = 0;
  qsizetype End = 0;        // where the text in the new encoding starts
  QString Value;            // as written; "DEFAULT" for a reset
  qsizetype ValueBegin = 0; // where Value stands in the text; -1 where it does not
  bool BlockEnd = false;    // the end of a block (or savepoint) brings Value back
};
QList<TClientEncodingSwitch> ClientEncodingSwitches(const QString &text);

// Raises EQuenbyError naming the file and, where bytes are at fault, their
// line and column: a NUL, bytes that are no text in the encoding in force, an
// encoding PostgreSQL does not name or this system cannot decode.
TSqlFileText ReadSqlBytes(const QByteArray &bytes, const QString &fileName);
TSqlFileText ReadSqlFile(const QString &fileName);

// The bytes that read back as text in form: each part in the encoding its
// client_encoding statement names, the part before any in the file's own form.
// Refusal says, when text cannot be written so, where and why (then Bytes is
// empty).
struct TSqlFileBytes {
  QByteArray Bytes;
  QString Refusal;
};
TSqlFileBytes SqlFileBytes(const QString &text, const TSqlFileForm &form);

// The text with every client_encoding statement naming UTF8 instead, and the
// form that goes with it (UTF-8, its byte-order mark kept).
QString ClientEncodingsToUtf8(const QString &text);
TSqlFileForm Utf8FormOf(const TSqlFileForm &form);
