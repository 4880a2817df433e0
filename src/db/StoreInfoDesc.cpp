/*
 * Converts one recent-connection line to and from its three pipe-separated fields.
 */
#include "db/StoreInfoDesc.h"

#include "app/CommonUtils.h"

#include <QStringList>

bool TStoreInfoDesc::FromText(const QString &line) {
  // Cleared first, so any failed parse leaves all three fields empty.
  Time.clear();
  FileName.clear();
  Description.clear();
  if (line.isEmpty())
    return false;
  const QStringList pieces = SplitText(line, QLatin1Char('|'));
  if (pieces.size() < 3)
    return false;
  Time = pieces[0];
  FileName = pieces[1];
  // Pieces after the second are joined back: "t|f|a|b" gives the description "a|b".
  Description = pieces.mid(2).join(QLatin1Char('|'));
  return true;
}

QString TStoreInfoDesc::ToText() const {
  return Time + QLatin1Char('|') + FileName + QLatin1Char('|') + Description;
}
