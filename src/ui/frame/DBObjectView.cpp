/*
 * Drives a tree of a connection's tables and views, a schema combo box and a context menu, all
 * owned by the caller and handed in. Refresh binds a factory's dictionary and connection, fills
 * the schema box, and rebuilds the tree skeleton and the menu. It then fills the Tables and Views
 * folders for the chosen schema. Loaded and Busy together gate every action, the menu entries call
 * back through the On* callbacks, which leave their entries disabled when unset, and Clear returns
 * to the unloaded state.
 */
#include "ui/frame/DBObjectView.h"

#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/UniSqlExecutor.h"
#include "ui/toolkit/Hourglass.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>

namespace {

const char *const TablesFolder = "Tables";
const char *const ViewsFolder = "Views";

} // namespace

TDBObjectView::TDBObjectView(QTreeWidget *treeView, QLabel *schemaLabel, QComboBox *schemaBox,
                             QMenu *popupMenu, QObject *parent)
    : QObject(parent), TreeView(treeView), SchemaLabel(schemaLabel), SchemaBox(schemaBox),
      PopupMenu(popupMenu), SqlExecutor(std::make_unique<TUniSqlExecutor>()) {
  QStyle *style = QApplication::style();
  // AddNode indexes this list by the TNodeImage value, so its order must follow that enumeration.
  Images = {style->standardIcon(QStyle::SP_DriveHDIcon), style->standardIcon(QStyle::SP_DirIcon),
            style->standardIcon(QStyle::SP_DirLinkIcon), style->standardIcon(QStyle::SP_FileIcon),
            style->standardIcon(QStyle::SP_FileLinkIcon)};
  TreeView->setHeaderHidden(true);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setRootIsDecorated(true);
  connect(SchemaBox, &QComboBox::activated, this, Guarded([this] { SchemaChanged(); }));
  connect(TreeView, &QTreeWidget::itemSelectionChanged, this,
          Guarded([this] { SelectionChanged(); }));
  // A double click opens the data through the same callback as the View Table Data entry.
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this, Guarded([this] {
            if (OnEditData)
              OnEditData();
          }));
}

TDBObjectView::~TDBObjectView() = default;

void TDBObjectView::Refresh(TDBObjectFactory *factory) {
  DBObjectFactory = factory;
  Dictionary = factory->GetDictionary();
  SqlExecutor->SetConnection(&factory->GetConnection());
  // Set before the fills because RefreshTree does nothing while unloaded.
  Loaded = true;
  FillSchemaBox();
  BuildTree();
  RefreshTree();
  // Applies a busy state that was set before loading.
  SetEntriesEnabled(!Busy);
  // These entries are hidden for ODBC. They exist by now because BuildTree has built the menu.
  if (Dictionary->GetProviderName() == QLatin1String("ODBC")) {
    FCreateTableItem->setVisible(false);
    FDropTableItem->setVisible(false);
    FViewTableStructItem->setVisible(false);
  }
}

void TDBObjectView::FillSchemaBox() {
  // The box's signals are blocked while it is emptied and refilled.
  const QSignalBlocker blocker(SchemaBox);
  SchemaBox->clear();
  const bool schemas = Dictionary->SupportsSchemas();
  SchemaLabel->setVisible(schemas);
  SchemaBox->setVisible(schemas);
  if (!schemas)
    return;
  SchemaBox->addItems(Dictionary->GetSchemas());
  // When the dictionary's current schema is not listed, the index becomes -1 and the current text
  // is empty, and that empty name is then passed on to the dictionary.
  SchemaBox->setCurrentIndex(SchemaBox->findText(Dictionary->GetCurrentSchema(),
                                                 Qt::MatchExactly | Qt::MatchCaseSensitive));
  SchemaBox->setEnabled(!Busy);
  Dictionary->SetCurrentSchemaName(SchemaBox->currentText());
}

