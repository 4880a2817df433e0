#pragma once
// The create-table dialog: the user names a table, picks its schema, enters
// its columns and indexes in two grids, may preview the script ("View SQL"),
// and confirms; the execute window then runs the (editable) script. Switched
// to view-only mode, the same dialog shows the structure of an existing
// table, and "View SQL" the script that would make it.

#include "db/NameValueList.h"

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QsciScintilla;
class TDBDictionary;
class TDBObjectFactory;
class TStringGrid;
class TTableCreateExecuteForm;
class TTableCreator;
class TTableInfo;

class TCreateTableDlg : public QDialog {
  Q_OBJECT
public:
  explicit TCreateTableDlg(QWidget *parent = nullptr);
  ~TCreateTableDlg() override;

  // The creator is borrowed and must outlive every showing it serves. It
  // decides the types offered, the columns shown and the name rules.
  void SetTableCreator(TTableCreator *creator);
  // The schemas to choose from (borrowed; read at once).
  void SetDictionary(TDBDictionary *dictionary);
  void SetTableName(const QString &name);
  // Selects that schema, or none when it is not listed.
  void SelectSchema(const QString &schema);
  // Columns (name = type, borrowed) that PrepareColumns turns into rows.
  void SetFieldList(const TNameValueList *list) { FieldList = list; }
  void PrepareColumns();
  // Fills the dialog from a description (the structure view).
  void LoadTableInfo(const TTableInfo &info);
  // Once, for the structure view: nothing can be changed or created.
  void SetViewOnly();
  void ShowFormView();

  // The structure view of a table, shown modally: the description from the
  // factory's dictionary, a creator of the factory's database type for the
  // duration of the showing. The dialog is ready for the next table after it.
  void ShowTableStruct(TDBObjectFactory &factory, const QString &schema, const QString &table);

  // A table was created in this showing.
  bool Created() const { return FCreated; }
  bool ViewOnly() const { return FViewOnly; }

private:
  struct TInputProblem {
    QString Message;
    QWidget *Control = nullptr; // given the focus
    TStringGrid *Grid = nullptr;
    int Row = -1;
    int Column = -1;
  };

  void CreateControls();
  void ConnectHandlers();
  QWidget *NewGridPage(const QString &name, QToolButton *&insertButton, QToolButton *&deleteButton,
                       TStringGrid *grid);

  void OKBtnClick();
  void CancelBtnClick();
  void cbbChangeViewChange();
  void cbbFieldTypeModeChange();
  void btnInsertColumnClick();
  void btnDeleteColumnClick();
  void btnInsertIndexClick();
  void btnDeleteIndexClick();

  bool ValidateInput();
  std::optional<TInputProblem> FindInputProblem() const;
  std::optional<TInputProblem> FindColumnProblem() const;
  std::optional<TInputProblem> FindIndexProblem() const;
  void ShowInputProblem(const TInputProblem &problem);
  QString CreateTable();
  void FillTableInfo(TTableInfo &info) const;
  void ShowScript();
  void ShowDesignPanel();
  void ShowSqlPanel();
  void ApplyFieldTypeMode();
  void AddColumnRows(const QStringList &names, const TTableInfo *info, const TNameValueList &types);
  void InsertRow(TStringGrid *grid);
  void DeleteRow(TStringGrid *grid, const QString &message);
  TTableCreator &Creator() const;
  void ForgetTableCreator();

  QPushButton *OKBtn;
  QPushButton *CancelBtn;
  QWidget *pnlSql;
  QsciScintilla *synSql;
  QComboBox *cbbChangeView;
  QWidget *pnlDesign;
  QLabel *lblSchema;
  QComboBox *cbbSchema;
  QLabel *lblTableName;
  QLineEdit *edtTableName;
  QLabel *lblFieldTypeMode;
  QComboBox *cbbFieldTypeMode;
  QTabWidget *pcTable;
  QWidget *tsColumns;
  QWidget *tsIndexes;
  QToolButton *btnInsertColumn;
  QToolButton *btnDeleteColumn;
  TStringGrid *grdColumns;
  QToolButton *btnInsertIndex;
  QToolButton *btnDeleteIndex;
  TStringGrid *grdIndexes;

  TTableCreateExecuteForm *ExecuteForm;
  TTableCreator *TableCreator = nullptr;
  const TNameValueList *FieldList = nullptr;
  TNameValueList DetectedTypes;
  // The defaults shown are the server's expressions of a loaded table, not
  // values typed in.
  bool FDefaultsAreExpressions = false;
  bool FViewOnly = false;
  bool FCreated = false;
};
