/*
 * Base of every task file. It turns a name into an absolute native path, backs up the old file
 * before saving, loads through the INI reader, and lists each file among the recent tasks. A
 * process-wide source, set through SetRecentStoreSource, gives each session built afterwards its
 * own recent-list store; sessions built before it is set have none. IsChanged compares the session
 * with a fresh copy loaded from disk.
 */
#include "conversion/sessions/TaskSession.h"

#include "app/Log.h"
#include "db/MRUListFileStore.h"
#include "platform/core/Exception.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A function-local static, so the source exists before any session is built.
TTaskSession::TRecentStoreSource &RecentStoreSource() {
  static TTaskSession::TRecentStoreSource source;
  return source;
}

void Warn(const QString &message) {
  TLog::Global().Log(TLogLevel::Warn, message);
}

const QFile::Permissions OwnerPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

const QString NoFolderChosen = QStringLiteral("select a directory");

} // namespace

void RaiseInvalidSessionCast() {
  throw EQuenbyError(QStringLiteral("Invalid type cast."));
}

TTaskSession::TTaskSession(QString fileFilter, QString fileExt, QString sectionName)
    : FFileFilter(std::move(fileFilter)), FFileExt(std::move(fileExt)),
      FSectionName(std::move(sectionName)) {
  if (RecentStoreSource())
    FRecentStore = RecentStoreSource()();
}

void TTaskSession::SetRecentStoreSource(TRecentStoreSource source) {
  RecentStoreSource() = std::move(source);
}

// A relative "tasks/../a.elt" becomes the cleaned absolute path with the platform's separators, so
// each file is listed under one name.
QString TTaskSession::AbsoluteFileName(const QString &fileName) {
  if (fileName.isEmpty())
    throw EQuenbyError(QStringLiteral("The task file name is empty."));
  return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
}

void TTaskSession::SaveToFile(const QString &fileName) {
  // The backup copies the old file before SaveToIni overwrites it; doing these the other way round
  // would back up the new contents.
  FFileName = AbsoluteFileName(fileName);
  MakeBackup();
  AddToRecent();
  SaveToIni(FFileName);
}

void TTaskSession::LoadFromFile(const QString &fileName) {
  // The file is listed as recent before it is read, so a file whose reading throws stays listed.
  FFileName = AbsoluteFileName(fileName);
  AddToRecent();
  const TIniFile ini(FFileName);
  ReadFromIni(ini);
}

// A plain copy of the bytes, readable by its owner only: the file may hold a
// password, and a backup is nobody else's business.
void TTaskSession::MakeBackup() const {
  QFile source(FFileName);
  if (!source.exists())
    return;
  const QString backup = FFileName + QStringLiteral(".bak");
  QSaveFile target(backup);
  bool ok = source.open(QIODevice::ReadOnly);
  const QByteArray data = ok ? source.readAll() : QByteArray();
  // Each step runs only if every step before it succeeded. An uncommitted QSaveFile discards what
  // it wrote, so an earlier .bak stays as it was.
  ok = ok && source.error() == QFileDevice::NoError;
  ok = ok && target.open(QIODevice::WriteOnly);
  // Keeps only the owner's read and write bits of the source's permissions.
  ok = ok && target.setPermissions(source.permissions() & OwnerPermissions);
  ok = ok && target.write(data) == data.size();
  ok = ok && target.commit();
  if (!ok)
    Warn(QStringLiteral("Cannot keep a backup of the task file \"%1\" in \"%2\"; saving goes on.")
             .arg(FFileName, backup));
}

void TTaskSession::AddToRecent() {
  if (!FRecentStore || FFileName.isEmpty())
    return;
  // A failure of the recent list only warns; it never stops saving or loading.
  try {
    // Checking Contains first keeps one entry per file.
    if (!FRecentStore->Contains(FFileName))
      FRecentStore->Add(FFileName);
  } catch (const EQuenbyError &e) {
    Warn(QStringLiteral("Cannot list \"%1\" among the recent tasks: %2")
             .arg(FFileName, e.Message()));
  }
}

bool TTaskSession::IsChanged() const {
  // An unsaved session always counts as changed.
  if (FFileName.isEmpty())
    return true;
  // Loads a session of the same kind from the file and asks StoresAs whether it matches; anything
  // LoadFromFile raises is not caught here.
  const std::unique_ptr<TTaskSession> fresh = CreateSame();
  fresh->LoadFromFile(FFileName);
  return !StoresAs(*fresh);
}

QString TTaskSession::GetDescription() const {
  return FFileName.isEmpty() ? DescribeContent() : FFileName;
}

std::unique_ptr<TIniFile> TTaskSession::OpenForWrite(const QString &fileName) {
  auto ini = std::make_unique<TIniFile>(fileName);
  // Only files that already hold a SourceDB or TargetDB section are opened with SetPrivate(true).
  if (ini->SectionExists(QStringLiteral("SourceDB")) ||
      ini->SectionExists(QStringLiteral("TargetDB")))
    ini->SetPrivate(true);
  return ini;
}

bool TTaskSession::FolderChosen(const QString &folder) {
  // An empty string and the NoFolderChosen placeholder both count as no folder.
  return !folder.isEmpty() && folder != NoFolderChosen;
}
