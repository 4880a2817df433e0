/*
 * Runs the shared half of a database logon dialog: the connection, SSH tunnel and logon option are
 * handed in through the setters, and the subclass's widgets are found by object name.
 * SetFormUseMode must run after the subclass has built its controls, because it looks up the
 * status label and the two buttons that SetStatus and the click handlers use. A Connect click
 * validates through the subclass, copies its controls into the option, applies the option to the
 * connection and tunnel, connects, and on success stores the connection in the recent list.
 */
#include "ui/logon/DBLogonForm.h"

#include "app/App.h"
#include "app/Log.h"
#include "app/Logger.h"
#include "app/WebHost.h"
#include "db/DBConnection.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/SSHTunnelIntf.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/DropDownComboBox.h"
#include "ui/toolkit/Hourglass.h"
#include "ui/toolkit/SlotGuard.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

TDBLogonForm::TDBLogonForm(QWidget *parent) : QDialog(parent) {}

void TDBLogonForm::SetConnection(TDBConnection *connection) {
  Connection = connection;
  InitControls();
}

void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
  FFormUseMode = mode;
  lblConnect = FindControl<QLabel>(this, QStringLiteral("lblConnect"));
  btnConnect = FindControl<QPushButton>(this, QStringLiteral("btnConnect"));
  btnHelp = FindControl<QPushButton>(this, QStringLiteral("btnHelp"));
  // Repeated calls look the controls up again but connect the clicks only once; without the flag
  // each click would run its handler twice.
  if (!ButtonsBound) {
    connect(btnConnect, &QPushButton::clicked, this, Guarded([this] { ConnectClick(); }));
    connect(btnHelp, &QPushButton::clicked, this, Guarded([this] { HelpClick(); }));
    ButtonsBound = true;
  }
  setWindowTitle(QStringLiteral("Logon - PGQuenby"));
  SetStatus(QStringLiteral("Not Connected."));
  btnConnect->setText(QStringLiteral("Connect"));
}

void TDBLogonForm::BringToFront() {
  show();
  raise();
  activateWindow();
}

void TDBLogonForm::InitRecentCombo() {
  RecentCombo = FindControl<TDropDownComboBox>(this, QStringLiteral("cbbRecentDatabases"));
  // Bound once, like the buttons, so refilling the list on a later SetConnection does not stack
  // handlers.
  if (!RecentComboBound) {
    connect(RecentCombo, &QComboBox::activated, this,
            Guarded([this] { LoadRecent(RecentCombo->currentText()); }));
    connect(RecentCombo, &TDropDownComboBox::DroppingDown, this,
            Guarded([this] { FitComboDropDownWidth(RecentCombo); }));
    RecentComboBound = true;
  }
  // Only one factory serves both ends of a run, so the list has no role name.
  DBLogonOption->OpenRecentList(QString());
  QStringList items;
  DBLogonOption->FillRecentCombo(items);
  // Signals stay blocked while the list is replaced, so the first entry reaches the controls
  // through the explicit LoadRecent call below rather than through the combo.
  const QSignalBlocker blocker(RecentCombo);
  RecentCombo->clear();
  RecentCombo->addItems(items);
  if (!items.isEmpty()) {
    RecentCombo->setCurrentIndex(0);
    LoadRecent(items.first());
  }
}

void TDBLogonForm::LoadRecent(const QString &description) {
  DBLogonOption->LoadRecent(description);
  OptionToControls(*DBLogonOption);
}

void TDBLogonForm::SetStatus(const QString &text, const QColor &color) {
  QPalette palette = lblConnect->palette();
  // An invalid colour (the default argument) puts the label back to the application's text colour
  // after a red or green status.
  palette.setColor(QPalette::WindowText,
                   color.isValid() ? color : QApplication::palette().color(QPalette::WindowText));
  lblConnect->setPalette(palette);
  lblConnect->setText(text);
}

void TDBLogonForm::ConnectClick() {
  if (!ValidateInput())
    return;
  SetStatus(QStringLiteral("Connecting ..."));
  // The attempt blocks the window: show the status before it starts.
  lblConnect->repaint();
  try {
    THourglass wait(this);
    DoConnect();
  } catch (...) {
    SetStatus(QStringLiteral("Cannot Connect."), Qt::red);
    throw;
  }
  SetStatus(QStringLiteral("Connected."), Qt::darkGreen);
  // Only a single-logon dialog closes itself, and only when the connection reports that it is
  // connected.
  if (FFormUseMode == fumSingleLogon && Connection->Connected())
    accept();
}

void TDBLogonForm::DoConnect() {
  ControlsToOption(*DBLogonOption);
  DBLogonOption->ApplyTo(*Connection, *SSHConnection);
  Connect();
  // A connect that returns without connecting and without throwing saves nothing to the recent
  // list.
  if (!Connection->Connected())
    return;
  try {
    DBLogonOption->SaveToRecent(DBLogonOption->GetConnectionText(*Connection));
  } catch (...) {
    // The logon itself worked; a list that cannot be written must not undo it.
    TLog::Global().Log(TLogLevel::Warn, QStringLiteral("The recent connection was not saved: ") +
                                            TApp::CurrentExceptionMessage());
  }
  TLog::Global().Debug(DBLogonOption->GetDescription());
}

void TDBLogonForm::Connect() {
  if (DBLogonOption->UseSSH)
    OpenTunnelForConnection(*Connection, *SSHConnection, *DBLogonOption);
  Connection->Connect();
}

QString TDBLogonForm::HelpPage() const {
  // For example, provider "SQL Server" gives "/database/mssql_logon.html"; with no connection the
  // provider is empty and the page is "/database/_logon.html".
  QString provider = Connection ? Connection->ProviderName().toLower() : QString();
  if (provider == QLatin1String("sql server"))
    provider = QStringLiteral("mssql");
  return QStringLiteral("/database/") + provider + QStringLiteral("_logon.html");
}

void TDBLogonForm::HelpClick() {
  TDesktop::OpenUrl(WebHostUrl(HelpPage()));
}
