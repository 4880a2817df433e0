#pragma once
// Prepares the create-table dialog for one new table and shows it: the
// dictionary for the schemas, the preset name, the preset columns.

#include "db/NameValueList.h"

#include <memory>

class TCreateTableDlg;
class TDBDictionary;
class TTableCreateHelper;
class TTableCreator;

class TCreateTableCommand {
public:
  TCreateTableCommand();
  ~TCreateTableCommand();
  TCreateTableCommand(const TCreateTableCommand &) = delete;
  TCreateTableCommand &operator=(const TCreateTableCommand &) = delete;

  // All borrowed; they must outlive Execute.
  void SetDictionary(TDBDictionary *dictionary) { Dictionary = dictionary; }
  void SetPreset(TTableCreateHelper *preset) { Preset = preset; }
  // Also hands the creator to the dialog.
  void SetTableCreator(TTableCreator *creator);
  // Columns (name = type) the dialog starts with.
  TNameValueList &FieldList() { return FFieldList; }

  // Shows the dialog modally; true when a table was created.
  bool Execute();

private:
  TNameValueList FFieldList;
  TTableCreateHelper *Preset = nullptr;
  TTableCreator *TableCreator = nullptr;
  std::unique_ptr<TCreateTableDlg> Dialog;
  TDBDictionary *Dictionary = nullptr;
};