void TDBObjectView::BuildTree() {
  // The menu is built only once; later calls return at once.
  BuildPopupMenu();
  TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Signals are blocked so that clearing the selection does not run SelectionChanged against a
  // half-built tree.
  const QSignalBlocker blocker(TreeView);
  TreeView->clear();
  // The tree has the database as root, then the folders, then object nodes at depth 2, which
  // SelectedObjectNode relies on.
  QTreeWidgetItem *root = AddNode(nullptr, Dictionary->GetDatabaseName(), RootImage);
  // Folders show their expand button even when empty.
  AddNode(root, QString::fromLatin1(TablesFolder), TablesImage)
      ->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  AddNode(root, QString::fromLatin1(ViewsFolder), ViewsImage)
      ->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

QTreeWidgetItem *TDBObjectView::AddNode(QTreeWidgetItem *parent, const QString &text,
                                        TNodeImage image) {
  auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView);
  item->setText(0, text);
  item->setIcon(0, Images.at(image));
  // The image kind is stored with the node as role data.
  item->setData(0, Qt::UserRole, int(image));
  return item;
}

void TDBObjectView::RefreshTree() {
  if (!Loaded)
    return;
  THourglass wait(TreeView);
  // The schema is empty when schemas are not supported, and the dictionary is then queried with
  // that empty name.
  const QString schema = GetSelectedSchema();
  FillFolder(QString::fromLatin1(TablesFolder), Dictionary->GetTables(schema), TableImage);
  FillFolder(QString::fromLatin1(ViewsFolder), Dictionary->GetViews(schema), ViewImage);
  TreeView->viewport()->update();
  // The old nodes have been deleted, so the entries that depend on the selection are worked out
  // again.
  SelectionChanged();
}

void TDBObjectView::FillFolder(const QString &folder, const QStringList &names, TNodeImage image) {
  // Only folders under the first top-level item are searched; an unknown folder name or an empty
  // tree changes nothing.
  QTreeWidgetItem *root = TreeView->topLevelItem(0);
  if (!root)
    return;
  for (int i = 0; i < root->childCount(); ++i) {
    QTreeWidgetItem *node = root->child(i);
    if (node->text(0) != folder)
      continue;
    // The old children are taken off and deleted before the new names go in, so repeated refreshes
    // never stack duplicates.
    qDeleteAll(node->takeChildren());
    for (const QString &name : names)
      AddNode(node, name, image);
    root->setExpanded(true);
    return;
  }
}

void TDBObjectView::Clear() {
  {
    const QSignalBlocker blocker(SchemaBox);
    SchemaBox->clear();
  }
  {
    const QSignalBlocker blocker(TreeView);
    TreeView->clear();
  }
  // While unloaded, RefreshTree, SelectionChanged and most of SetBusy do nothing until the next
  // Refresh.
  Loaded = false;
  SetEntriesEnabled(false);
}

void TDBObjectView::SetBusy(bool busy) {
  // Stored even while unloaded, so that Refresh applies it later.
  Busy = busy;
  if (!Loaded)
    return;
  // An empty box stays disabled even when not busy.
  SchemaBox->setEnabled(!busy && SchemaBox->count() > 0);
  SetEntriesEnabled(!busy);
}

void TDBObjectView::SchemaChanged() {
  const QString schema = SchemaBox->currentText();
  // The root node now shows the chosen schema instead of the database name.
  if (QTreeWidgetItem *root = TreeView->topLevelItem(0))
    root->setText(0, schema);
  // The logon switches before the tree is refilled, and the dictionary's current schema name is
  // set after.
  DBObjectFactory->GetDBLogon()->SwitchDatabase(schema);
  RefreshTree();
  Dictionary->SetCurrentSchemaName(schema);
}

void TDBObjectView::SelectionChanged() {
  // Does nothing before the menu exists or while unloaded.
  if (!FDropTableItem || !Loaded)
    return;
  const bool table = !Busy && !GetSelectedTable().isEmpty();
  FDropTableItem->setEnabled(table);
  FViewTableStructItem->setEnabled(table && OnViewTableStruct != nullptr);
}

QString TDBObjectView::GetSelectedSchema() const {
  if (SchemaBox->isHidden() || SchemaBox->count() == 0)
    return QString();
  return SchemaBox->currentText();
}

const QTreeWidgetItem *TDBObjectView::SelectedObjectNode() const {
  const QTreeWidgetItem *item = TreeView->currentItem();
  // Accepts only depth-2 nodes, that is, objects under a folder. The root, the folders and a
  // current item that is not selected all give null.
  if (!item || !item->isSelected() || !item->parent() || !item->parent()->parent())
    return nullptr;
  return item;
}

