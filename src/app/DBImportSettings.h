#pragma once
// The "DBImport" values of config.ini, read once at start-up: a later edit of
// the file by hand is not seen by the running process.

#include <QString>

class TDBImportSettings {
public:
  // The column type the table creator proposes for new columns, when set.
  static inline QString DefaultFieldType;

  // Start-up: reads config.ini when it exists; otherwise the values stay.
  static void Load();
};
