/*
 * Base class for the text pages. It places a reason label above the editor that a subclass adds
 * with SetEditor, and it drives that editor through the LoadEditor, EditorBytes and modified-flag
 * hooks. LoadFromDataLink loads the field's bytes, records whether the editor gives them back
 * exactly, and only then makes the editor read-only or writable. ApplyToField writes EditorBytes
 * into the field only while the page is Editable.
 */
#include "ui/viewers/TextDBViewForm.h"

#include <QLabel>
#include <QVBoxLayout>

TTextDBViewForm::TTextDBViewForm(QWidget *parent) : TDBViewForm(parent) {
  FReadOnlyReason = NewReadOnlyReason();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FReadOnlyReason);
}

void TTextDBViewForm::SetEditor(QWidget *editor) {
  layout()->addWidget(editor);
}

bool TTextDBViewForm::IsModified() const {
  // Edits on a page that cannot write them back do not count as modifications.
  return EditorModified() && Editable();
}

void TTextDBViewForm::ApplyToField() {
  if (!Editable())
    return;
  DataLink()->SetBytes(EditorBytes());
  ClearEditorModified();
}

void TTextDBViewForm::LoadFromDataLink(TFieldDataLink *link) {
  TDBViewForm::LoadFromDataLink(link);
  // An editor takes a new text only while it is writable.
  SetEditorReadOnly(false);
  const QString reason = LoadEditor(link->Bytes());
  FShownExactly = reason.isEmpty();
  const QString notRead = link->NotReadText();
  FReadOnlyReason->setText(
      !notRead.isEmpty()
          ? notRead
          : QStringLiteral("Read-only on this page, which cannot keep the value byte for byte: %1.")
                .arg(reason));
  FReadOnlyReason->setVisible(!FShownExactly || !notRead.isEmpty());
  SetEditorReadOnly(!Editable());
  SetModified(false);
}

void TTextDBViewForm::ClearView() {
  ClearEditor();
  ClearEditorModified();
  FReadOnlyReason->hide();
}
