#pragma once
// Runs SQL scripts for the parts that create or drop tables and for the
// command line's SQL files, without their knowing how the database is reached.

#include <QString>

class TSqlExecutor {
public:
  virtual ~TSqlExecutor() = default;

  // Runs every statement of the script in order; true when all ran. A failing
  // statement raises EQuenbyError with the database's message: the statements
  // after it do not run and those before it stay done.
  virtual bool Execute(const QString &script) = 0;
};
