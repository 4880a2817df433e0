/*
 * Lays out a find dialog or, when replace is set, a find-and-replace dialog: text fields and two
 * option checkboxes on the left, a column of buttons on the right. The buttons only emit signals;
 * whatever listens reads the text and options back through the getters and does the searching
 * itself. The replace-only widgets stay null in find mode, and the getter and setter that touch
 * them check for that first.
 */
#include "ui/viewers/FindDialog.h"

#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/SlotGuard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget *parent, bool replace) : QDialog(parent) {
  setObjectName(replace ? "ReplaceDialog" : "FindDialog");
  setWindowTitle(replace ? "Replace" : "Find");
  // Modeless: the dialog stays open between searches while the window underneath can still be
  // used.
  setModal(false);
  auto *fields = new QFormLayout;
  FFindEdit = Named(new QLineEdit(this), "edtFindText");
  fields->addRow("Find what:", FFindEdit);
  if (replace) {
    FReplaceEdit = Named(new QLineEdit(this), "edtReplaceText");
    fields->addRow("Replace with:", FReplaceEdit);
  }
  FMatchCase = Named(new QCheckBox("Match case", this), "chkMatchCase");
  FWholeWord = Named(new QCheckBox("Whole words only", this), "chkWholeWord");
  fields->addRow(FMatchCase);
  fields->addRow(FWholeWord);

  auto *buttons = new QVBoxLayout;
  auto *findNext = Named(new QPushButton("Find Next", this), "btnFindNext");
  // As the default button, Find Next runs when Enter is pressed in either line edit.
  findNext->setDefault(true);
  buttons->addWidget(findNext);
  connect(findNext, &QPushButton::clicked, this, Guarded([this] { emit FindNext(); }));
  if (replace) {
    FReplaceButton = Named(new QPushButton("Replace", this), "btnReplace");
    FReplaceAllButton = Named(new QPushButton("Replace All", this), "btnReplaceAll");
    buttons->addWidget(FReplaceButton);
    buttons->addWidget(FReplaceAllButton);
    connect(FReplaceButton, &QPushButton::clicked, this, Guarded([this] { emit Replace(); }));
    connect(FReplaceAllButton, &QPushButton::clicked, this, Guarded([this] { emit ReplaceAll(); }));
  }
  auto *close = Named(new QPushButton("Close", this), "btnClose");
  // Close ends the dialog the same way the title-bar button does.
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(close);
  buttons->addStretch();

  auto *layout = new QHBoxLayout(this);
  // Stretch factor 1 gives the fields column all the spare width, while the button column keeps
  // its natural size.
  layout->addLayout(fields, 1);
  layout->addLayout(buttons);
}

QString TFindDialog::FindText() const {
  return FFindEdit->text();
}

QString TFindDialog::ReplaceText() const {
  // In find mode there is no replace field, so the result is an empty string.
  return FReplaceEdit ? FReplaceEdit->text() : QString();
}

bool TFindDialog::MatchCase() const {
  return FMatchCase->isChecked();
}

bool TFindDialog::WholeWord() const {
  return FWholeWord->isChecked();
}

void TFindDialog::SetFindText(const QString &text) {
  FFindEdit->setText(text);
  // Selecting the text lets typing overwrite a prefilled search term at once.
  FFindEdit->selectAll();
}

void TFindDialog::SetReplaceEnabled(bool enabled) {
  // These buttons are null in find mode, where the call does nothing.
  if (FReplaceButton)
    FReplaceButton->setEnabled(enabled);
  if (FReplaceAllButton)
    FReplaceAllButton->setEnabled(enabled);
}
