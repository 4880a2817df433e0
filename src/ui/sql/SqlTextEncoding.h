#pragma once
// How the query window keeps text its characters: a statement that changes the
// session's client_encoding is followed by the connection setting it back to
// UTF8, which the window says in its memo. (.sql files are read and written
// by textfiles/SqlFileText.h.)

#include "platform/data/PgConnection.h"
#include "textfiles/SqlFileText.h"

#include <QString>

class QPlainTextEdit;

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
