#include "tasks/CmdLineProcessor.h"

#include "app/FileLogAppender.h"
#include "app/Log.h"
#include "platform/core/Text.h"

TCmdLineProcessor::TCmdLineProcessor(QStringList arguments) : Arguments(std::move(arguments)) {}

// The appender's destructor detaches it from the "cmdline" logger, which
// outlives the processor.
TCmdLineProcessor::~TCmdLineProcessor() = default;

TExitStatus TCmdLineProcessor::Process() {
  try {
    if (!ParseParams())
      return ExitFailed;
    return DoProcess();
  } catch (...) {
    Logger().Error(TApp::CurrentExceptionMessage());
    return ExitFailed;
  }
}

bool TCmdLineProcessor::ParseParams() {
  if (Arguments.isEmpty())
    return false;
  FParams = Arguments;
  FLogFile = ParamValue(QStringLiteral("logfile"));
  Appender = std::make_unique<TFileLogAppender>(FLogFile);
  Appender->WithInfoLevel();
  FLogger = &TLog::GetLogger(QStringLiteral("cmdline"));
  FLogger->AddAppender(Appender.get());
  return true;
}

TExitStatus TCmdLineProcessor::DoProcess() {
  return ExitFailed;
}

TLogger &TCmdLineProcessor::Logger() const {
  return FLogger ? *FLogger : TLog::GetLogger(QStringLiteral("cmdline"));
}

QString TCmdLineProcessor::ParamValue(const QString &name) const {
  for (const QString &argument : FParams) {
    if (ParamName(argument).compare(name, Qt::CaseInsensitive) == 0)
      return TrimControls(ParamText(argument));
  }
  return QString();
}

QString TCmdLineProcessor::ParamName(const QString &argument) {
  const qsizetype at = argument.indexOf(QLatin1Char('='));
  return at < 0 ? QString() : argument.left(at);
}

QString TCmdLineProcessor::ParamText(const QString &argument) {
  const qsizetype at = argument.indexOf(QLatin1Char('='));
  return at < 0 ? QString() : argument.mid(at + 1);
}
