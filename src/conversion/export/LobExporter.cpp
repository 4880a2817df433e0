#include "conversion/export/LobExporter.h"

#include "app/App.h"
#include "conversion/export/LobFileNames.h"
#include "conversion/export/LobOutput.h"
#include "conversion/export/LobOutputFile.h"
#include "conversion/sessions/LobExportSession.h"
#include "db/DBConnection.h"
#include "db/DBDictionary.h"
#include "platform/core/Exception.h"
#include "platform/data/PgReader.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

const QString OnSaveSuffix = QStringLiteral(". On Save LOB to file.");

// A file that could not be written may say more of the folder than of its
// own name (a sub-folder missing because the export folder takes none): when
// the export folder itself can take no file, no later row can either, and
// the run ends with the folder's own reason.
void CheckExportFolder(const QString &folder) {
  const QByteArray name = QFile::encodeName(folder);
  struct stat info;
  int error = 0;
  if (::stat(name.constData(), &info) != 0)
    error = errno;
  else if (!S_ISDIR(info.st_mode))
    error = ENOTDIR;
  else if (::access(name.constData(), W_OK | X_OK) != 0)
    error = errno;
  if (error)
    throw EQuenbyError(
        QStringLiteral("Cannot write to the folder \"%1\": %2")
            .arg(folder, QString::fromStdString(std::generic_category().message(error))),
        TErrorKind::FileSystem);
}

void SaveLobIn(QByteArrayView value, const QString &folder, const QString &path,
               bool remakeFolder) {
  try {
    SaveLobFile(path, value);
  } catch (const EQuenbyError &) {
    if (!remakeFolder || !QDir().mkpath(folder))
      throw;
    SaveLobFile(path, value);
  }
}

// Runs on the writer's thread.
void WriteLobFile(QByteArrayView value, const QString &folder, const QString &path,
                  bool remakeFolder, const QString &unloadFolder) {
  try {
    SaveLobIn(value, folder, path, remakeFolder);
  } catch (const EQuenbyError &e) {
    if (e.Kind() == TErrorKind::General)
      CheckExportFolder(unloadFolder);
    throw EQuenbyError(e.Message() + OnSaveSuffix, e.SqlState(), e.Kind());
  } catch (...) {
    throw EQuenbyError(TApp::CurrentExceptionMessage() + OnSaveSuffix);
  }
}

} // namespace

TLobExporter::TLobExporter(TDBConnection *connection) : TLobRowConverter(connection) {
  // Each value is a file of its own: a new file costs the file system more
  // bookkeeping than copying a small value, and two writers side by side
  // share that.
  WriterThreads = 2;
}

TLobExporter::~TLobExporter() = default;

void TLobExporter::Open() {
  if (!ExportSession)
    throw EQuenbyError(QStringLiteral("The export has no task."));
  Session = ExportSession;
  SaveRecentSessionCopy();
  Position = 0;
  HasRow = MovePending = false;
  MadeFolder.clear();
  // An empty folder would put the files at the root of the file system.
  if (ExportSession->UnloadFolder.trimmed().isEmpty())
    throw EQuenbyError(QStringLiteral("The export task names no folder to unload to."));
  Dictionary = LobDictionary(Connection());
  const QString sql = ExportSession->GetQuery(*Dictionary);
  OpenRows(*Dictionary, sql);
  if (Stopped())
    return;
  BindFields();
  HasRow = Query->Next();
}

void TLobExporter::BindFields() {
  const TLobExportSession &s = *ExportSession;
  NameFieldRef = s.NameType == TNameType::ByField ? Query->FieldByName(s.NameField) : -1;
  ExtFieldRef = s.ExtType == TExtType::ByField ? Query->FieldByName(s.ExtField) : -1;
  SubFieldRef = s.SubFolderCreateType() == TSubFolderCreateType::ByField
                    ? Query->FieldByName(s.SubField)
                    : -1;
  LobFieldRef = BindLobField(*Query, s.LobField);
}

void TLobExporter::Close() {
  MovePending = false;
  NameFieldRef = ExtFieldRef = SubFieldRef = -1;
  Dictionary.reset();
  TLobRowConverter::Close();
}

bool TLobExporter::HasNext() {
  if (MovePending) {
    MovePending = false;
    HasRow = false;
    MakeRoom();
    HasRow = Query->Next();
  }
  return HasRow;
}

void TLobExporter::Next() {
  NameValue = NameFieldRef >= 0 ? Query->AsString(NameFieldRef) : QString();
  ExtValue = ExtFieldRef >= 0 ? Query->AsString(ExtFieldRef) : QString();
  SubValue = SubFieldRef >= 0 ? Query->AsString(SubFieldRef) : QString();
  ++Position;
  MovePending = true;
}

void TLobExporter::ConvertOneRecord() {
  try {
    QueueLobFile();
  } catch (...) {
    QueueFailure(Position);
  }
}

void TLobExporter::QueueLobFile() {
  const TLobExportSession &s = *ExportSession;
  const QString name = s.NameType == TNameType::ByField ? NameValue : QString::number(Position);
  const QString ext = s.ExtType == TExtType::ByField ? ExtValue : s.Ext;
  const QString folder = TargetFolder();
  const QString path = LobFilePath(folder, CleanLobFileName(name), CleanLobFileExt(ext));
  // The sub-folder made for an earlier row may have been removed since.
  const bool remakeFolder = folder == MadeFolder;
  TPgKeptValue value = Query->Keep(LobFieldRef);
  const qint64 bytes = value.View().size();
  QueueWrite(
      Position, bytes,
      [value = std::move(value), folder, path, remakeFolder, unload = s.UnloadFolder] {
        WriteLobFile(value.View(), folder, path, remakeFolder, unload);
      },
      // On a folder that ignores case (a mounted share), "A.bin" and "a.bin"
      // are one file: their writes must keep their order too.
      path.toCaseFolded());
}

QString TLobExporter::TargetFolder() {
  const TLobExportSession &s = *ExportSession;
  QString subFolder;
  switch (s.SubFolderCreateType()) {
  case TSubFolderCreateType::Blocks:
    subFolder = BlockSubFolder(Position, s.SubCount);
    break;
  case TSubFolderCreateType::ByField:
    subFolder = FieldSubFolder(SubValue);
    break;
  default:
    return s.UnloadFolder;
  }
  const QString folder = JoinLobFolder(s.UnloadFolder, subFolder);
  // Rows of one block or one field value follow each other: the folder is
  // made once for them. One that cannot be made shows when the file is written.
  if (folder != MadeFolder && QDir().mkpath(folder))
    MadeFolder = folder;
  return folder;
}
