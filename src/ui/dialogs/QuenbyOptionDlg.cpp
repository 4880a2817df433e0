/*
 * A dialog for a single setting. The check box starts from TQuenbySettings::UseLobValueAsName, and
 * only OK writes it back and saves the settings before closing; Cancel closes without touching
 * them.
 */
#include "ui/dialogs/QuenbyOptionDlg.h"

#include "app/QuenbySettings.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/SlotGuard.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TQuenbyOptionDlg::TQuenbyOptionDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QuenbyOptionDlg"));
  setWindowTitle(QStringLiteral("Options"));
  auto *bevel = Named(new QFrame(this), "bvl1");
  bevel->setFrameShape(QFrame::StyledPanel);
  chkUseLobValueAsName = Named(
      new QCheckBox(
          QStringLiteral("Use LOB Value As Name (For Exported File Name, Ext, SubFolder, etc.)  "),
          bevel),
      "chkUseLobValueAsName");
  chkUseLobValueAsName->setChecked(TQuenbySettings::UseLobValueAsName);
  auto *inner = new QVBoxLayout(bevel);
  inner->addWidget(chkUseLobValueAsName);
  inner->addStretch();
  btnOKBtn = Named(new QPushButton(QStringLiteral("OK"), this), "btnOKBtn");
  btnOKBtn->setDefault(true);
  btnCancelBtn = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancelBtn");
  // Not an auto-default, so Enter still presses OK after Cancel has had focus.
  btnCancelBtn->setAutoDefault(false);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOKBtn);
  buttons->addWidget(btnCancelBtn);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(bevel);
  layout->addLayout(buttons);
  resize(405, 190);

  connect(btnOKBtn, &QPushButton::clicked, this, Guarded([this] {
            // The value is set in memory first, so it takes effect at once, and then saved.
            TQuenbySettings::UseLobValueAsName = chkUseLobValueAsName->isChecked();
            TQuenbySettings::Save();
            accept();
          }));
  connect(btnCancelBtn, &QPushButton::clicked, this, Guarded([this] { reject(); }));
}
