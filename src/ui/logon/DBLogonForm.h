#pragma once
// The database-independent part of the logon dialog: the borrowed
// connection, tunnel and logon option, the recent-connection combo
// ("cbbRecentDatabases"), the connect and help buttons, the status label and
// the connect flow. A subclass per database type adds its controls and maps
// them to its logon option.

#include "db/LogonFormIntf.h"

#include <QColor>
#include <QDialog>

class QLabel;
class QPushButton;
class TDropDownComboBox;

class TDBLogonForm : public QDialog, public IDBLogonForm {
  Q_OBJECT
public:
  explicit TDBLogonForm(QWidget *parent = nullptr);

  void SetSSHConnection(ISSHTunnel *tunnel) override { SSHConnection = tunnel; }
  void SetDBLogonOption(TDBLogonOption *option) override { DBLogonOption = option; }
  void SetConnection(TDBConnection *connection) override;
  void SetFormUseMode(TFormUseMode mode) override;
  void ShowModal() override { exec(); }
  bool IsShowing() const override { return isVisible(); }
  void BringToFront() override;

  TFormUseMode FormUseMode() const { return FFormUseMode; }

protected:
  virtual void InitControls() = 0;
  // Opens the tunnel when the option asks for it, then the connection.
  virtual void Connect();
  virtual bool ValidateInput() = 0;
  virtual void OptionToControls(TDBLogonOption &option) = 0;
  virtual void ControlsToOption(TDBLogonOption &option) = 0;
  // The help page of the connection's provider on the web host.
  virtual QString HelpPage() const;

  // Fills the recent-connection combo and shows its newest entry.
  void InitRecentCombo();
  void SetStatus(const QString &text, const QColor &color = QColor());

  TDBConnection *Connection = nullptr;
  ISSHTunnel *SSHConnection = nullptr;
  TDBLogonOption *DBLogonOption = nullptr;
  QLabel *lblConnect = nullptr;
  QPushButton *btnConnect = nullptr;
  QPushButton *btnHelp = nullptr;
  TDropDownComboBox *RecentCombo = nullptr;

private:
  void ConnectClick();
  void DoConnect();
  void HelpClick();
  void LoadRecent(const QString &description);

  TFormUseMode FFormUseMode = fumSingleLogon;
  bool ButtonsBound = false;
  bool RecentComboBound = false;
};
