/*
 * Reads and writes the one Export key of config.ini. Load skips a missing file so the default
 * stays, while Save creates the folder first.
 */
#include "app/QuenbySettings.h"

#include "app/Settings.h"
#include "platform/ini/IniFile.h"

#include <QFile>

namespace {
const QString ExportSection = QStringLiteral("Export");
const QString UseLobValueAsNameKey = QStringLiteral("UseLobValueAsName");
} // namespace

void TQuenbySettings::Load() {
  const QString fileName = ConfigIniFileName();
  if (!QFile::exists(fileName))
    return;
  UseLobValueAsName = TIniFile(fileName).ReadBool(ExportSection, UseLobValueAsNameKey, false);
}

void TQuenbySettings::Save() {
  ForceAppConfigFolder();
  TIniFile(ConfigIniFileName()).WriteBool(ExportSection, UseLobValueAsNameKey, UseLobValueAsName);
}
