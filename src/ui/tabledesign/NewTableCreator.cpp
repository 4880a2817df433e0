/*
 * Runs the create-table command for the factory's database, raising before any window opens when
 * there is no factory or no creator for its database type.
 */
#include "ui/tabledesign/NewTableCreator.h"

#include "db/DBObjectFactory.h"
#include "db/TableCreator.h"
#include "platform/core/Exception.h"
#include "ui/tabledesign/CreateTableCommand.h"
#include "ui/tabledesign/TableCreateHelper.h"

bool TNewTableCreator::Execute() {
  if (!DBObjectFactory)
    throw EQuenbyError(QStringLiteral("No database to create a table in."));
  TCreateTableCommand command;
  TTableCreateHelper preset;
  command.SetDictionary(DBObjectFactory->GetDictionary());
  command.SetPreset(&preset);
  // The creator is owned here and only lent to the command, so it stays alive until the command's
  // Execute has returned.
  const std::unique_ptr<TTableCreator> creator =
      TDBObjectFactory::CreateTableCreator(DBObjectFactory->GetDBType());
  if (!creator)
    throw EQuenbyError(QStringLiteral("Tables can not be created in a %1 database.")
                           .arg(DBObjectFactory->GetDBType()));
  creator->SetSqlExecutor(DBObjectFactory->GetSqlExecutor());
  command.SetTableCreator(creator.get());
  preset.TableName.clear();
  return command.Execute();
}
