/*
 * Writes each record error and, at the end, the run's summary to the log file through Output;
 * start and progress write nothing.
 */
#include "conversion/loop/LogConvertOutputer.h"

#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/TimeFormats.h"

QString TLogConvertOutputer::Summary(const TConvertStatus &status) {
  QString text = QString::number(status.Done) + QStringLiteral(" records") +
                 QStringLiteral("    Elapsed: ") + FormatDuration(status.Elapsed(), true);
  // The failure clause is left out entirely when no record failed.
  if (status.Failed > 0)
    text += QStringLiteral(".  ") + QString::number(status.Failed) +
            QStringLiteral(" rows can not convert.");
  return text;
}

void TLogConvertOutputer::DoError() {
  Output(Status()->ErrorText);
}

void TLogConvertOutputer::DoFinish() {
  Output(Summary(*Status()));
}
