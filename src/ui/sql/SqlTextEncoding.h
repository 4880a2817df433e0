#pragma once
// How the query window keeps text its characters. An .sql file is read as the
// import reads a file into a text column, so that no byte is replaced, and
// the window says when a file was not UTF-8; a statement that changes the
// session's client_encoding is followed by the connection setting it back to
// UTF8, which the window says in its memo.

#include "platform/data/PgConnection.h"

#include <QString>

class QPlainTextEdit;

struct TSqlFileText {
  QString Text;
  // How a file that is not UTF-8 (UTF-16, or a legacy file read as
  // Windows-1252) was read; empty for UTF-8.
  QString Note;
};

// Raises when the file cannot be read.
TSqlFileText ReadSqlFileText(const QString &fileName);

// While one lives, each reset of client_encoding on the connection is one
// line of the memo; the connection's previous listener is back after.
class TEncodingNotes {
public:
  TEncodingNotes(TPgConnection &connection, QPlainTextEdit *memo);
  ~TEncodingNotes();
  TEncodingNotes(const TEncodingNotes &) = delete;
  TEncodingNotes &operator=(const TEncodingNotes &) = delete;

  static QString ResetText(const QString &left);

private:
  TPgConnection &FConnection;
  TPgConnection::TEncodingHandler FPrevious;
};