QString TDBObjectView::GetSelectedTable() const {
  const QTreeWidgetItem *item = SelectedObjectNode();
  // Requires the parent folder to be Tables, so views are excluded; GetSelectedTableOrView accepts
  // both.
  if (!item || item->parent()->text(0) != QLatin1String(TablesFolder))
    return QString();
  return item->text(0);
}

QString TDBObjectView::GetSelectedTableOrView() const {
  const QTreeWidgetItem *item = SelectedObjectNode();
  return item ? item->text(0) : QString();
}

void TDBObjectView::BuildPopupMenu() {
  // The actions are built once per view and outlive tree rebuilds.
  if (FRefreshItem)
    return;
  const struct {
    // A reference to the member pointer, which the loop below fills in.
    QAction *&item;
    const char *name;
    const char *caption;
    const char *hint;
    std::function<void()> command;
  } entries[] = {
      {FRefreshItem, "RefreshItem", "Refresh", "Refresh Object Tree", [this] { RefreshTree(); }},
      {FCreateTableItem, "CreateTableItem", "Create Table", "Create New Table",
       [this] {
         if (OnCreateTable) {
           OnCreateTable();
           RefreshTree();
         }
       }},
      {FDropTableItem, "DropTableItem", "Drop Table", "Drop Table", [this] { DropTable(); }},
      {FViewTableStructItem, "ViewTableStructItem", "View Table Struct", "View Table Struct",
       [this] { ViewTableStruct(); }},
      {FViewTableDataItem, "ViewTableDataItem", "View Table Data", "View Table Data",
       [this] {
         if (OnEditData)
           OnEditData();
       }},
  };
  // Null when the menu is empty, in which case insertAction appends. Otherwise the entries go, in
  // table order, ahead of the menu's existing actions.
  QAction *before = PopupMenu->actions().value(0);
  for (const auto &entry : entries) {
    auto *item = new QAction(QString::fromLatin1(entry.caption), PopupMenu);
    item->setObjectName(QString::fromLatin1(entry.name));
    item->setToolTip(QString::fromLatin1(entry.hint));
    item->setStatusTip(QString::fromLatin1(entry.hint));
    // Each command runs through Guarded, like the other slots.
    connect(item, &QAction::triggered, this, Guarded(entry.command));
    PopupMenu->insertAction(before, item);
    entry.item = item;
  }
}

void TDBObjectView::SetEntriesEnabled(bool enabled) {
  if (!FRefreshItem)
    return;
  FRefreshItem->setEnabled(enabled);
  // An entry whose callback is unset stays disabled.
  FCreateTableItem->setEnabled(enabled && OnCreateTable != nullptr);
  FViewTableDataItem->setEnabled(enabled && OnEditData != nullptr);
  FDropTableItem->setEnabled(enabled);
  FViewTableStructItem->setEnabled(enabled && OnViewTableStruct != nullptr);
  // When enabling, Drop Table and View Table Struct are then narrowed to the current selection.
  if (enabled)
    SelectionChanged();
}

void TDBObjectView::DropTable() {
  const QString table = GetSelectedTable();
  if (table.isEmpty()) {
    TMessages::ShowMessage(QStringLiteral("Please select a table."));
    return;
  }
  // On Cancel nothing is executed.
  if (!TMessages::ConfirmOkCancel(QStringLiteral("Drop table ") + table + QStringLiteral("?")))
    return;
  // The statement comes from the dictionary for the schema and the table. The tree is then
  // refilled from the dictionary.
  SqlExecutor->Execute(Dictionary->GetDropTableSql(GetSelectedSchema(), table));
  RefreshTree();
}

void TDBObjectView::ViewTableStruct() {
  const QString table = GetSelectedTable();
  if (table.isEmpty()) {
    TMessages::ShowMessage(QStringLiteral("Please select a table."));
    return;
  }
  // The menu entry is already disabled without the callback, but the call is checked again here.
  if (OnViewTableStruct)
    OnViewTableStruct(GetSelectedSchema(), table);
}
