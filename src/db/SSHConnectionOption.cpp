/*
 * Moves a logon option's SSH settings between INI keys, memory and a tunnel. Reading deciphers the
 * stored password only when the section marks it as enciphered. Writing always marks it enciphered
 * and stores it only when saving is asked for and the password is not empty.
 */
#include "db/SSHConnectionOption.h"

#include "app/PasswordProtection.h"
#include "db/SSHTunnelSettings.h"
#include "platform/ini/IniFile.h"

#include <QFileInfo>

void TSSHConnectionOption::LoadFromIni(const QString &fileName, const QString &section) {
  // An empty name is passed on unchanged rather than made absolute.
  ReadIni(TIniFile(fileName.isEmpty() ? fileName : QFileInfo(fileName).absoluteFilePath()),
          section);
}

void TSSHConnectionOption::SaveToIni(const QString &fileName, const QString &section) const {
  TIniFile ini(fileName, TIniFileMode::Private);
  ini.Update([&] { WriteIni(ini, section); });
}

void TSSHConnectionOption::ReadIni(const TIniFile &ini, const QString &section) {
  SSHHost = ini.ReadString(section, QStringLiteral("SSHHost"));
  // A section without the key gets the standard SSH port, 22.
  SSHPort = ini.ReadInteger(section, QStringLiteral("SSHPort"), 22);
  SSHUserName = ini.ReadString(section, QStringLiteral("SSHUserName"));
  SSHSavePassword = ini.ReadBool(section, QStringLiteral("SSHSavePassword"), false);
  SSHPasswordEncrypted = ini.ReadBool(section, QStringLiteral("SSHPasswordEncrypted"), false);
  // Taken whatever "SSHSavePassword" says, so that a password written by hand
  // with "SSHPasswordEncrypted" "0" is used as it stands.
  const QString stored = ini.ReadString(section, QStringLiteral("SSHPassword"));
  SSHPassword = SSHPasswordEncrypted && !stored.isEmpty() ? DecryptPassword(stored) : stored;
}

void TSSHConnectionOption::WriteIni(TIniFile &ini, const QString &section) const {
  ini.SetPrivate(true);
  ini.WriteString(section, QStringLiteral("SSHHost"), SSHHost);
  ini.WriteInteger(section, QStringLiteral("SSHPort"), SSHPort);
  ini.WriteString(section, QStringLiteral("SSHUserName"), SSHUserName);
  ini.WriteBool(section, QStringLiteral("SSHSavePassword"), SSHSavePassword);
  // Always written as true: any password this writes is enciphered, and an unsaved one is written
  // empty.
  ini.WriteBool(section, QStringLiteral("SSHPasswordEncrypted"), true);
  const bool stored = SSHSavePassword && !SSHPassword.isEmpty();
  ini.WriteString(section, QStringLiteral("SSHPassword"),
                  stored ? EncryptPassword(SSHPassword) : QString());
}

void TSSHConnectionOption::ApplyTo(ISSHTunnelSettings &tunnel) const {
  tunnel.SetHost(SSHHost);
  tunnel.SetPort(SSHPort);
  tunnel.SetUserName(SSHUserName);
  // Only the SSH server settings are set here; the destination port is set on the tunnel
  // separately.
  tunnel.SetPassword(SSHPassword);
}
