/*
 * Implements the shared part of the database logon options. This covers the Unicode and SSH keys
 * of an INI section on top of the base keys, copying settings into the tunnel and the connection,
 * and the recent-connection list. SaveToRecent writes the whole option to a new timestamped INI
 * file in the configuration folder, under the short type name as its section. It then adds that
 * file, with the time and the description, to the list. LoadRecent finds an entry's file by its
 * description and loads that same section.
 */
#include "db/DBLogonOption.h"

#include "app/Settings.h"
#include "app/TimeFormats.h"
#include "db/DBUtils.h"
#include "db/NameValueList.h"
#include "platform/ini/IniFile.h"

#include <QFileInfo>

TDBLogonOption::~TDBLogonOption() = default;

void TDBLogonOption::ReadIni(const TIniFile &ini, const QString &section) {
  TLogonOption::ReadIni(ini, section);
  // The INI holds a boolean, but the field keeps the text "True" or "False"; WriteIni turns it
  // back with TextToBool.
  UseUnicode = ini.ReadBool(section, QStringLiteral("UseUnicode"), false) ? QStringLiteral("True")
                                                                          : QStringLiteral("False");
  UseSSH = ini.ReadBool(section, QStringLiteral("UseSSH"), false);
  // Without "UseSSH" the section's SSH keys are not read, so the SSH settings
  // of an earlier load stay for the dialog to show.
  if (UseSSH)
    SSHOption.ReadIni(ini, section);
}

void TDBLogonOption::WriteIni(TIniFile &ini, const QString &section) {
  TLogonOption::WriteIni(ini, section);
  // When the text does not read as a boolean, including empty, false is written.
  ini.WriteBool(section, QStringLiteral("UseUnicode"),
                TNameValueList::TextToBool(UseUnicode, false));
  ini.WriteBool(section, QStringLiteral("UseSSH"), UseSSH);
  ini.WriteString(section, QStringLiteral("DBType"), GetDBType());
  if (UseSSH)
    SSHOption.WriteIni(ini, section);
}

void TDBLogonOption::ApplyTo(TDBConnection &connection, ISSHTunnelSettings &tunnel) {
  // The tunnel gets its settings first, then the connection.
  SSHOption.ApplyTo(tunnel);
  ApplyToConnection(connection);
}

void TDBLogonOption::AfterConnect(TDBConnection & /*connection*/) {}

QString TDBLogonOption::GetConnectionText(const TDBConnection &connection) const {
  return GetConnectionDisplayName(connection);
}

QString TDBLogonOption::GetDescription() const {
  // For example: "DBType: PostgreSQL, UseSSH: 0, UseUnicode: True".
  return QStringLiteral("DBType: %1, UseSSH: %2, UseUnicode: %3")
      .arg(GetDBType(), UseSSH ? QStringLiteral("-1") : QStringLiteral("0"), UseUnicode);
}

QString TDBLogonOption::ShortDBType() const {
  return GetDBTypeShortName(GetDBType());
}

void TDBLogonOption::OpenRecentList(const QString &role) {
  // For example, the role "Source" with the short name "Postgres" gives "source_postgres".
  QString name = ShortDBType().toLower();
  if (!role.isEmpty())
    name = role.toLower() + QLatin1Char('_') + name;
  RecentList = std::make_unique<TStoreInfoMRUList>(name, RecentCapacity);
}

void TDBLogonOption::FillRecentCombo(QStringList &items) const {
  items.clear();
  // With no list opened, the items are left empty.
  if (!RecentList)
    return;
  TStoreInfoDesc entry;
  for (int i = 0; i < RecentList->Count(); ++i) {
    RecentList->Get(i, entry);
    items.append(entry.Description);
  }
}

void TDBLogonOption::LoadRecent(const QString &description) {
  // With no list, or no entry for the description, the file name is empty, and LoadFromIni runs
  // with it.
  const QString fileName = RecentList ? RecentList->FindFileByDescription(description) : QString();
  LoadFromIni(fileName, ShortDBType());
}

QString TDBLogonOption::NewRecentFileName(const QDateTime &now) const {
  const QString base = GetAppConfigFolder() + ShortDBType() + QLatin1Char('_') + FileTimestamp(now);
  // A name is taken when a file of that name exists, or when any recent entry already points at it
  // even though its file is gone.
  const auto taken = [this](const QString &name) {
    if (QFileInfo::exists(name))
      return true;
    TStoreInfoDesc entry;
    for (int i = 0; RecentList && i < RecentList->Count(); ++i) {
      RecentList->Get(i, entry);
      if (entry.FileName == name)
        return true;
    }
    return false;
  };
  // Two logons within one second must not share a file: the second would
  // overwrite the first's settings, or lose its own when the first is dropped.
  QString name = base + QStringLiteral(".ini");
  // For example, "<base>.ini" is tried first, then "<base>_2.ini", then "<base>_3.ini", until a
  // name is free.
  for (int counter = 2; taken(name); ++counter)
    name = base + QLatin1Char('_') + QString::number(counter) + QStringLiteral(".ini");
  return name;
}

void TDBLogonOption::SaveToRecent(const QString &description) {
  // A save before any list is opened opens the list without a role.
  if (!RecentList)
    OpenRecentList(QString());
  // One time value names the file and also fills the entry's displayed time, so the two always
  // agree.
  const QDateTime now = QDateTime::currentDateTime();
  const QString fileName = NewRecentFileName(now);
  SaveToIni(fileName, ShortDBType());
  RecentEntry.Time = DisplayTimestamp(now);
  RecentEntry.FileName = fileName;
  RecentEntry.Description = description;
  RecentList->Add(RecentEntry);
}
