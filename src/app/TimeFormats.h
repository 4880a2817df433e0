#pragma once
// Time stamps in the fixed forms that file names and stored lists rely on;
// they never follow the user's locale.

#include <QDateTime>
#include <QString>

// "yyyy_MM_dd_HH_mm_ss" (24-hour), for file names.
QString FileTimestamp(const QDateTime &dateTime);
// "yyyy-MM-dd HH:mm:ss" (24-hour), for stored and shown entries.
QString DisplayTimestamp(const QDateTime &dateTime);
