#pragma once
// Where the per-user files live, and the "App" settings of conf.ini that the
// dialogs share. Every call opens conf.ini anew, so a value written by one
// part is what the next reader sees.

#include <QString>

// The configuration folder, $XDG_CONFIG_HOME/PGQuenby/ (~/.config/PGQuenby/),
// with a trailing separator. It is the same in every run mode and whatever
// the executable is called. Not created here.
QString GetAppConfigFolder();
// Creates the configuration folder, owner-only (0700), when it is missing, and
// returns it. Call before writing any file into it.
QString ForceAppConfigFolder();

// GetAppConfigFolder() + "conf.ini".
QString AppSettingsFileName();
// GetAppConfigFolder() + "config.ini".
QString ConfigIniFileName();

// The value of the key in section "App" of conf.ini; empty when missing.
QString ReadAppSetting(const QString &key);
// Writes the key in section "App" of conf.ini, creating folder and file.
void WriteAppSetting(const QString &key, const QString &value);
