/*
 * Asks the web service for the latest version string and compares it with the built-in one. Check
 * runs DoCheck only when ShouldCheck allows it, which reads the opt-out setting and then the date
 * of the last check. DoCheck fetches, compares and stores today's date. A failed fetch sets
 * LatestVersion to the current version, and a body that is no version compares as nothing, so
 * either way HasUpdate comes out false.
 */
#include "ui/dialogs/UpdateChecker.h"

#include "app/AppEnvironment.h"
#include "app/HttpClient.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "app/WebHost.h"
#include "db/NameValueList.h"
#include "platform/core/Exception.h"
#include "ui/dialogs/ProgramVersion.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <cstdlib>

namespace {

const int CheckTimeoutMs = 5000;
// A version text is a few bytes; anything much longer is no answer to the check.
const qint64 MaxAnswerBytes = 256;
const QString DateFormat = QStringLiteral("yyyyMMdd");

// "2.6.1" as its numbers; empty when the text is not such a version.
QList<qint64> VersionNumbers(const QString &text) {
  // Each part is one to nine digits, which keeps every number within qint64. "2.6" and "10" match;
  // "2.6-beta", "2..6" and "" do not.
  static const QRegularExpression version(QStringLiteral("\\A\\d{1,9}(\\.\\d{1,9})*\\z"));
  QList<qint64> numbers;
  if (!version.match(text).hasMatch())
    return numbers;
  for (const QString &part : text.split(QLatin1Char('.')))
    numbers << part.toLongLong();
  return numbers;
}

// Leading and trailing blanks and control characters, line breaks included.
QString TrimControls(const QString &text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  // Anything at or below the space code counts as blank, which covers CR, LF and tabs around the
  // answer.
  while (from < to && text.at(from) <= QLatin1Char(' '))
    ++from;
  while (to > from && text.at(to - 1) <= QLatin1Char(' '))
    --to;
  return text.mid(from, to - from);
}

} // namespace

TUpdateChecker &TUpdateChecker::Instance() {
  static TUpdateChecker checker;
  return checker;
}

bool TUpdateChecker::Check() {
  if (!ShouldCheck())
    return false;
  DoCheck();
  return true;
}

bool TUpdateChecker::ShouldCheck() {
  ReadNotNotifyUpdate();
  // A first run, with the key not yet stored, always checks, even without a stored date.
  if (NotifySettingMissing)
    return true;
  if (NotNotifyUpdate)
    return false;
  return IsCheckDue();
}

void TUpdateChecker::ReadNotNotifyUpdate() {
  const QString value = ReadAppSetting(QLatin1String(NotNotifyUpdateKey));
  // A missing key is written as "False" at once, so the next start goes by the date.
  NotifySettingMissing = value.isEmpty();
  if (NotifySettingMissing) {
    WriteAppSetting(QLatin1String(NotNotifyUpdateKey), QStringLiteral("False"));
    NotNotifyUpdate = false;
    return;
  }
  NotNotifyUpdate = TNameValueList::TextToBool(value, false);
}

bool TUpdateChecker::IsCheckDue(const QDateTime &now) const {
  const QString stored = ReadAppSetting(QLatin1String(CheckUpdateDateKey));
  if (stored.isEmpty())
    return false;
  const QDate last = QDate::fromString(stored, DateFormat);
  if (!last.isValid())
    return true;
  // Counted on the wall clock, as the date was stored: a day is a day also
  // across a change of summer time.
  const qint64 dayMs = 24 * 60 * 60 * 1000;
  // Measures the time from midnight of the stored date to now. Stored yesterday and now 10:00
  // gives one day plus ten hours, so the check is due; stored today gives less than a day, so it
  // is not. Stored tomorrow gives minus fourteen hours, within a day, so not due; two days ahead
  // gives minus 38 hours, so due.
  const qint64 sinceMidnight = last.daysTo(now.date()) * dayMs + now.time().msecsSinceStartOfDay();
  return std::abs(sinceMidnight) > dayMs;
}

void TUpdateChecker::DoCheck() {
  CurrentVersion = QLatin1String(ProgramVersion);
  FetchLatestVersion();
  HasUpdate = IsNewerVersion(LatestVersion, CurrentVersion);
  SaveCheckDate();
}

void TUpdateChecker::FetchLatestVersion() {
  QUrl url = WebHostUrl(QStringLiteral("/versioncheck.php"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("product"), QStringLiteral("PGQuenby"));
  query.addQueryItem(QStringLiteral("os"), GetOSName());
  query.addQueryItem(QStringLiteral("version"), QLatin1String(ProgramFullVersion));
  url.setQuery(query);
  try {
    THttpClient client(CheckTimeoutMs, MaxAnswerBytes);
    client.SetUserAgent(QByteArrayLiteral("Mozilla/5.0 (compatible; fpweb)"));
    // Trimmed so that a trailing line break does not stop the answer from parsing as a version.
    LatestVersion = TrimControls(QString::fromUtf8(client.Get(url)));
  } catch (const EQuenbyError &error) {
    TLog::Global().Debug(QStringLiteral("Update check: ") + error.Message());
    LatestVersion = CurrentVersion;
  }
}

void TUpdateChecker::SaveCheckDate() {
  WriteAppSetting(QLatin1String(CheckUpdateDateKey), QDate::currentDate().toString(DateFormat));
}

bool TUpdateChecker::IsNewerVersion(const QString &latest, const QString &current) {
  QList<qint64> a = VersionNumbers(latest);
  QList<qint64> b = VersionNumbers(current);
  if (a.isEmpty() || b.isEmpty())
    return false;
  // Pads the shorter list with zeros. "2.7" against "2.6.1" compares [2,7,0] with [2,6,1] element
  // by element, giving true; "2.6" against "2.6.0" is equal, giving false.
  while (a.size() < b.size())
    a << 0;
  while (b.size() < a.size())
    b << 0;
  return a > b;
}
