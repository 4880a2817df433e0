#pragma once
// The merge: writes the LOB values of the selected rows of one table, one
// after the other in the order of the result, into a single file, each value
// followed by CR LF; a NULL value writes nothing. It runs without a task: the
// merge dialog sets the five settings and runs it.
//
// The rows stream forward only; a value goes to the file straight from the
// row it came in, on the writer's thread while the next rows arrive.

#include "conversion/export/LobRowConverter.h"

#include <QString>
#include <memory>

class QFile;
class TDBDictionary;

class TLobMerger : public TLobRowConverter {
public:
  // connection as for TLobConverter: none means the application's.
  explicit TLobMerger(TDBConnection *connection = nullptr);
  ~TLobMerger() override;

  // Stored as given.
  void SetSchema(const QString &value) { FSchema = value; }
  void SetTable(const QString &value) { FTable = value; }
  // A row condition, with or without a leading "where".
  void SetWhere(const QString &value) { FWhere = value; }
  void SetLobField(const QString &value) { FLobField = value; }
  // The output file, replaced when it exists.
  void SetFileName(const QString &value) { FFileName = value; }
  const QString &Schema() const { return FSchema; }
  const QString &Table() const { return FTable; }
  const QString &Where() const { return FWhere; }
  const QString &LobField() const { return FLobField; }
  const QString &FileName() const { return FFileName; }

  // "select <LobField> from <Schema>.<Table>" with the condition: after one
  // blank when it starts with the word "where", else after " where ".
  QString Statement(const TDBDictionary &dictionary) const;

protected:
  // Counts the rows, runs the statement, reads the first row, creates the
  // output file (also when no row is selected) and queues the first row's
  // value. A failure of any of these ends the run, as does a failed write; a
  // Stop before the first row arrived leaves the file untouched.
  void Open() override;
  // Closes the output file; what was written stays in it.
  void Close() override;
  bool HasNext() override;
  // Moves to the next row.
  void Next() override;
  // Writes the row Next moved to; a failure counts that row only, with the
  // context "Serial: " and the row's number in the result.
  void ConvertOneRecord() override;
  // The first value goes out as the run opens, a step ahead of the loop.
  qint64 PendingRecords() const override;

private:
  void QueueCurrentLob();

  QString FSchema;
  QString FTable;
  QString FWhere;
  QString FLobField;
  QString FFileName;
  std::unique_ptr<QFile> OutputStream;
  // A value was queued ahead of the loop's steps: until the step that finds
  // no row, each step queues the row after its own.
  bool RowAhead = false;
};
