#include "conversion/import/LobImporter.h"

#include "app/App.h"
#include "app/Log.h"
#include "conversion/import/FolderScanner.h"
#include "conversion/sessions/LobImportSession.h"
#include "dateformats/DateFormatDetector.h"
#include "dateformats/DateFormatParser.h"
#include "db/DBConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/DBUtils.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgPipeline.h"
#include "textfiles/FileUtils.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace {

// A DB2 client's message for a value longer than its column.
constexpr char TruncationMessage[] = "CLI0109E  String data right truncation. SQLSTATE=22001";
constexpr char TruncationHint[] = "The LOB file size is big then LOB Max Column Size.";

const QString LineBreak = QStringLiteral("\r\n");

// The server counts a statement's parameters in 16 bits.
constexpr int MaxStatementParams = 65535;

bool ExtensionTakesPart(const TLobImportSession &s) {
  return s.UseMoreOptions && !s.ExtensionField.isEmpty() && s.ExtensionField != s.NameField;
}

bool FolderTakesPart(const TLobImportSession &s) {
  return s.UseMoreOptions && !s.FolderField.isEmpty() && s.FolderField != s.NameField &&
         s.FolderField != s.ExtensionField;
}

bool IsDateType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime;
}

// Each check gives the message that refuses the task, or nothing.
using TSettingCheck = std::function<QString(const TLobImportSession &)>;

const std::array<TSettingCheck, 6> &SettingChecks() {
  static const std::array<TSettingCheck, 6> checks = {
      [](const TLobImportSession &s) {
        return s.LoadFolder.trimmed().isEmpty()
                   ? QStringLiteral("No folder to import the files from is set.")
                   : QString();
      },
      [](const TLobImportSession &s) {
        return s.LobField.isEmpty() ? QStringLiteral("No LOB field to import into is set.")
                                    : QString();
      },
      [](const TLobImportSession &s) {
        return s.NameField.isEmpty()
                   ? QStringLiteral("No name field to receive the file names is set.")
                   : QString();
      },
      [](const TLobImportSession &s) {
        return s.NameField == s.LobField
                   ? QStringLiteral("The name field \"%1\" is also the LOB field; choose another "
                                    "field for the file names.")
                         .arg(s.NameField)
                   : QString();
      },
      [](const TLobImportSession &s) {
        return ExtensionTakesPart(s) && s.ExtensionField == s.LobField
                   ? QStringLiteral("The extension field \"%1\" is also the LOB field; choose "
                                    "another field for the file extensions.")
                         .arg(s.ExtensionField)
                   : QString();
      },
      [](const TLobImportSession &s) {
        return FolderTakesPart(s) && s.FolderField == s.LobField
                   ? QStringLiteral("The folder field \"%1\" is also the LOB field; choose another "
                                    "field for the folders.")
                         .arg(s.FolderField)
                   : QString();
      },
  };
  return checks;
}

QString FileNameOf(const QString &path) {
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtensionOf(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : fileName.mid(dot + 1);
}

// Every statement ran and the commit closed the transaction: "COMMIT" is the
// tag of a commit that stored it (one of an aborted transaction says "ROLLBACK").
bool Committed(const QList<TPgPipelineResult> &results) {
  const bool allRan = std::all_of(results.cbegin(), results.cend(), [](const auto &result) {
    return result.State == TPgPipelineResult::Ran;
  });
  return allRan && !results.isEmpty() && results.last().CommandTag == QLatin1String("COMMIT");
}

} // namespace

TLobImporter::TLobImporter(TDBConnection *connection) : TLobConverter(connection) {}

TLobImporter::~TLobImporter() = default;

void TLobImporter::Open() {
  if (!ImportSession)
    throw EQuenbyError(QStringLiteral("No import task is set."));
  Session = ImportSession;
  SaveRecentSessionCopy();
  CheckSettings();
  Position = -1;
  Scanner = std::make_unique<TFolderScanner>();
  Dictionary = TDBObjectFactory::CreateDBDictionary(Connection());
  if (!Dictionary)
    throw EQuenbyError(QStringLiteral("There is no dictionary for the database type \"%1\".")
                           .arg(Connection().ProviderName()));
  DateParser = std::make_unique<TDateFormatParser>();
  CheckNoTransaction();
  ReadColumnTypes();
  FDateFormat.clear();
  ResetBatch();
  Stored = 0;
  BatchLimit = std::max(1, BatchFiles);
  ParamBaseTypes.reset();
}

