/*
 * Moves the password settings between an INI section and memory, encrypting the password when
 * writing and decrypting it when reading.
 */
#include "db/LogonOption.h"

#include "app/PasswordProtection.h"
#include "platform/ini/IniFile.h"

#include <QFileInfo>

void TLogonOption::LoadFromIni(const QString &fileName, const QString &section) {
  // An empty name stays empty instead of being resolved against the current folder.
  ReadIni(TIniFile(fileName.isEmpty() ? fileName : QFileInfo(fileName).absoluteFilePath()),
          section);
}

void TLogonOption::SaveToIni(const QString &fileName, const QString &section) {
  TIniFile ini(fileName, TIniFileMode::Private);
  ini.Update([&] { WriteIni(ini, section); });
}

void TLogonOption::ReadIni(const TIniFile &ini, const QString &section) {
  SavePassword = ini.ReadBool(section, QStringLiteral("SavePassword"), false);
  // Without SavePassword any stored password is ignored and cleared from memory.
  if (!SavePassword) {
    PasswordEncrypted = false;
    Password.clear();
    return;
  }
  PasswordEncrypted = ini.ReadBool(section, QStringLiteral("PasswordEncrypted"), false);
  const QString stored = ini.ReadString(section, QStringLiteral("Password"));
  // An empty stored value stays empty instead of going through decryption.
  Password = PasswordEncrypted && !stored.isEmpty() ? DecryptPassword(stored) : stored;
}

void TLogonOption::WriteIni(TIniFile &ini, const QString &section) {
  ini.SetPrivate(true);
  ini.WriteBool(section, QStringLiteral("SavePassword"), SavePassword);
  // The flag follows SavePassword because a saved password is always written encrypted.
  ini.WriteBool(section, QStringLiteral("PasswordEncrypted"), SavePassword);
  const bool stored = SavePassword && !Password.isEmpty();
  ini.WriteString(section, QStringLiteral("Password"),
                  stored ? EncryptPassword(Password) : QString());
}
