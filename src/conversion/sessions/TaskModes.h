#pragma once
// The modes a task file stores as integers, by name. The ordinals are the
// integers the files hold; a file may hold any other integer, which each
// enumeration keeps as it is (their underlying type is the stored one), so a
// value read and saved again is unchanged.

#include <QtGlobal>

// Where an export reads its rows.
enum class TFromType : qint32 { Table = 0, Query = 1 };

// How an exported file is named: by a field's value; any other value means by
// the row number.
enum class TNameType : qint32 { ByField = 0, BySerial = 1 };

// Where an exported file's extension comes from: a field's value; any other
// value means the fixed extension.
enum class TExtType : qint32 { ByField = 0, Custom = 1 };

// Which files an import takes: all of them, or those of one extension.
enum class TImportExtType : qint32 { All = 0, Custom = 1 };

// What an import does with each file: insert a row; any other value means
// update the row whose key matches.
enum class TImportType : qint32 { Insert = 0, Update = 1 };

// The sub-folders an export writes into.
enum class TSubFolderCreateType : qint32 {
  None = 0,    // every file in the chosen folder
  Blocks = 1,  // one folder per block of SubCount rows
  ByField = 2, // one folder per value of SubField
};
