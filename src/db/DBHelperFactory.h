#pragma once
// Maps a database type name to a new SQL dialect. The database object factory
// calls this for its CreateDBHelper.

#include "db/DBHelper.h"

#include <QString>
#include <memory>

// The dialect of the type name (compared exactly, letter case counting), or
// nullptr for an empty or unknown name. The caller owns the result.
std::unique_ptr<TDBHelper> CreateDBHelper(const QString &typeName);
