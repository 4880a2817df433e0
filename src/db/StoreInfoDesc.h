#pragma once
// One line of a recent-connection list: when the logon happened, the
// logon-option file that holds its settings, and the connection's display text.

#include <QString>

class TStoreInfoDesc {
public:
  QString Time;        // local time, "yyyy-mm-dd hh:nn:ss"
  QString FileName;    // full path of the logon-option INI file
  QString Description; // the connection's display text

  // Reads "Time|FileName|Description". A line with fewer than three pieces
  // leaves the fields empty and returns false, so that one damaged line does
  // not make the whole list unreadable. A "|" inside the description is kept.
  bool FromText(const QString &line);
  QString ToText() const;
};
