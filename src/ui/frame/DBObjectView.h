#pragma once
// Drives the left side of the main window: the schema box and the tree of
// the connected database (root, "Tables", "Views" and their objects), the
// tree's commands and the selection the main window asks about.
//
// "Create Table" and "View Table Struct" run the handlers the table-design
// windows set; "View Table Data" runs OnEditData. An entry whose handler is
// not set stays disabled.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TDBDictionary;
class TDBObjectFactory;
class TUniSqlExecutor;

class TDBObjectView : public QObject {
  Q_OBJECT
public:
  // The image index of each kind of node.
  enum TNodeImage { RootImage = 0, TablesImage = 1, ViewsImage = 2, TableImage = 3, ViewImage = 4 };

  TDBObjectView(QTreeWidget *treeView, QLabel *schemaLabel, QComboBox *schemaBox, QMenu *popupMenu,
                QObject *parent = nullptr);
  ~TDBObjectView() override;

  std::function<void()> OnEditData;
  std::function<void()> OnCreateTable;
  std::function<void(const QString &schema, const QString &table)> OnViewTableStruct;

  // After each logon: schema box, tree and the tree's commands.
  void Refresh(TDBObjectFactory *factory);
  // At log off: box and tree emptied, the tree's commands disabled.
  void Clear();
  // Reloads the tables and views of the chosen schema.
  void RefreshTree();
  // While a statement waits, the schema box and the tree's commands, which
  // all run statements of their own, are disabled.
  void SetBusy(bool busy);

  QString GetSelectedSchema() const;
  // The selected node's text when it is a table (under "Tables").
  QString GetSelectedTable() const;
  // The selected node's text when it is a table or a view.
  QString GetSelectedTableOrView() const;

  // The command entries, inserted ahead of the main window's own.
  QAction *RefreshItem() const { return FRefreshItem; }
  QAction *CreateTableItem() const { return FCreateTableItem; }
  QAction *DropTableItem() const { return FDropTableItem; }
  QAction *ViewTableStructItem() const { return FViewTableStructItem; }
  QAction *ViewTableDataItem() const { return FViewTableDataItem; }

  // "Drop Table" and "View Table Struct"; also what their entries run.
  void DropTable();
  void ViewTableStruct();

private:
  void BuildPopupMenu();
  void FillSchemaBox();
  void BuildTree();
  void FillFolder(const QString &folder, const QStringList &names, TNodeImage image);
  void SchemaChanged();
  void SelectionChanged();
  // The selected table or view node (level 2), or null.
  const QTreeWidgetItem *SelectedObjectNode() const;
  QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const QString &text, TNodeImage image);
  void SetEntriesEnabled(bool enabled);

  QTreeWidget *TreeView;
  QLabel *SchemaLabel;
  QComboBox *SchemaBox;
  QMenu *PopupMenu;
  QList<QIcon> Images;
  TDBObjectFactory *DBObjectFactory = nullptr;
  TDBDictionary *Dictionary = nullptr;
  std::unique_ptr<TUniSqlExecutor> SqlExecutor;
  bool Loaded = false;
  bool Busy = false;
  QAction *FRefreshItem = nullptr;
  QAction *FCreateTableItem = nullptr;
  QAction *FDropTableItem = nullptr;
  QAction *FViewTableStructItem = nullptr;
  QAction *FViewTableDataItem = nullptr;
};
