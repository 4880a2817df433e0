#pragma once
// SQL scripts: our own splitter into single statements, and a runner that sends
// them one at a time and stops at the first failure (the statements before it
// stay done, each having run on its own in autocommit).

#include <QString>
#include <QStringList>
#include <functional>

class TPgConnection;

class TPgScript {
public:
  explicit TPgScript(TPgConnection &connection) : FConnection(connection) {}

  // Statements split at top-level ";". Quotes ('', E'' with backslashes, "",
  // $$ and $tag$), comments (--, nested /* */), parentheses and the BEGIN ...
  // END body of CREATE FUNCTION/PROCEDURE hold their ";" inside. Statements of
  // only blanks and comments are dropped; the rest come trimmed, without ";".
  static QStringList Split(const QString &script);

  // Raises the failing statement's error; ExecutedCount() then tells how many ran.
  void Execute(const QString &script);
  int ExecutedCount() const { return FExecuted; }

  // Called with each statement just before it runs (for logging).
  std::function<void(const QString &statement)> OnStatement;

private:
  TPgConnection &FConnection;
  int FExecuted = 0;
};
