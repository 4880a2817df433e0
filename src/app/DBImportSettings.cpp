/*
 * Copies the DefaultFieldType key of config.ini's DBImport section into the static setting.
 */
#include "app/DBImportSettings.h"

#include "app/Settings.h"
#include "platform/ini/IniFile.h"

#include <QFile>

void TDBImportSettings::Load() {
  const QString fileName = ConfigIniFileName();
  if (!QFile::exists(fileName))
    return;
  DefaultFieldType =
      TIniFile(fileName).ReadString(QStringLiteral("DBImport"), QStringLiteral("DefaultFieldType"));
}
