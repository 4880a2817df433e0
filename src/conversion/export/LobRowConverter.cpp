/*
 * Pairs each queued write with its row: QueueWrite pushes the row's serial into WriteSerials in
 * the same order as the write enters the queue, so TakeFinishedWrites can match each outcome it
 * takes to the front serial. MakeRoom and SettlePending loop, taking finished outcomes, until
 * there is room or nothing is left, and keep receiving rows through Receiver meanwhile.
 * FinishWrites drains and drops the queue on every way out: the destructor, Close and a new
 * OpenRows.
 */
#include "conversion/export/LobRowConverter.h"

#include "conversion/export/LobOutput.h"
#include "conversion/loop/ConvertStatus.h"
#include "db/DBConnection.h"
#include "platform/data/PgReader.h"

#include <algorithm>

TLobRowConverter::~TLobRowConverter() {
  FinishWrites();
}

void TLobRowConverter::OpenRows(TDBDictionary &dictionary, const QString &sql) {
  // Settles the previous statement's writes before the counts below are reset for this one.
  FinishWrites();
  NotWritten = 0;
  RecordCount = CountLobRows(dictionary, sql);
  if (Stopped())
    return;
  ReadsInTransaction = Connection().Pg().InTransaction();
  Query = std::make_unique<TPgReader>(Connection().Pg(), sql);
  // A negative WriteAheadBytes becomes 0, which still lets a single value in, since an empty queue
  // always has room.
  Writes =
      std::make_unique<TLobWriteQueue>(std::max<qint64>(0, WriteAheadBytes), 1024, WriterThreads);
}

void TLobRowConverter::Close() {
  FinishWrites();
  HasRow = false;
  LobFieldRef = -1;
  ReadsInTransaction = false;
  TLobConverter::Close();
}

void TLobRowConverter::CountTotal() {
  Status().Total = RecordCount;
}

qint64 TLobRowConverter::PendingRecords() const {
  // Adds the writes whose outcome is not yet taken to those dropped after a write that ended the
  // run.
  return (Writes ? Writes->Unsettled() : 0) + NotWritten;
}

void TLobRowConverter::QueueWrite(qint64 serial, qint64 bytes, TLobWriteQueue::TWrite write,
                                  const QString &key) {
  WriteSerials.push_back(serial);
  Writes->Push(bytes, std::move(write), key);
  // With no write-ahead, the write finishes and is reported before the next row is read.
  if (WriteAheadBytes <= 0)
    SettlePending();
}

void TLobRowConverter::QueueFailure(qint64 serial) {
  // The failure rides the queue as a zero-byte write that rethrows it, so it is reported in row
  // order among the real writes.
  QueueWrite(serial, 0, [failure = std::current_exception()] { std::rethrow_exception(failure); });
}

TLobWriteQueue::TReceive TLobRowConverter::Receiver() {
  // Query is empty when the run stopped during the count; the wait then only sleeps.
  return [this](int wakeFd, qint64 budget) {
    if (Query)
      Query->ReceiveUntil(wakeFd, budget);
  };
}

void TLobRowConverter::TakeFinishedWrites() {
  Writes->TakeFinished([this](const TLobWriteQueue::TOutcome &outcome) {
    const qint64 serial = WriteSerials.front();
    WriteSerials.pop_front();
    // Not run: an earlier failure halted the writers. The row is counted but not reported.
    if (!outcome.Ran) {
      ++NotWritten;
    } else if (outcome.Failure) {
      try {
        // Rethrown so that RecordFailure runs inside a catch block with this row's failure as the
        // current exception.
        std::rethrow_exception(outcome.Failure);
      } catch (...) {
        RecordFailure(QStringLiteral("Serial: ") + QString::number(serial));
      }
    }
  });
}

void TLobRowConverter::MakeRoom() {
  // WaitForRoom can return before there is room, so the check repeats.
  for (;;) {
    TakeFinishedWrites();
    if (Writes->HasRoom())
      return;
    Writes->WaitForRoom(Receiver());
  }
}

void TLobRowConverter::SettlePending() {
  if (!Writes)
    return;
  for (;;) {
    TakeFinishedWrites();
    if (Writes->Idle())
      return;
    Writes->WaitForAll(Receiver());
  }
}

void TLobRowConverter::FinishWrites() noexcept {
  if (!Writes)
    return;
  // A run that ended early still writes the values it received whole, and
  // its counts then say which rows are done. A write failing now that would
  // end the run adds nothing: the run has ended.
  for (bool settled = false; !settled;) {
    try {
      // Repeated until it returns without raising; each raise leaves the outcomes not yet taken
      // for the next pass.
      SettleAndCount();
      settled = true;
    } catch (...) {
    }
  }
  Writes.reset();
  WriteSerials.clear();
}
