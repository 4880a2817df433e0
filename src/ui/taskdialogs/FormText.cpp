/*
 * Flattens text typed into a multi-line control so it is stored as one line.
 */
#include "ui/taskdialogs/FormText.h"

#include <QRegularExpression>

QString OneLine(const QString &text) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  QString result = text;
  return result.replace(lineBreak, QStringLiteral(" "));
}
