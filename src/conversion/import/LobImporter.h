#pragma once
// Loads every file of a folder into a table, one statement per file: the
// file's content goes into the LOB column and a key taken from its name into
// the name column, inserting a row per file or updating the row whose key
// matches. The file's extension and folder can go into two further columns.
//
// Files travel in batches: each file's statement is queued in a pipeline
// without waiting for its answer, and a batch is one transaction, so that a
// durable commit (a flush of the server's log) is paid per batch rather than
// per file. A batch in which a statement or the commit fails is rolled back
// and stored again one file at a time, each file its own transaction, so a
// file that fails fails alone, with its own message, and leaves the others
// stored. A batch that failed because the connection is gone ends the run
// with the batch's first message, the cause; the files done are then those
// committed before it. A file counts as done only once its transaction is committed; its
// failure is reported in the order of the files, as a run of single files
// would report it.
//
// An insert sends small files several to a statement of as many rows, so
// that the server's work per statement (binding, starting and ending the
// executor) is paid once per group rather than once per file; rows still go
// in the order of the files. A group is part of its batch: when it fails, the
// batch is stored one file at a time as above.
//
// A batch's commit is not waited for at once: the next batch goes out while
// the server flushes it, and its answer is read before the next batch's own
// commit is sent, before the run lets events through and when the run ends.
// When it failed, the batch being filled is rolled back and stored one file
// at a time after it, so nothing is stored out of the order of the files.

#include "conversion/import/LobImportRules.h"
#include "conversion/loop/LobConverter.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/PgValue.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TDateFormatParser;
class TDBDictionary;
class TFolderScanner;
class TLobImportSession;
class TPgPipeline;
struct TPgPipelineResult;

class TLobImporter : public TLobConverter {
public:
  explicit TLobImporter(TDBConnection *connection = nullptr);
  ~TLobImporter() override;

  // The task of the run; borrowed, set before Run.
  TLobImportSession *ImportSession = nullptr;

  // Known after the run opened: the field types of the LOB and name columns.
  TFieldType LobDataType = ftUnknown;
  TFieldType NameDataType = ftUnknown;
  // The date layout of the run's date keys, taken from the first key that
  // has one; empty until then.
  const QString &DateFormat() const { return FDateFormat; }

  // The most files, and bytes of file content, that one batch commits
  // together. A batch also ends before the run lets events through (about
  // once a second) and when the run ends, is stopped or fails. A batch that
  // fails makes the next ones smaller for a while, so that a folder with many
  // failing files is not sent twice over. Since the next batch goes out
  // while a commit is flushed, larger batches of large files gained nothing
  // measurable (64 MiB against 16 MiB for files of 20 MiB). Small files gain
  // from fewer commits: the server flushes each commit's log while it stores
  // nothing else (for files of 8 KiB, 4,000 to a batch stored them about 7%
  // faster than 1,000).
  int BatchFiles = 4000;
  qint64 BatchBytes = 32 * 1024 * 1024;
  // The most files an insert sends in one statement, and the largest content
  // a file may have to go in a group: a large file gains nothing from sharing
  // a statement and goes alone. (Fewer when the server's 65535 parameters of
  // a statement would not hold them.)
  int GroupFiles = 16;
  qint64 GroupedFileBytes = 256 * 1024;

protected:
  // Checks the task, reads the column types and prepares the scanner.
  void Open() override;
  // Builds the statement and lists the files before the count.
  void BeginConvert() override;
  void Close() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  void CountTotal() override;
  qint64 PendingRecords() const override { return Batch.size() + Committing.size(); }
  // Commits the open batch and waits for every commit; a batch whose commit
  // failed has its files stored one at a time.
  void SettlePending() override;

private:
  // A file of the open batch: its statement queued, or the failure that kept
  // it from the server.
  struct TBatchFile {
    // As shown and stored, and as the system names it.
    QString Path;
    QByteArray LocalPath;
    std::exception_ptr Failure;
  };

  void CheckSettings() const;
  void CheckNoTransaction() const;
  void ReadColumnTypes();
  TImportColumns TakingPart() const;
  TImportStatement StatementOfRows(int rows) const;
  void ScanFolder();
  QList<TPgValue> FileParams(const TBatchFile &file);
  void QueueInBatch(const QList<TPgValue> &params, qint64 contentSize);
  void SpoilingOnFailure(const std::function<void()> &send);
  void SendGroup();
  void SendRows(const QList<TPgValue> &params, int rows);
  void OpenBatch(const QList<TPgValue> &firstRow);
  void EndBatch();
  void EndingRunOnFailure(const std::function<void()> &settle);
  bool AnswerCommitting();
  void SettleOpenBatch();
  bool CommitBatch();
  bool Outcome(const std::function<QList<TPgPipelineResult>()> &answers,
               std::exception_ptr &failure) const;
  void Conclude(const QList<TBatchFile> &files, bool committed);
  void AdaptBatchLimit(bool committed);
  [[noreturn]] static void ThrowConnectionLost(const std::exception_ptr &failure);
  void RollBackOpenTransaction() noexcept;
  void ImportOneFile(const TBatchFile &file);
  void StoreAlone(const TBatchFile &file);
  void RecordFileFailure(const QString &path);
  void ResetBatch();
  TPgValue NameValue(const QString &fileName);
  TPgValue DateValue(const QString &key);
  TPgValue LobValue(const TBatchFile &file, const QString &extension);

  std::unique_ptr<TFolderScanner> Scanner;
  std::unique_ptr<TDBDictionary> Dictionary;
  std::unique_ptr<TDateFormatParser> DateParser;
  TImportStatement Statement;
  QString FDateFormat;

  std::unique_ptr<TPgPipeline> Pipeline;
  // The batch being filled; BEGIN went out once BatchBegun.
  QList<TBatchFile> Batch;
  bool BatchBegun = false;
  // The batch before it, its commit sent and its answer not read yet.
  QList<TBatchFile> Committing;
  qint64 BatchSize = 0;
  int BatchLimit = 1;
  // A send failed: the batch is never committed, its files go one at a time.
  bool BatchSpoiled = false;
  // The failure that spoiled the batch.
  std::exception_ptr SpoiledBy;
  // Files of the run committed so far.
  qint64 Stored = 0;
  // The base types of the statement's parameters, learned once per run, and
  // those of a statement of GroupLimit rows.
  std::optional<QList<TPgOid>> ParamBaseTypes;
  QList<TPgOid> GroupBaseTypes;
  // The parameters of the files gathered for the next statement, and how many
  // files they are.
  QList<TPgValue> Group;
  int GroupRows = 0;
  int GroupLimit = 1;
  // The rows of the statement the batch prepared last; 0 when none yet.
  int PreparedRows = 0;
};
