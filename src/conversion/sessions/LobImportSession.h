#pragma once
// An import task (".ilt", section "Import"): the folder whose files are
// loaded, the table and LOB column they go into, how the key is taken from
// each file's name, and the optional extension and folder columns.

#include "conversion/sessions/KeyedTaskSession.h"
#include "conversion/sessions/TaskModes.h"

#include <vector>

template <class S> struct TTaskKey;

class TLobImportSession : public TKeyedTaskSession<TLobImportSession> {
public:
  TLobImportSession();

  bool IsEmpty() const override;
  // The section's keys in the order they are written.
  static const std::vector<TTaskKey<TLobImportSession>> &Keys();
  // "From : " and LoadFolder.
  QString DescribeSource() const;
  // "To : " and Table.
  QString DescribeTarget() const;

  QString Schema;
  QString Table;
  QString LobField;
  QString LoadFolder;
  bool IncludeSubFolder = false;
  QString NameField; // the key column that receives the file name
  bool IncludeNameExt = false;
  TImportType ImportType = TImportType::Insert;
  TImportExtType ExtType = TImportExtType::All; // the dialog's choice; Ext alone filters
  QString Ext;                                  // extension filter; empty for all files
  bool UseMoreOptions = false;                  // ExtensionField and FolderField are used
  QString ExtensionField;
  QString FolderField;
  bool AfterLoadFolder = false;
};
