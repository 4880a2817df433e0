#pragma once
// The PostgreSQL logon dialog: server, port, user, password, database (with
// the server's database list on demand), Unicode, and the SSH tunnel page.

#include "ui/logon/DBLogonForm.h"

class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QWidget;
class TPostgresDBLogonOption;

class TPostgresLogonForm : public TDBLogonForm {
  Q_OBJECT
public:
  explicit TPostgresLogonForm(QWidget *parent = nullptr);

  // The database list of the server, loaded when the settings differ from
  // those of the last load (also what opening the drop-down does).
  void cbbDatabaseDropDown();

protected:
  void InitControls() override;
  bool ValidateInput() override;
  void OptionToControls(TDBLogonOption &option) override;
  void ControlsToOption(TDBLogonOption &option) override;

private:
  // "Recent Databases" and its box.
  QHBoxLayout *CreateRecentRow();
  // Server, port, user, password, database and Unicode.
  void CreatePostgresPage();
  // The tunnel's switch, host, port, user and password.
  void CreateSSHPage();
  // "Connect", "Help" and the connection's status.
  QHBoxLayout *CreateConnectRow();
  void chkUseSSHChange();
  void LoadDatabaseList();
  // Everything the database list depends on, to tell whether it must reload.
  QString DatabaseListKey() const;
  static TPostgresDBLogonOption &PostgresOption(TDBLogonOption &option);

  QTabWidget *pgc1;
  QWidget *tsPostgres;
  QWidget *tsSSH;
  QLineEdit *edServer;
  QLineEdit *edtPort;
  QLineEdit *edUsername;
  QLineEdit *edPassword;
  QCheckBox *chkSavePassword;
  TDropDownComboBox *cbbDatabase;
  QCheckBox *chkUseUnicode;
  QCheckBox *chkUseSSH;
  QLineEdit *edSSHHost;
  QSpinBox *seSSHPort;
  QLineEdit *edSSHUserName;
  QLineEdit *edSSHPassword;
  QCheckBox *chkSSHSavePassword;

  QString LastDatabaseText;
  bool DatabaseListLoaded = false;
  QString LastDatabaseListKey;
};
