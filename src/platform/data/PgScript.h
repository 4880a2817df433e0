#pragma once
// SQL scripts: our own splitter into single statements, and a runner that sends
// them one at a time and stops at the first failure (the statements before it
// stay done, each having run on its own in autocommit).

#include <QString>
#include <QStringList>
#include <functional>

class TPgConnection;

// One piece of a script as psql reads it: a statement, a backslash command
// (from the backslash to the end of its line), or the data lines that follow
// COPY ... FROM stdin up to their "\." line.
struct TScriptItem {
  enum TKind { Statement, Command, CopyData };
  TKind Kind = Statement;
  QString Text;        // a statement trimmed and without its ";"
  qsizetype Begin = 0; // where it starts in the script
  qsizetype End = 0;   // just past its ";" or its line
  bool Inside = false; // a command written inside a statement
};

// What a script asks for, checked before any of it runs: the statements, and
// one line naming the psql commands that carry no SQL and are passed over
// (empty when none).
struct TScriptPlan {
  QStringList Statements;
  QString Skipped;
};

class TPgScript {
public:
  explicit TPgScript(TPgConnection &connection) : FConnection(connection) {}

  // Statements split at top-level ";". Quotes ('', E'' with backslashes, "",
  // $$ and $tag$), comments (--, nested /* */), parentheses and the BEGIN ...
  // END body of CREATE FUNCTION/PROCEDURE hold their ";" inside. Statements of
  // only blanks and comments are dropped; the rest come trimmed, without ";".
  static QStringList Split(const QString &script);

  // Every piece of the script in order, with where it lies.
  static QList<TScriptItem> Items(const QString &script);

  // Where a \' stands inside an E'' string: the server refuses it while the
  // session's client_encoding is one whose characters may end in a byte
  // that reads as a backslash.
  static QList<qsizetype> EscapedQuotes(const QString &script);

  // The statements to send. psql's \restrict, \unrestrict and \encoding
  // lines carry no SQL (the text is characters already, the connection stays
  // UTF-8) and are passed over; any other backslash command and COPY ... FROM
  // stdin cannot be run here, and raise naming their line before anything runs.
  static TScriptPlan Plan(const QString &script);

  // The line (from 1) of the script at offset, and where that line starts: a
  // CR LF, a LF and a lone CR each end a line.
  static int LineAt(const QString &script, qsizetype offset);
  static qsizetype LineStart(const QString &script, qsizetype offset);

  // Raises the failing statement's error; ExecutedCount() then tells how many
  // ran. A script Plan refuses raises before any statement runs.
  void Execute(const QString &script);
  int ExecutedCount() const { return FExecuted; }

  // Called with each statement just before it runs (for logging).
  std::function<void(const QString &statement)> OnStatement;

private:
  TPgConnection &FConnection;
  int FExecuted = 0;
};
