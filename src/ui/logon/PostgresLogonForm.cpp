/*
 * Builds the PostgreSQL logon dialog in code and fills in what its base class leaves open. The
 * constructor lays out a recent-connection row, a two-page tab widget and a connect row, giving
 * the combo, status label and buttons the object names the base class looks up. Options pass to
 * and from the controls through PostgresOption, which refuses any non-PostgreSQL option. Opening
 * the database drop-down connects to "postgres", reads the database names, disconnects, and keeps
 * a key of the inputs so the list is fetched again only after one changes.
 */
#include "ui/logon/PostgresLogonForm.h"

#include "app/App.h"
#include "db/DBConnection.h"
#include "db/NameValueList.h"
#include "db/PostgresDBDictionary.h"
#include "db/PostgresDBLogonOption.h"
#include "db/SSHTunnelIntf.h"
#include "platform/core/Exception.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/DropDownComboBox.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLineEdit *NewEdit(QWidget *parent, const QString &name, const QString &text = QString()) {
  auto *edit = Named(new QLineEdit(text, parent), name);
  return edit;
}

QLabel *NewLabel(QWidget *parent, const QString &name, const QString &caption) {
  return Named(new QLabel(caption, parent), name);
}

} // namespace

TPostgresLogonForm::TPostgresLogonForm(QWidget *parent) : TDBLogonForm(parent) {
  setObjectName(QStringLiteral("TPostgresLogonForm"));
  resize(394, 367);

  QHBoxLayout *top = CreateRecentRow();
  pgc1 = Named(new QTabWidget(this), QStringLiteral("pgc1"));
  // The pages are created without a parent; addTab below gives them to the tab widget, which then
  // owns them.
  tsPostgres = Named(new QWidget, QStringLiteral("tsPostgres"));
  tsSSH = Named(new QWidget, QStringLiteral("tsSSH"));
  pgc1->addTab(tsPostgres, QStringLiteral("PostgreSQL"));
  pgc1->addTab(tsSSH, QStringLiteral("SSH"));
  CreatePostgresPage();
  CreateSSHPage();
  QHBoxLayout *bottom = CreateConnectRow();
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(pgc1, 1);
  layout->addLayout(bottom);

  // The chain runs port, user, password, save-password, database, Unicode and ends at server, so
  // server follows the Unicode box rather than leading the page.
  setTabOrder(edtPort, edUsername);
  setTabOrder(edUsername, edPassword);
  setTabOrder(edPassword, chkSavePassword);
  setTabOrder(chkSavePassword, cbbDatabase);
  setTabOrder(cbbDatabase, chkUseUnicode);
  setTabOrder(chkUseUnicode, edServer);

  connect(chkUseSSH, &QCheckBox::toggled, this, Guarded([this] { chkUseSSHChange(); }));
  connect(cbbDatabase, &TDropDownComboBox::DroppingDown, this,
          Guarded([this] { cbbDatabaseDropDown(); }));
  // Called once by hand because the box starts unchecked and no toggle fires, so the SSH fields
  // start disabled.
  chkUseSSHChange();
}

QHBoxLayout *TPostgresLogonForm::CreateRecentRow() {
  auto *recentLabel = NewLabel(this, QStringLiteral("Label1"), QStringLiteral("Recent Databases"));
  // The object name "cbbRecentDatabases" is what the base class's InitRecentCombo looks up, as it
  // looks up "btnConnect", "btnHelp" and "lblConnect" below.
  auto *recent = Named(new TDropDownComboBox(this), QStringLiteral("cbbRecentDatabases"));
  recent->setEditable(false);
  recent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto *row = new QHBoxLayout;
  row->addWidget(recentLabel);
  row->addWidget(recent, 1);
  return row;
}