void TLobImporter::ResetBatch() {
  Pipeline.reset();
  Group.clear();
  GroupRows = 0;
  PreparedRows = 0;
  Batch.clear();
  Committing.clear();
  BatchBegun = false;
  BatchSize = 0;
  BatchSpoiled = false;
  SpoiledBy = nullptr;
}

void TLobImporter::CheckSettings() const {
  for (const TSettingCheck &check : SettingChecks())
    if (const QString message = check(*ImportSession); !message.isEmpty())
      throw EQuenbyError(message);
}

void TLobImporter::CheckNoTransaction() const {
  // Inside a transaction one failing file would abort it, and every later
  // file would fail with it; and nothing would be stored until someone commits.
  if (Connection().Pg().InTransaction())
    throw EQuenbyError(QStringLiteral("The connection has an open transaction; commit or roll "
                                      "it back before importing, so that each file is stored "
                                      "on its own."));
}

void TLobImporter::ReadColumnTypes() {
  const TLobImportSession &s = *ImportSession;
  const QString sql =
      QStringLiteral("select %1,%2 from %3 where 1=0")
          .arg(Dictionary->QuoteName(s.LobField), Dictionary->QuoteName(s.NameField),
               Dictionary->GetQualifiedTableName(s.Schema, s.Table));
  const TPgStatementInfo info = Connection().Pg().Describe(sql);
  LobDataType = info.Columns.at(0).FieldType;
  NameDataType = info.Columns.at(1).FieldType;
}

TImportColumns TLobImporter::TakingPart() const {
  const TLobImportSession &s = *ImportSession;
  return {s.NameField, s.LobField, ExtensionTakesPart(s) ? s.ExtensionField : QString(),
          FolderTakesPart(s) ? s.FolderField : QString()};
}

void TLobImporter::BeginConvert() {
  Statement = StatementOfRows(1);
  const bool insert = ImportSession->ImportType == TImportType::Insert;
  GroupLimit =
      insert ? std::clamp(GroupFiles, 1, MaxStatementParams / int(Statement.Params.size())) : 1;
  // A Stop while the run opened leaves the folder unread.
  if (!Stopped())
    ScanFolder();
  TLobConverter::BeginConvert();
}

TImportStatement TLobImporter::StatementOfRows(int rows) const {
  const TLobImportSession &s = *ImportSession;
  return BuildImportStatement(
      TakingPart(), Dictionary->GetQualifiedTableName(s.Schema, s.Table),
      s.ImportType != TImportType::Insert,
      [this](const QString &name) { return Dictionary->QuoteName(name); }, rows);
}

