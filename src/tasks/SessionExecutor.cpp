/*
 * Carries out the run step every task executor shares: RunConverter binds a TConvertOutputer to
 * the converter's counters, runs the converter, turns an exception from the run into an output
 * line, an error log line and a false result, and on either outcome then offers the exception
 * report through the registered hook.
 */
#include "tasks/SessionExecutor.h"

#include "app/App.h"
#include "app/Log.h"
#include "conversion/loop/ConvertOutputer.h"
#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/IterativeConverter.h"
#include "platform/core/Exception.h"

namespace {

// Any exception from the hook is caught and only logged, so a failing report never changes the
// result RunConverter returns.
void CheckAndReport(const QString &reportText) noexcept {
  try {
    if (TSessionExecutor::Hooks().CheckAndReport)
      TSessionExecutor::Hooks().CheckAndReport(reportText);
  } catch (...) {
    TLog::Global().Error(TApp::CurrentExceptionMessage());
  }
}

} // namespace

TSessionExecutor::THooks &TSessionExecutor::Hooks() {
  static THooks hooks;
  return hooks;
}

bool TSessionExecutor::RunConverter(TIterativeConverter &converter, const QString &executorName,
                                    const QString &reportText) {
  auto *outputer = dynamic_cast<TConvertOutputer *>(FOutputer);
  if (!outputer)
    throw EQuenbyError(executorName + QStringLiteral(" needs an outputer of a conversion."));
  outputer->SetStatus(&converter.Status());
  outputer->Prepare();
  bool result = true;
  try {
    converter.Run();
  } catch (...) {
    const QString message = TApp::CurrentExceptionMessage();
    // A run that had started says how far it came: its summary counts the
    // records done before the failure.
    outputer->OutputRunFailure(message, converter.Begun());
    TLog::Global().Error(QStringLiteral("In ") + executorName + QStringLiteral(".Execute, ") +
                         message);
    result = false;
  }
  CheckAndReport(reportText);
  return result;
}
