#include "tasks/SessionExecutor.h"

#include "app/App.h"
#include "app/Log.h"
#include "conversion/loop/ConvertOutputer.h"
#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/IterativeConverter.h"
#include "platform/core/Exception.h"

namespace {

// The run has ended already: whatever goes wrong while it is reported must
// not escape and hide the outcome.
void OutputQuietly(TOutputer &outputer, const QString &text) noexcept {
  try {
    outputer.Output(text);
  } catch (...) {
    TLog::Global().Error(TApp::CurrentExceptionMessage());
  }
}

void FinishQuietly(TConvertStatus &status) noexcept {
  try {
    status.MarkFinish();
  } catch (...) {
    TLog::Global().Error(TApp::CurrentExceptionMessage());
  }
}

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
    OutputQuietly(*outputer, message);
    TLog::Global().Error(QStringLiteral("In ") + executorName + QStringLiteral(".Execute, ") +
                         message);
    // A run that had started says how far it came: its summary counts the
    // records done before the failure.
    if (converter.Begun())
      FinishQuietly(converter.Status());
    result = false;
  }
  CheckAndReport(reportText);
  return result;
}