void TPostgresLogonForm::CreatePostgresPage() {
  auto *pnPosggres = Named(new QWidget(tsPostgres), QStringLiteral("pnPosggres"));
  edServer = NewEdit(pnPosggres, QStringLiteral("edServer"), QStringLiteral("127.0.0.1"));
  edtPort = NewEdit(pnPosggres, QStringLiteral("edtPort"), QStringLiteral("5432"));
  edUsername = NewEdit(pnPosggres, QStringLiteral("edUsername"));
  edPassword = NewEdit(pnPosggres, QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  chkSavePassword =
      Named(new QCheckBox(QStringLiteral("Save Password"), pnPosggres), "chkSavePassword");
  cbbDatabase = Named(new TDropDownComboBox(pnPosggres), QStringLiteral("cbbDatabase"));
  cbbDatabase->setEditable(true);
  // Typed names stay in the edit text and are not added as items, so with no item selected the box
  // can show "postgres" while the only item is "master".
  cbbDatabase->setInsertPolicy(QComboBox::NoInsert);
  cbbDatabase->addItem(QStringLiteral("master"));
  cbbDatabase->setCurrentIndex(-1);
  cbbDatabase->setEditText(QStringLiteral("postgres"));
  chkUseUnicode = Named(new QCheckBox(QStringLiteral("Use Unicode"), pnPosggres), "chkUseUnicode");
  chkUseUnicode->setChecked(true);
  auto *pgForm = new QFormLayout(pnPosggres);
  pgForm->addRow(NewLabel(pnPosggres, QStringLiteral("lbServer"), QStringLiteral("Server")),
                 edServer);
  pgForm->addRow(NewLabel(pnPosggres, QStringLiteral("lblPort"), QStringLiteral("Port")), edtPort);
  pgForm->addRow(NewLabel(pnPosggres, QStringLiteral("lbUsername"), QStringLiteral("Username")),
                 edUsername);
  pgForm->addRow(NewLabel(pnPosggres, QStringLiteral("lbPassword"), QStringLiteral("Password")),
                 edPassword);
  pgForm->addRow(QString(), chkSavePassword);
  pgForm->addRow(NewLabel(pnPosggres, QStringLiteral("lbDatabase"), QStringLiteral("Database")),
                 cbbDatabase);
  pgForm->addRow(QString(), chkUseUnicode);
  (new QVBoxLayout(tsPostgres))->addWidget(pnPosggres);
}

void TPostgresLogonForm::CreateSSHPage() {
  auto *pnSSH = Named(new QWidget(tsSSH), QStringLiteral("pnSSH"));
  chkUseSSH = Named(new QCheckBox(QStringLiteral("Use SSH Tunneling"), pnSSH), "chkUseSSH");
  edSSHHost = NewEdit(pnSSH, QStringLiteral("edSSHHost"));
  seSSHPort = Named(new QSpinBox(pnSSH), QStringLiteral("seSSHPort"));
  seSSHPort->setRange(0, 65535);
  seSSHPort->setValue(22);
  edSSHUserName = NewEdit(pnSSH, QStringLiteral("edSSHUserName"));
  edSSHPassword = NewEdit(pnSSH, QStringLiteral("edSSHPassword"));
  edSSHPassword->setEchoMode(QLineEdit::Password);
  chkSSHSavePassword =
      Named(new QCheckBox(QStringLiteral("Save Password"), pnSSH), "chkSSHSavePassword");
  auto *sshForm = new QFormLayout(pnSSH);
  sshForm->addRow(chkUseSSH);
  sshForm->addRow(QStringLiteral("SSH Host Address"), edSSHHost);
  sshForm->addRow(QStringLiteral("SSH Port"), seSSHPort);
  sshForm->addRow(QStringLiteral("User name"), edSSHUserName);
  sshForm->addRow(QStringLiteral("Password"), edSSHPassword);
  sshForm->addRow(QString(), chkSSHSavePassword);
  (new QVBoxLayout(tsSSH))->addWidget(pnSSH);
}

QHBoxLayout *TPostgresLogonForm::CreateConnectRow() {
  auto *connectButton =
      Named(new QPushButton(QStringLiteral("Connect"), this), QStringLiteral("btnConnect"));
  // Connect is the default button, so Enter in a field connects; Help is kept from becoming the
  // auto-default when it has focus.
  connectButton->setDefault(true);
  connectButton->setAutoDefault(true);
  auto *helpButton =
      Named(new QPushButton(QStringLiteral("Help"), this), QStringLiteral("btnHelp"));
  helpButton->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  helpButton->setAutoDefault(false);
  auto *status = NewLabel(this, QStringLiteral("lblConnect"), QStringLiteral("Not Connected"));
  auto *row = new QHBoxLayout;
  row->addWidget(connectButton);
  row->addWidget(helpButton);
  row->addWidget(status, 1);
  return row;
}

TPostgresDBLogonOption &TPostgresLogonForm::PostgresOption(TDBLogonOption &option) {
  // A logon option of any other database type makes this throw, which stops OptionToControls and
  // ControlsToOption before they touch a control.
  auto *postgres = dynamic_cast<TPostgresDBLogonOption *>(&option);
  if (!postgres)
    throw EQuenbyError(QStringLiteral("The PostgreSQL logon dialog needs PostgreSQL settings."));
  return *postgres;
}

void TPostgresLogonForm::InitControls() {
  InitRecentCombo();
  if (RecentCombo->count() == 0)
    edServer->setText(QStringLiteral("localhost"));
}

void TPostgresLogonForm::chkUseSSHChange() {
  const bool on = chkUseSSH->isChecked();
  for (QWidget *control : std::initializer_list<QWidget *>{edSSHHost, seSSHPort, edSSHUserName,
                                                           edSSHPassword, chkSSHSavePassword})
    control->setEnabled(on);
}

bool TPostgresLogonForm::ValidateInput() {
  // Without SSH nothing is checked, not even the PostgreSQL fields; with it, the three fields are
  // checked in table order and only the first blank one is reported.
  if (!chkUseSSH->isChecked())
    return true;
  const struct {
    QLineEdit *edit;
    const char *message;
  } checks[] = {{edSSHHost, "Please input SSH Host Address."},
                {edSSHUserName, "Please input SSH Username."},
                {edSSHPassword, "Please input SSH Password."}};
  for (const auto &check : checks) {
    // Text of only spaces counts as blank: for a host of "  " the user sees "Please input SSH Host
    // Address.", the SSH tab comes forward and the host field gets focus.
    if (!check.edit->text().trimmed().isEmpty())
      continue;
    TMessages::ShowMessage(QString::fromLatin1(check.message));
    pgc1->setCurrentWidget(tsSSH);
    TrySetFocus(check.edit);
    return false;
  }
  return true;
}

void TPostgresLogonForm::OptionToControls(TDBLogonOption &option) {
  const TPostgresDBLogonOption &pg = PostgresOption(option);
  edUsername->setText(pg.Username);
  edPassword->setText(pg.Password);
  chkSavePassword->setChecked(pg.SavePassword);
  edServer->setText(pg.Server);
  edtPort->setText(pg.Port);
  cbbDatabase->setEditText(pg.Database);
  // A setting never written (or unreadable) keeps the box at its default, on.
  chkUseUnicode->setChecked(TNameValueList::TextToBool(pg.UseUnicode, true));
  chkUseSSH->setChecked(pg.UseSSH);
  // An entry without SSH keeps the SSH controls as they were (disabled).
  if (!pg.UseSSH)
    return;
  edSSHHost->setText(pg.SSHOption.SSHHost);
  seSSHPort->setValue(pg.SSHOption.SSHPort);
  edSSHUserName->setText(pg.SSHOption.SSHUserName);
  edSSHPassword->setText(pg.SSHOption.SSHPassword);
  chkSSHSavePassword->setChecked(pg.SSHOption.SSHSavePassword);
}

void TPostgresLogonForm::ControlsToOption(TDBLogonOption &option) {
  TPostgresDBLogonOption &pg = PostgresOption(option);
  // Text fields are stored trimmed, passwords included; the port goes in as typed, so " 5432"
  // keeps its space.
  pg.Username = edUsername->text().trimmed();
  pg.Password = edPassword->text().trimmed();
  pg.Server = edServer->text().trimmed();
  pg.Database = cbbDatabase->currentText().trimmed();
  pg.Port = edtPort->text();
  pg.SavePassword = chkSavePassword->isChecked();
  // Unicode is kept as the text "True" or "False", the form OptionToControls reads back through
  // TextToBool.
  pg.UseUnicode = chkUseUnicode->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
  pg.UseSSH = chkUseSSH->isChecked();
  pg.SSHOption.SSHHost = edSSHHost->text().trimmed();
  pg.SSHOption.SSHPort = seSSHPort->value();
  pg.SSHOption.SSHUserName = edSSHUserName->text().trimmed();
  pg.SSHOption.SSHPassword = edSSHPassword->text().trimmed();
  pg.SSHOption.SSHSavePassword = chkSSHSavePassword->isChecked();
}

QString TPostgresLogonForm::DatabaseListKey() const {
  // The password fields take part, so correcting a password that failed also makes the next
  // drop-down fetch again.
  const QStringList parts = {edServer->text().trimmed(),
                             edtPort->text(),
                             edUsername->text().trimmed(),
                             edPassword->text().trimmed(),
                             cbbDatabase->currentText(),
                             chkUseSSH->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                             edSSHHost->text().trimmed(),
                             QString::number(seSSHPort->value()),
                             edSSHUserName->text().trimmed(),
                             edSSHPassword->text().trimmed()};
  // The NUL separator keeps neighbouring fields from running together: server "db1" with port
  // "5432" and server "db15" with port "432" give different keys.
  return parts.join(QChar(0));
}

void TPostgresLogonForm::cbbDatabaseDropDown() {
  // The first drop-down always loads; later ones load only after some input in the key has
  // changed.
  if (DatabaseListLoaded && DatabaseListKey() == LastDatabaseListKey)
    return;
  try {
    LoadDatabaseList();
  } catch (...) {
    LastDatabaseText = cbbDatabase->currentText();
    LastDatabaseListKey = DatabaseListKey();
    DatabaseListLoaded = true;
    throw;
  }
  // A load that returned early, for blank SSH fields or a connect error already shown, also counts
  // as loaded here.
  LastDatabaseText = cbbDatabase->currentText();
  LastDatabaseListKey = DatabaseListKey();
  DatabaseListLoaded = true;
}

void TPostgresLogonForm::LoadDatabaseList() {
  if (!ValidateInput())
    return;
  // The option and connection take the dialog's current settings before the list is read, as
  // DoConnect does in the base class.
  ControlsToOption(*DBLogonOption);
  DBLogonOption->ApplyTo(*Connection, *SSHConnection);
  // Every PostgreSQL cluster has this database; an empty name would mean the
  // database named after the user, which most servers lack.
  Connection->SetDatabase(QStringLiteral("postgres"));
  try {
    // A connect failure is shown in a message box and not rethrown, leaving the drop-down with its
    // old items.
    Connect();
  } catch (...) {
    TMessages::ShowError(TApp::CurrentExceptionMessage());
    return;
  }
  QStringList databases;
  try {
    TPostgresDBDictionary dictionary;
    dictionary.SetConnection(Connection);
    databases = dictionary.GetDatabases();
  } catch (...) {
    // Closed before rethrowing, so a failed read does not leave the listing connection open.
    Connection->Disconnect();
    throw;
  }
  Connection->Disconnect();
  // An empty result leaves the existing items and text as they were.
  if (databases.isEmpty())
    return;
  const QString text = cbbDatabase->currentText();
  const QSignalBlocker blocker(cbbDatabase);
  cbbDatabase->clear();
  cbbDatabase->addItems(databases);
  // The typed name is kept only on an exact, case-sensitive match, else the first database is
  // chosen: with text "sales" and the list "postgres", "sales", index 1 is selected; with "Sales",
  // index 0.
  const int index = cbbDatabase->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  cbbDatabase->setCurrentIndex(index >= 0 ? index : 0);
}
