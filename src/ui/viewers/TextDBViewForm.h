#pragma once
// A page that edits the value as text (Text, Xml, JSON, Rich). Typing changes
// only what was typed: the page writes back what its editor gives back, so a
// value its editor cannot give back byte for byte (a picture or a Latin-1 file
// in a text document, any RTF but the page's own) is read-only on that page,
// with the reason shown above the editor.

#include "ui/viewers/DBViewForm.h"

class QLabel;

class TTextDBViewForm : public TDBViewForm {
  Q_OBJECT

public:
  bool IsModified() const override;
  void ApplyToField() override;
  void LoadFromDataLink(TFieldDataLink *link) override;
  void ClearView() override;

protected:
  explicit TTextDBViewForm(QWidget *parent);

  // Places the page's editor below the reason.
  void SetEditor(QWidget *editor);
  // The field can be changed and the editor gives back the value it shows.
  bool Editable() const { return !ReadOnly() && FShownExactly; }

  // Shows the value in the editor, with no edit to undo. Returns why the
  // editor cannot give the value back byte for byte, or an empty text when it
  // can.
  virtual QString LoadEditor(const QByteArray &value) = 0;
  // The editor's text as the value's bytes.
  virtual QByteArray EditorBytes() const = 0;
  virtual void SetEditorReadOnly(bool readOnly) = 0;
  // The editor holds edits since its load or its last write into the field.
  virtual bool EditorModified() const = 0;
  virtual void ClearEditorModified() = 0;
  virtual void ClearEditor() = 0;

private:
  QLabel *FReadOnlyReason;
  bool FShownExactly = true;
};
