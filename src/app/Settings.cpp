#include "app/Settings.h"

#include "platform/core/Exception.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString AppSection = QStringLiteral("App");

// The folder carries the product's name, not the running executable's, so a
// renamed binary or a test program still finds the same files.
QString ConfigFolderPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/PGQuenby");
}

} // namespace

QString GetAppConfigFolder() {
  return QDir::toNativeSeparators(ConfigFolderPath()) + QDir::separator();
}

QString ForceAppConfigFolder() {
  const QString folder = ConfigFolderPath();
  if (!QFileInfo(folder).isDir()) {
    // Missing parents too are created owner-only, as the XDG rules ask.
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path); path = QFileInfo(path).absolutePath())
      missing.prepend(path);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString &path : missing)
      QDir().mkdir(path, ownerOnly);
    if (!QFileInfo(folder).isDir())
      throw EQuenbyError(QStringLiteral("Cannot create the configuration folder \"%1\".")
                             .arg(QDir::toNativeSeparators(folder)));
  }
  return GetAppConfigFolder();
}

QString AppSettingsFileName() {
  return GetAppConfigFolder() + QStringLiteral("conf.ini");
}

QString ConfigIniFileName() {
  return GetAppConfigFolder() + QStringLiteral("config.ini");
}

QString ReadAppSetting(const QString &key) {
  return TIniFile(AppSettingsFileName()).ReadString(AppSection, key);
}

void WriteAppSetting(const QString &key, const QString &value) {
  ForceAppConfigFolder();
  TIniFile(AppSettingsFileName()).WriteString(AppSection, key, value);
}
