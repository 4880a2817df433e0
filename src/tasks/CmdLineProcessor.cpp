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
  return CheckParamNames();
}

namespace {

// A language switch and its value, the one kind of argument without a name;
// a switch in the last place has no value and is no switch.
bool IsLanguageSwitch(const QStringList &arguments, qsizetype at) {
  static const QStringList switches = {QStringLiteral("-l"), QStringLiteral("--lang"),
                                       QStringLiteral("--LANG")};
  return at + 1 < arguments.size() && switches.contains(arguments.at(at));
}

} // namespace

// A misspelt name would otherwise be ignored: "user=dba" would log on as
// someone else and "taks=job.elt" would succeed doing nothing.
bool TCmdLineProcessor::CheckParamNames() {
  const QStringList accepted = AcceptedParams();
  for (qsizetype i = 0; i < FParams.size(); ++i) {
    if (IsLanguageSwitch(FParams, i)) {
      ++i;
      continue;
    }
    const QString name = ParamName(FParams.at(i));
    if (!name.isEmpty() && accepted.contains(name, Qt::CaseInsensitive))
      continue;
    const QString shown = name.isEmpty() ? FParams.at(i) : name;
    Logger().Error(QStringLiteral("Unknown argument \"%1\". The arguments are name=value with "
                                  "these names: %2.")
                       .arg(shown, accepted.join(QStringLiteral(", "))));
    return false;
  }
  return true;
}

QStringList TCmdLineProcessor::AcceptedParams() const {
  return {QStringLiteral("logfile")};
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
