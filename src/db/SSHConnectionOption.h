#pragma once
// The SSH settings inside a logon option: the SSH server, its user and
// password, kept as keys of the logon INI section with the password stored
// enciphered.

#include <QString>

class ISSHTunnelSettings;
class TIniFile;

class TSSHConnectionOption {
public:
  QString SSHHost;
  int SSHPort = 0;
  QString SSHUserName;
  bool SSHSavePassword = false;
  QString SSHPassword; // plain text in memory
  bool SSHPasswordEncrypted = false;

  // The file name is made absolute against the current folder first. Raises
  // EQuenbyError when a stored password cannot be deciphered.
  void LoadFromIni(const QString &fileName, const QString &section);
  // Writes the file readable by its owner only, as it may hold a password.
  void SaveToIni(const QString &fileName, const QString &section) const;
  // The same on an INI object the caller holds, so that a logon option can
  // write its whole section through one object.
  void ReadIni(const TIniFile &ini, const QString &section);
  void WriteIni(TIniFile &ini, const QString &section) const;

  void ApplyTo(ISSHTunnelSettings &tunnel) const;
};
