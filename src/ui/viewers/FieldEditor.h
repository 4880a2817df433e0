#pragma once
// The field editors: each shows one field of the current row of a dataset in
// the "Field Data Editor" window. The string editor has the text page alone,
// the binary editor the hex page alone, the blob editor seven pages and starts
// on the one that fits the value. An editor builds its window and pages once
// and serves every cell its owner opens it on.
//
// The SQL window opens a cell with EditCell, or with TCellEditors, which keeps
// one editor of each kind and picks the one that fits the column.

#include "ui/viewers/FieldEditForm.h"

#include <QObject>
#include <QPointer>
#include <memory>

class TFieldEditor : public QObject {
  Q_OBJECT

public:
  ~TFieldEditor() override;

  TPgDataSet *DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(TPgDataSet *dataSet) { FDataLink->SetDataSource(dataSet); }
  const QString &DataField() const { return FDataLink->FieldName(); }
  void SetDataField(const QString &name) { FDataLink->SetFieldName(name); }
  bool ReadOnly() const { return FDataLink->ReadOnlyFlag(); }
  void SetReadOnly(bool readOnly) { FDataLink->SetReadOnly(readOnly); }

  // Shows the window modally on the current row; false, showing nothing, when
  // no dataset is bound.
  bool Execute();

  TFieldDataLink *DataLink() const { return FDataLink; }
  TFieldEditForm *EditForm() const { return FEditForm; }
  TDBViewFormSelector *Selector() const { return FSelector.get(); }

protected:
  // owner: the window the editor's window is centred on and modal to.
  explicit TFieldEditor(QWidget *owner);
  // Builds selector, window and pages; each concrete editor's constructor
  // calls it once.
  void Initialize();
  virtual TFieldEditForm *CreateEditForm() = 0;
  virtual std::unique_ptr<TDBViewFormSelector> CreateViewFormSelector() = 0;

  QWidget *Owner() const { return FOwner; }

private:
  QPointer<QWidget> FOwner;
  TFieldDataLink *FDataLink;
  QPointer<TFieldEditForm> FEditForm;
  std::unique_ptr<TDBViewFormSelector> FSelector;
};

// An editor whose window is the common edit form with the pages of TSelector.
template <typename TSelector> class TSelectorFieldEditor : public TFieldEditor {
protected:
  explicit TSelectorFieldEditor(QWidget *owner) : TFieldEditor(owner) {}
  TFieldEditForm *CreateEditForm() override { return new TCommonFieldEditForm(Owner()); }
  std::unique_ptr<TDBViewFormSelector> CreateViewFormSelector() override {
    return std::make_unique<TSelector>();
  }
};

class TStringEditor : public TSelectorFieldEditor<TStringDBViewFormSelector> {
public:
  explicit TStringEditor(QWidget *owner);
};

class TBinaryEditor : public TSelectorFieldEditor<TBinaryDBViewFormSelector> {
public:
  explicit TBinaryEditor(QWidget *owner);
};

class TBlobFieldEditor : public TSelectorFieldEditor<TBlobDBViewFormSelector> {
public:
  explicit TBlobFieldEditor(QWidget *owner);
};

// Opens the editor on the field of the dataset's row (moving there first, so
// an edit pending on another row is posted), read-only when readOnly is set
// or the dataset cannot change the field; unbinds it afterwards however the
// window ends. Returns the editor's Execute.
bool EditCell(TFieldEditor &editor, TPgDataSet &dataSet, qint64 row, int field, bool readOnly);

// Which editor a column's cells open in: text columns of a bounded type the
// string editor ("Edit Cell"), bytea and the long text types the blob editor
// (the cell button); other columns none.
enum class TCellEditorKind { None, String, Binary, Blob };
TCellEditorKind CellEditorKind(TFieldType type);

// One editor of each kind for a window's grid.
class TCellEditors {
public:
  explicit TCellEditors(QWidget *owner);
  ~TCellEditors();

  // Opens the editor that fits the field; false when none does or nothing was shown.
  bool EditCell(TPgDataSet &dataSet, qint64 row, int field, bool readOnly = false);
  TFieldEditor *EditorFor(TCellEditorKind kind) const;

  TStringEditor &StringCellEditor() const { return *FString; }
  TBinaryEditor &BinaryCellEditor() const { return *FBinary; }
  TBlobFieldEditor &BlobCellEditor() const { return *FBlob; }

private:
  std::unique_ptr<TStringEditor> FString;
  std::unique_ptr<TBinaryEditor> FBinary;
  std::unique_ptr<TBlobFieldEditor> FBlob;
};
