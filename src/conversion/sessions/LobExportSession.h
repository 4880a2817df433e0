#pragma once
// An export task (".elt", section "Export"): which rows to read, which LOB
// column to write, how each file is named and where it goes; and the
// statement the exporter runs for it.

#include "conversion/sessions/KeyedTaskSession.h"
#include "conversion/sessions/TaskModes.h"

#include <vector>

class TDBDictionary;
template <class S> struct TTaskKey;

class TLobExportSession : public TKeyedTaskSession<TLobExportSession> {
public:
  TLobExportSession();

  bool IsEmpty() const override;
  // The section's keys in the order they are written.
  static const std::vector<TTaskKey<TLobExportSession>> &Keys();
  // "From : " and the table or the query, by FromType; empty for any other value.
  QString DescribeSource() const;
  QString DescribeTarget() const;

  // Puts the statement to run into Query and returns it: the user's own
  // statement (Query, when it holds more than blanks) without one trailing
  // ";", or a select of the LOB column and the columns that name the files,
  // from Schema.Table, with Where appended. Names are quoted by the
  // dictionary's dialect. Raises EQuenbyError when a name the statement needs
  // is empty. Without an argument, the dictionary of the application object's
  // database object factory.
  QString GetQuery();
  QString GetQuery(const TDBDictionary &dictionary);
  // The statement followed by Where: after one blank when Where starts with
  // the word "where" or "limit", else after " where "; unchanged when Where
  // is blank.
  QString AppendWhere(const QString &sql) const;
  // Removes the very last character of Query when it is ";".
  void RemoveTrailingSemicolon();

  // Any value but Blocks and ByField is kept as None.
  TSubFolderCreateType SubFolderCreateType() const { return FSubFolderCreateType; }
  void SetSubFolderCreateType(TSubFolderCreateType value);

  TFromType FromType = TFromType::Table;
  QString Schema;
  QString Table;
  QString Where;
  QString Query;
  QString LobField;
  TNameType NameType = TNameType::ByField;
  QString NameField;
  TExtType ExtType = TExtType::ByField;
  QString ExtField;
  QString Ext;
  QString UnloadFolder;
  qint32 SubCount = 0;
  QString SubField;

protected:
  void ReadFromIni(const TIniFile &ini) override;

private:
  TSubFolderCreateType FSubFolderCreateType = TSubFolderCreateType::None;
};
