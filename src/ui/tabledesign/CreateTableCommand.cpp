/*
 * Owns the create-table dialog for its own lifetime. On each Execute it hands the dialog the
 * dictionary, the preset's table name (empty without a preset) and the field list, then shows it
 * modally.
 */
#include "ui/tabledesign/CreateTableCommand.h"

#include "ui/tabledesign/CreateTableDlg.h"
#include "ui/tabledesign/TableCreateHelper.h"

TCreateTableCommand::TCreateTableCommand() : Dialog(std::make_unique<TCreateTableDlg>()) {}

TCreateTableCommand::~TCreateTableCommand() = default;

void TCreateTableCommand::SetTableCreator(TTableCreator *creator) {
  TableCreator = creator;
  Dialog->SetTableCreator(creator);
}

bool TCreateTableCommand::Execute() {
  Dialog->SetDictionary(Dictionary);
  Dialog->SetTableName(Preset ? Preset->TableName : QString());
  Dialog->SetFieldList(&FFieldList);
  Dialog->PrepareColumns();
  Dialog->exec();
  return Dialog->Created();
}
