#pragma once
// Asks the program's web service for the latest version: automatically at
// start-up, about once a day and not after the user opted out, and on demand.
// A check that fails (no answer within 5 seconds, no connection, a status
// other than 200, an answer longer than any version, a body that is no
// version) reports no update and changes nothing but the stored date of the
// last check.

#include <QDate>
#include <QDateTime>
#include <QString>

class TUpdateChecker {
public:
  // The one checker of the run, made on first use.
  static TUpdateChecker &Instance();

  bool HasUpdate = false;
  bool NotNotifyUpdate = false;
  bool NotifySettingMissing = false;
  QString CurrentVersion;
  QString LatestVersion;

  // DoCheck when ShouldCheck says so; true when it did.
  bool Check();
  // The check itself, whatever the day.
  void DoCheck();
  bool ShouldCheck();
  // Whether more than one day lies between now and midnight of the stored
  // date of the last check, either way: a date a day ahead (a clock set back)
  // is not due, one further ahead is. An empty date is never due; one that is
  // no date always is, so that the check repairs it.
  bool IsCheckDue() const { return IsCheckDue(QDateTime::currentDateTime()); }
  bool IsCheckDue(const QDateTime &now) const;
  void ReadNotNotifyUpdate();

  // True when latest is a version ("2.7", "2.6.1") newer than current,
  // compared number by number; a missing number counts as 0.
  static bool IsNewerVersion(const QString &latest, const QString &current);

private:
  void FetchLatestVersion();
  void SaveCheckDate();
};

// The settings the checker keeps in section "App" of conf.ini.
inline constexpr char NotNotifyUpdateKey[] = "NotNotifyUpdate";
inline constexpr char CheckUpdateDateKey[] = "CheckUpdateDate";
