/*
 * Builds each field editor's selector and window in a fixed order and shows the window through
 * Execute. EditCell binds an editor to one dataset cell for the length of a single call.
 * TCellEditors maps a column's type to one of the three editors it owns.
 */
#include "ui/viewers/FieldEditor.h"

// The link's parent is the editor, so Qt deletes it with the editor, after the destructor body has
// already deleted the window.
TFieldEditor::TFieldEditor(QWidget *owner) : FOwner(owner), FDataLink(new TFieldDataLink(this)) {}

TFieldEditor::~TFieldEditor() {
  // The window goes first: its pages borrow the selector and the link.
  delete FEditForm.data();
}

void TFieldEditor::Initialize() {
  // The selector is made and given the link before the window exists, because SetSelector on the
  // window makes it build its pages from that selector.
  FSelector = CreateViewFormSelector();
  FSelector->SetDataLink(FDataLink);
  FEditForm = CreateEditForm();
  FEditForm->SetDataLink(FDataLink);
  FEditForm->SetSelector(FSelector.get());
}

bool TFieldEditor::Execute() {
  // A null guarded pointer, from a window never built or already deleted, gives false without
  // showing anything.
  return FEditForm && FEditForm->Execute();
}

TStringEditor::TStringEditor(QWidget *owner) : TSelectorFieldEditor(owner) {
  Initialize();
  EditForm()->HideTabs();
}

TBinaryEditor::TBinaryEditor(QWidget *owner) : TSelectorFieldEditor(owner) {
  Initialize();
}

TBlobFieldEditor::TBlobFieldEditor(QWidget *owner) : TSelectorFieldEditor(owner) {
  Initialize();
}

bool EditCell(TFieldEditor &editor, TPgDataSet &dataSet, qint64 row, int field, bool readOnly) {
  dataSet.MoveTo(row);
  editor.SetDataField(dataSet.FieldName(field));
  editor.SetDataSource(&dataSet);
  editor.SetReadOnly(readOnly);
  // The unbinding sits in a destructor so it runs on every way out of Execute, including an
  // exception. The shared editor is left with no dataset and no field, and writable, for the next
  // cell.
  struct TUnbind {
    TFieldEditor &Editor;
    ~TUnbind() {
      Editor.SetDataSource(nullptr);
      Editor.SetDataField(QString());
      Editor.SetReadOnly(false);
    }
  } unbind{editor};
  return editor.Execute();
}

TCellEditorKind CellEditorKind(TFieldType type) {
  // Nothing here yields Binary, so the binary editor is reached only through EditorFor or
  // BinaryCellEditor.
  if (IsLob(type))
    return TCellEditorKind::Blob;
  if (type == ftString)
    return TCellEditorKind::String;
  return TCellEditorKind::None;
}

TCellEditors::TCellEditors(QWidget *owner)
    : FString(std::make_unique<TStringEditor>(owner)),
      FBinary(std::make_unique<TBinaryEditor>(owner)),
      FBlob(std::make_unique<TBlobFieldEditor>(owner)) {}

TCellEditors::~TCellEditors() = default;

TFieldEditor *TCellEditors::EditorFor(TCellEditorKind kind) const {
  switch (kind) {
  case TCellEditorKind::String:
    return FString.get();
  case TCellEditorKind::Binary:
    return FBinary.get();
  case TCellEditorKind::Blob:
    return FBlob.get();
  case TCellEditorKind::None:
    break;
  }
  return nullptr;
}

bool TCellEditors::EditCell(TPgDataSet &dataSet, qint64 row, int field, bool readOnly) {
  TFieldEditor *editor = EditorFor(CellEditorKind(dataSet.FieldType(field)));
  // The :: picks the free EditCell; unqualified, lookup would stop at this member, which takes no
  // editor argument.
  return editor && ::EditCell(*editor, dataSet, row, field, readOnly);
}
