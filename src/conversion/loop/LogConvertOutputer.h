#pragma once
// The outputer of a command-line run: each record error and the summary of
// the run go to the run's log file.

#include "conversion/loop/ConvertOutputer.h"

class TLogConvertOutputer : public TConvertOutputer {
public:
  // "<Done> records    Elapsed: hh:mm:ss.zzz", then ".  <Failed> rows can not
  // convert." when records failed.
  static QString Summary(const TConvertStatus &status);

protected:
  // The status's ErrorText: the context line, CR LF, the message.
  void DoError() override;
  void DoStart() override {}
  void DoFinish() override;
  void DoProgress() override {}
};
