/*
 * Maps a task file to its kind by extension and builds the matching session, executor and outputer
 * for the command-line run. Each create call derives the extension again, so the three always
 * agree. An unknown extension throws, which the callers avoid by asking CanHandle first.
 */
#include "tasks/QuenbySessionObjectFactory.h"

#include "conversion/loop/LogConvertOutputer.h"
#include "conversion/sessions/LobExportSession.h"
#include "conversion/sessions/LobImportSession.h"
#include "platform/core/Exception.h"
#include "tasks/LobExportSessionExecutor.h"
#include "tasks/LobImportSessionExecutor.h"

#include <QDir>

namespace {

const QString ImportExt = QStringLiteral(".ilt");
const QString ExportExt = QStringLiteral(".elt");

// The callers ask only after CanHandle; anything else is a programming error.
[[noreturn]] void RaiseNotTaskFile(const QString &fileName) {
  throw EQuenbyError(QStringLiteral("Not a task file: ") + fileName);
}

} // namespace

// "job.elt" gives ".elt" and "a.tar.elt" gives ".elt". "/jobs.v2/run" gives empty, because a "/"
// follows the last dot.
QString TQuenbySessionObjectFactory::FileExtension(const QString &fileName) {
  const QString name = QDir::fromNativeSeparators(fileName);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || name.indexOf(QLatin1Char('/'), dot) >= 0)
    return QString();
  return name.mid(dot);
}

bool TQuenbySessionObjectFactory::CanHandle(const QString &fileName) const {
  const QString ext = FileExtension(fileName);
  return ext == ImportExt || ext == ExportExt;
}

std::unique_ptr<TTaskSession> TQuenbySessionObjectFactory::NewSession(const QString &fileName) {
  const QString ext = FileExtension(fileName);
  if (ext == ImportExt)
    return std::make_unique<TLobImportSession>();
  if (ext == ExportExt)
    return std::make_unique<TLobExportSession>();
  // This never returns, so the function needs no return after it.
  RaiseNotTaskFile(fileName);
}

QString TQuenbySessionObjectFactory::TaskSection(const QString &fileName) const {
  // A throwaway empty session, never loaded, made only for its section name.
  return NewSession(fileName)->SectionName();
}

std::unique_ptr<TTaskSession> TQuenbySessionObjectFactory::CreateSession(const QString &fileName) {
  std::unique_ptr<TTaskSession> session = NewSession(fileName);
  // A loading failure propagates to ExecuteTask's catch.
  session->LoadFromFile(fileName);
  return session;
}

std::unique_ptr<TSessionExecutor>
TQuenbySessionObjectFactory::CreateExecutor(const QString &fileName) {
  const QString ext = FileExtension(fileName);
  if (ext == ImportExt)
    return std::make_unique<TLobImportSessionExecutor>();
  if (ext == ExportExt)
    return std::make_unique<TLobExportSessionExecutor>();
  RaiseNotTaskFile(fileName);
}

std::unique_ptr<TOutputer> TQuenbySessionObjectFactory::CreateOutputer(const QString &,
                                                                       const QString &logFileName) {
  auto outputer = std::make_unique<TLogConvertOutputer>();
  // The same log file the command-line processor writes to through its appender.
  outputer->SetLogFile(logFileName);
  return outputer;
}
