#pragma once
// The base of the two conversions that write a table's LOB values to files,
// the export and the merge: the rows are counted before they stream (the
// connection runs nothing else while they do), then read one at a time, and
// each value is written on the writer's thread while the next rows arrive
// (LobWriteQueue.h). A row counts as done once its value is written; a
// failed write is counted and reported for its own row, in the order of the
// rows. However the run ends (Stop, a lost connection, a failure), the values
// received whole are written before it closes, and nothing else.

#include "conversion/export/LobWriteQueue.h"
#include "conversion/loop/LobConverter.h"

#include <QString>
#include <deque>
#include <memory>

class TDBDictionary;

class TLobRowConverter : public TLobConverter {
public:
  using TLobConverter::TLobConverter;
  ~TLobRowConverter() override;

  // How many bytes of values received whole may wait for the writer while the
  // next rows arrive (one value of any size always may). 0 writes each value
  // before the next row is read: the run then takes as long as receiving and
  // writing together, and each row is done by the time its progress shows.
  qint64 WriteAheadBytes = 1024 * 1024;
  // How many values may be written side by side.
  int WriterThreads = 1;

protected:
  // Counts the statement's rows for the progress display (-1 when they cannot
  // be counted), then runs it; no row is read yet. A failing statement raises.
  // Once stopped (during the count) the statement is not run: Query stays empty.
  void OpenRows(TDBDictionary &dictionary, const QString &sql);
  // A cancel inside the user's transaction would abort it: there the wait for
  // a row ends as it would have, and the stop takes effect after it.
  bool StopMayCancel() const override { return !ReadsInTransaction; }
  void Close() override;
  void CountTotal() override;
  qint64 PendingRecords() const override;
  // Waits for every queued write and reports its outcome.
  void SettlePending() override;

  // Queues the write of a value of bytes bytes for the row of that serial
  // number (its failure is reported as "Serial: " and the number); write owns
  // what it writes. Writes of the same file name that file as their key.
  void QueueWrite(qint64 serial, qint64 bytes, TLobWriteQueue::TWrite write,
                  const QString &key = {});
  // Queues the row's failure that came before its write, so that it is
  // reported in its turn; called from inside the catch block.
  void QueueFailure(qint64 serial);
  // Before the reader moves on: reports the finished writes and, while the
  // queue is full, takes in the next row's bytes until the writer catches up.
  void MakeRoom();
  // Settles what is queued and ends the writer; harmless when there is none.
  void FinishWrites() noexcept;

  qint64 RecordCount = -1;
  // The reader holds a row not yet converted.
  bool HasRow = false;
  int LobFieldRef = -1;

private:
  void TakeFinishedWrites();
  TLobWriteQueue::TReceive Receiver();

  std::unique_ptr<TLobWriteQueue> Writes;
  bool ReadsInTransaction = false;
  // The serial numbers of the queued writes' rows, in order.
  std::deque<qint64> WriteSerials;
  // Rows whose write never ran because an earlier one ended the run.
  qint64 NotWritten = 0;
};