void TLobImporter::ScanFolder() {
  const TLobImportSession &s = *ImportSession;
  const QString folder = CleanLoadFolder(s.LoadFolder);
  // An unmounted share must not pass for an empty folder.
  if (!QFileInfo(folder).isDir())
    throw EQuenbyError(
        QStringLiteral("The folder \"%1\" to import the files from does not exist.").arg(folder));
  Scanner->ClearFiles();
  Scanner->SetFolder(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
  Scanner->SetMask(s.Ext.isEmpty() ? QStringLiteral("*.*")
                                   : QStringLiteral("*.") + RemoveLeadingDot(s.Ext));
  Scanner->SetRecursive(s.IncludeSubFolder);
  // A large folder or a slow share takes a while: the window stays alive and a
  // Stop ends the scan, and then the run before its first file.
  Scanner->KeepScanning = [this] { return KeepGoing(); };
  Scanner->Scan();
}

void TLobImporter::Close() {
  // Only a run ended by an exception leaves a batch open: the files handled
  // before it are stored as they would have been, each as it came.
  auto release = [this] {
    ResetBatch();
    DateParser.reset();
    Scanner.reset();
    Dictionary.reset();
    TLobConverter::Close();
  };
  try {
    if (PendingRecords() > 0)
      SettleAndCount();
  } catch (...) {
    release();
    throw;
  }
  release();
}

void TLobImporter::CountTotal() {
  Status().Total = Scanner->FileCount();
}

bool TLobImporter::HasNext() {
  return Position + 1 < Scanner->FileCount();
}

void TLobImporter::Next() {
  ++Position;
}

void TLobImporter::ConvertOneRecord() {
  TBatchFile file{Scanner->Files().at(Position), Scanner->LocalPaths().at(Position), {}};
  try {
    const QList<TPgValue> params = FileParams(file);
    QueueInBatch(params, Buffer.size());
  } catch (...) {
    file.Failure = std::current_exception();
  }
  Batch << file;
  BatchSize += Buffer.size();
  Buffer = QByteArray();
  if (Batch.size() >= BatchLimit || BatchSize >= BatchBytes)
    EndBatch();
}

void TLobImporter::QueueInBatch(const QList<TPgValue> &params, qint64 contentSize) {
  SpoilingOnFailure([&] {
    if (contentSize > GroupedFileBytes) {
      SendGroup();
      SendRows(params, 1);
      return;
    }
    Group << params;
    if (++GroupRows >= GroupLimit)
      SendGroup();
  });
}

void TLobImporter::SpoilingOnFailure(const std::function<void()> &send) {
  if (BatchSpoiled)
    return;
  try {
    send();
  } catch (...) {
    // Whatever went wrong here, storing the batch one file at a time gives
    // each file the answer of its own statement.
    SpoiledBy = std::current_exception();
    BatchSpoiled = true;
    Group.clear();
    GroupRows = 0;
  }
}

void TLobImporter::SendGroup() {
  if (GroupRows == 0)
    return;
  const QList<TPgValue> params = std::exchange(Group, {});
  SendRows(params, std::exchange(GroupRows, 0));
}

// A statement of another size replaces the batch's prepared one; a run of
// full groups prepares it once.
void TLobImporter::SendRows(const QList<TPgValue> &params, int rows) {
  if (!BatchBegun)
    OpenBatch(params.mid(0, Statement.Params.size()));
  if (PreparedRows != rows) {
    Pipeline->Prepare(rows == 1 ? Statement.Sql : StatementOfRows(rows).Sql, params);
    PreparedRows = rows;
  }
  Pipeline->SendPrepared(params, GroupBaseTypes);
}

void TLobImporter::OpenBatch(const QList<TPgValue> &firstRow) {
  TPgConnection &pg = Connection().Pg();
  // Text LOBs travel in the form their column's type reads; the statement is
  // described once, before the first batch. A statement of several rows
  // gives each row's parameters the types of its columns again.
  if (!ParamBaseTypes) {
    ParamBaseTypes = pg.Describe(Statement.Sql, firstRow).ParamBaseTypes;
    GroupBaseTypes.clear();
    for (int row = 0; row < GroupLimit; ++row)
      GroupBaseTypes << *ParamBaseTypes;
  }
  if (!Pipeline)
    Pipeline = std::make_unique<TPgPipeline>(pg);
  Pipeline->Send(QStringLiteral("BEGIN"));
  BatchBegun = true;
  PreparedRows = 0;
}

// The batch's commit goes out and the next batch is filled while the server
// flushes it; its answer is read when that next batch ends.
void TLobImporter::EndBatch() {
  EndingRunOnFailure([this] {
    SpoilingOnFailure([this] { SendGroup(); });
    if (!AnswerCommitting() || Batch.isEmpty())
      return;
    if (BatchSpoiled || !BatchBegun) {
      SettleOpenBatch();
      return;
    }
    try {
      Pipeline->Send(QStringLiteral("COMMIT"));
      Pipeline->SendSync();
    } catch (...) {
      SpoiledBy = std::current_exception();
      BatchSpoiled = true;
      SettleOpenBatch();
      return;
    }
    Committing = std::exchange(Batch, {});
    BatchSize = 0;
    BatchBegun = false;
  });
}

void TLobImporter::SettlePending() {
  EndingRunOnFailure([this] {
    SpoilingOnFailure([this] { SendGroup(); });
    if (AnswerCommitting() && !Batch.isEmpty())
      SettleOpenBatch();
    // Whatever comes next (events, the end of the run) may use the connection.
    Pipeline.reset();
  });
}

void TLobImporter::EndingRunOnFailure(const std::function<void()> &settle) {
  try {
    settle();
  } catch (...) {
    // The run ends here: exactly the files committed so far are done; a
    // batch still open is dropped with its transaction.
    ResetBatch();
    RollBackOpenTransaction();
    Status().Done = Stored;
    throw;
  }
}

// Reads the answer of the batch whose commit went out last. When that commit
// failed, the batch being filled must not be committed ahead of its files: it
// is rolled back, and both are stored one file at a time, in the files' order.
bool TLobImporter::AnswerCommitting() {
  if (Committing.isEmpty())
    return true;
  const QList<TBatchFile> files = std::exchange(Committing, {});
  std::exception_ptr failure;
  const bool committed = Outcome([this] { return Pipeline->Answers(); }, failure);
  AdaptBatchLimit(committed);
  if (committed) {
    Conclude(files, true);
    return true;
  }
  const QList<TBatchFile> open = std::exchange(Batch, {});
  ResetBatch();
  RollBackOpenTransaction();
  if (!Connection().Connected())
    ThrowConnectionLost(failure);
  Conclude(files, false);
  Conclude(open, false);
  return false;
}

// Commits the batch being filled and waits for the answer.
void TLobImporter::SettleOpenBatch() {
  const QList<TBatchFile> files = std::exchange(Batch, {});
  BatchSize = 0;
  const bool committed = CommitBatch();
  AdaptBatchLimit(committed);
  Conclude(files, committed);
}

void TLobImporter::AdaptBatchLimit(bool committed) {
  BatchLimit =
      committed ? std::min(std::max(1, BatchFiles), BatchLimit * 2) : std::max(1, BatchLimit / 8);
}

// The files of a batch whose outcome is known: counted when it was committed,
// stored one at a time when it was not, failures reported in their order.
void TLobImporter::Conclude(const QList<TBatchFile> &files, bool committed) {
  if (committed)
    Stored += std::count_if(files.cbegin(), files.cend(),
                            [](const TBatchFile &file) { return !file.Failure; });
  for (const TBatchFile &file : files) {
    if (file.Failure) {
      try {
        std::rethrow_exception(file.Failure);
      } catch (...) {
        RecordFileFailure(file.Path);
      }
    } else if (!committed) {
      StoreAlone(file);
    }
  }
}

bool TLobImporter::CommitBatch() {
  bool committed = !BatchSpoiled;
  std::exception_ptr failure = std::exchange(SpoiledBy, nullptr);
  if (BatchBegun && committed)
    committed = Outcome(
        [this] {
          Pipeline->Send(QStringLiteral("COMMIT"));
          return Pipeline->Sync();
        },
        failure);
  Pipeline.reset();
  BatchBegun = false;
  BatchSpoiled = false;
  RollBackOpenTransaction();
  // The batch's first failure is its cause; once the connection is gone no
  // file can be stored alone either, and the run ends with that cause.
  if (!committed && !Connection().Connected())
    ThrowConnectionLost(failure);
  return committed;
}

// Whether every statement of a batch ran and its commit stored it; failure
// receives the batch's first failure unless it holds one already.
bool TLobImporter::Outcome(const std::function<QList<TPgPipelineResult>()> &answers,
                           std::exception_ptr &failure) const {
  try {
    const QList<TPgPipelineResult> results = answers();
    for (const TPgPipelineResult &result : results)
      if (!failure && result.State == TPgPipelineResult::Failed)
        failure =
            std::make_exception_ptr(EQuenbyError(result.Message, result.SqlState, result.Kind));
    return Committed(results);
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
    return false;
  }
}

void TLobImporter::ThrowConnectionLost(const std::exception_ptr &failure) {
  try {
    if (failure)
      std::rethrow_exception(failure);
  } catch (const EQuenbyError &e) {
    if (e.Kind() == TErrorKind::ConnectionLost)
      throw;
    throw EQuenbyError(e.Message(), e.SqlState(), TErrorKind::ConnectionLost);
  } catch (...) {
    throw EQuenbyError(TApp::CurrentExceptionMessage(), TErrorKind::ConnectionLost);
  }
  throw EQuenbyError(QStringLiteral("The connection to the database was lost."),
                     TErrorKind::ConnectionLost);
}

// A batch that failed before its commit leaves its transaction open and aborted.
void TLobImporter::RollBackOpenTransaction() noexcept {
  try {
    TPgConnection &pg = Connection().Pg();
    if (pg.InTransaction())
      pg.Exec(QStringLiteral("ROLLBACK"));
  } catch (...) {
    // A connection that cannot roll back is lost; the files stored one at a
    // time then report that, each on its own.
  }
}

void TLobImporter::StoreAlone(const TBatchFile &file) {
  try {
    // A Stop that came while the batch was sent holds for its files too.
    if (Stopped())
      throw EQuenbyError(QStringLiteral("The run was stopped before the file was stored."));
    ImportOneFile(file);
    ++Stored;
  } catch (...) {
    RecordFileFailure(file.Path);
  }
  Buffer = QByteArray();
}

// Called from inside a catch block, with the file's failure being handled.
void TLobImporter::RecordFileFailure(const QString &path) {
  try {
    throw;
  } catch (const EQuenbyError &e) {
    const bool truncated = e.Message().contains(QLatin1String(TruncationMessage));
    RecordFailure(truncated ? path + LineBreak + QLatin1String(TruncationHint) + LineBreak : path);
  } catch (...) {
    RecordFailure(path);
  }
}

void TLobImporter::ImportOneFile(const TBatchFile &file) {
  Connection().Pg().Exec(Statement.Sql, FileParams(file));
}

QList<TPgValue> TLobImporter::FileParams(const TBatchFile &file) {
  const QString &path = file.Path;
  const QString fileName = FileNameOf(path);
  const QString extension = ExtensionOf(fileName);
  std::array<TPgValue, 4> values;
  values[size_t(TImportSlot::Name)] = NameValue(fileName);
  values[size_t(TImportSlot::Extension)] = TPgValue::Text(extension);
  values[size_t(TImportSlot::Folder)] =
      TPgValue::Text(ImportFolderValue(path, ImportSession->AfterLoadFolder));
  values[size_t(TImportSlot::Lob)] = LobValue(file, extension);
  QList<TPgValue> params;
  for (const TImportSlot slot : Statement.Params)
    params << values[size_t(slot)];
  return params;
}

TPgValue TLobImporter::NameValue(const QString &fileName) {
  const TLobImportSession &s = *ImportSession;
  const bool numeric = IsNumericFieldType(NameDataType);
  const QString key = ImportKeyOfName(fileName, numeric, s.IncludeNameExt);
  if (numeric)
    return TPgValue::Text(NumericImportKey(key, s.NameField));
  if (IsDateType(NameDataType))
    return DateValue(key);
  return TPgValue::Text(key);
}

TPgValue TLobImporter::DateValue(const QString &key) {
  // The run keeps the layout of its first date key; a key with no known
  // layout fails alone and leaves the choice to the next one.
  if (FDateFormat.isEmpty()) {
    const QString detected = DateParser->DetectFormatName(key);
    if (detected == QLatin1String(TDateFormatDetector::CannotDetect))
      throw EQuenbyError(QStringLiteral("\"%1\" is not in a known date format").arg(key));
    FDateFormat = detected;
  }
  // The parser's wall-clock time, given to the server without a zone.
  const QDateTime value = DateParser->ParseDate(key, FDateFormat);
  return TPgValue::Text(value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

TPgValue TLobImporter::LobValue(const TBatchFile &file, const QString &extension) {
  Buffer = ReadFileBytes(file.LocalPath, file.Path);
  if (IsBinaryLob(LobDataType))
    return TPgValue::Bytes(Buffer);
  const TTextLob text =
      IsTextLob(LobDataType) ? TextLobOfFile(Buffer, extension) : ReadTextLob(Buffer);
  if (text.Coding == TTextFileCoding::Utf8WithStrayBytes)
    TLog::Global().Info(StrayBytesNote(file.Path));
  CheckImportTextSize(text.Utf8.size());
  return TPgValue::TextLob(text.Utf8);
}
