/*
 * Builds the tree's table handlers as closures that look up the current factory at each call and
 * raise "Not connected." when the source is empty or yields none.
 */
#include "ui/tabledesign/TableCommands.h"

#include "platform/core/Exception.h"
#include "ui/tabledesign/CreateTableDlg.h"
#include "ui/tabledesign/NewTableCreator.h"

#include <memory>

namespace {

TDBObjectFactory &CurrentFactory(const TFactorySource &factory) {
  TDBObjectFactory *current = factory ? factory() : nullptr;
  if (!current)
    throw EQuenbyError(QStringLiteral("Not connected."));
  return *current;
}

} // namespace

std::function<void()> CreateTableCommand(TFactorySource factory) {
  return [factory = std::move(factory)] {
    TNewTableCreator creator;
    creator.SetDBObjectFactory(&CurrentFactory(factory));
    creator.Execute();
  };
}

std::function<void(const QString &, const QString &)>
ViewTableStructCommand(TFactorySource factory) {
  // Made once and shared by every copy of the handler, so one view-only dialog serves all
  // showings.
  auto dialog = std::make_shared<TCreateTableDlg>();
  dialog->SetViewOnly();
  return [factory = std::move(factory), dialog](const QString &schema, const QString &table) {
    dialog->ShowTableStruct(CurrentFactory(factory), schema, table);
  };
}
