#pragma once
// The database tree's table commands, ready to be set as its handlers:
//   view.OnCreateTable = CreateTableCommand([this] { return DBObjectFactory(); });
//   view.OnViewTableStruct = ViewTableStructCommand([this] { return DBObjectFactory(); });
// The factory is asked at each use, so the commands follow the current logon.

#include <QString>
#include <functional>

class TDBObjectFactory;

using TFactorySource = std::function<TDBObjectFactory *()>;

// Shows the create-table dialog; the tree reloads afterwards.
std::function<void()> CreateTableCommand(TFactorySource factory);
// Shows a table's structure in one view-only dialog, made with the command
// and kept for every showing.
std::function<void(const QString &schema, const QString &table)>
ViewTableStructCommand(TFactorySource factory);
