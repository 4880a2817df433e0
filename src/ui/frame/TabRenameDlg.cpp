/*
 * Builds the tab rename dialog: a grid of the current name and an edit for the new one, above OK
 * and Cancel. Each button records its outcome in FOK before closing, and OK() reports it
 * afterwards. SetCurrentName fills both the label and the edit, so pressing OK without typing
 * gives back the old name.
 */
#include "ui/frame/TabRenameDlg.h"

#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/SlotGuard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TTabRenameDlg::TTabRenameDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TTabRenameDlg"));
  setWindowTitle(QStringLiteral("Rename Tab Name"));
  resize(313, 125);
  lblCurrentName = Named(new QLabel(this), QStringLiteral("lblCurrentName"));
  edtNewName = Named(new QLineEdit(this), QStringLiteral("edtNewName"));
  OKBtn = Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OKBtn"));
  // As the default button, Enter in the edit clicks OK, which sets FOK like a mouse click.
  OKBtn->setDefault(true);
  CancelBtn = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("CancelBtn"));

  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Current Tab name: "), this), 0, 0);
  grid->addWidget(lblCurrentName, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("New Tab name: "), this), 1, 0);
  grid->addWidget(edtNewName, 1, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(OKBtn, &QPushButton::clicked, this, Guarded([this] {
            FOK = true;
            accept();
          }));
  // Closing by Esc or the title bar rejects without passing here, so FOK keeps its previous value;
  // ResetOK clears it before reuse.
  connect(CancelBtn, &QPushButton::clicked, this, Guarded([this] {
            FOK = false;
            reject();
          }));
}

void TTabRenameDlg::SetCurrentName(const QString &name) {
  lblCurrentName->setText(name);
  edtNewName->setText(name);
}

QString TTabRenameDlg::NewName() const {
  return edtNewName->text();
}
