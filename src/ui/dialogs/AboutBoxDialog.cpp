#include "ui/dialogs/AboutBoxDialog.h"

#include "app/AppEnvironment.h"
#include "app/WebHost.h"
#include "ui/dialogs/ProgramVersion.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/LinkLabel.h"
#include "ui/toolkit/SlotGuard.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TAboutBoxDialog::TAboutBoxDialog(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBoxDialog"));
  setWindowTitle(QStringLiteral("About"));
  auto *panel = Named(new QFrame(this), "Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  ProgramIcon = Named(new QLabel(panel), "ProgramIcon");
  // Falls back to the style's standard computer icon when the application has no window icon, so
  // the icon label is never left blank.
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull())
    icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  ProgramIcon->setPixmap(icon.pixmap(64, 64));
  ProductName =
      Named(new QLabel(QStringLiteral("PGQuenby (") + GetOSName() + QLatin1Char(')'), panel),
            "ProductName");
  // The version text is filled from the four program constants in order: major, minor, release,
  // build.
  VersionLabel =
      Named(new QLabel(QStringLiteral("Version %1.%2 (Release %3 Build %4)")
                           .arg(QLatin1String(ProgramMajor), QLatin1String(ProgramMinor),
                                QLatin1String(ProgramRelease), QLatin1String(ProgramBuild)),
                       panel),
            "VersionLabel");
  Copyright = Named(new QLabel(QStringLiteral("Copyright (C) The PGQuenby developers"), panel),
                    "Copyright");
  HyperType = Named(new QLabel(QStringLiteral("HomePage:"), panel), "HyperType");
  // The same home-page URL is both the link's shown text and its target; it is the page the main
  // window's Homepage command opens.
  const QString homePage = WebHostUrl(QStringLiteral("/pgquenby/")).toString();
  HyperLink = Named(new TLinkLabel(homePage, panel), "HyperLink");
  HyperLink->SetUrl(QUrl(homePage));
  // The icon sits at row 0, column 0 and spans four rows. The three text lines each span columns 1
  // and 2. Only column 2 stretches, so the link takes any extra width.
  auto *grid = new QGridLayout(panel);
  grid->addWidget(ProgramIcon, 0, 0, 4, 1, Qt::AlignTop);
  grid->addWidget(ProductName, 0, 1, 1, 2);
  grid->addWidget(VersionLabel, 1, 1, 1, 2);
  grid->addWidget(Copyright, 2, 1, 1, 2);
  grid->addWidget(HyperType, 3, 1);
  grid->addWidget(HyperLink, 3, 2);
  grid->setColumnStretch(2, 1);
  OKButton = Named(new QPushButton(QStringLiteral("OK"), this), "OKButton");
  OKButton->setDefault(true);
  // Stretches on both sides keep the single OK button centred. Being the default button, it also
  // answers the Enter key.
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addStretch();
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addLayout(buttons);
  resize(393, 213);

  // A click accepts the dialog, so exec() returns Accepted. The handler is passed through Guarded.
  connect(OKButton, &QPushButton::clicked, this, Guarded([this] { accept(); }));
}
