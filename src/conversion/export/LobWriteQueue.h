#pragma once
// Writes the export's and the merge's values on a thread of their own, so that
// the next rows arrive from the server while the previous ones go to the
// disk: a run then takes about as long as the slower of the two, not their sum.
//
// Writes begin in the order they were queued, on one writer or on several
// (many small files are written faster side by side: much of a new file's
// cost is the file system's bookkeeping, not the copy), and their outcomes
// come back to the run's thread in the order of the writes, so rows are
// reported as a single thread would report them. Writes that share a key (the
// file they write) never run side by side and run in their order, so the last
// value queued for a file is the one it keeps. A write whose failure ends the
// run (no later value can be written either) halts the writers: the writes
// queued after it that had not begun never run and come back as not run; one
// already under way on another writer ends as it would have.
//
// What waits in the queue is bounded: a few small values, or one large one.
// While the queue is full, the run's thread may take in the next row's bytes
// from the server (TPgReader::ReceiveUntil) but keeps it unparsed, so that
// memory holds the value being written and the one arriving, not more.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TLobWriteQueue {
public:
  // What became of one queued write.
  struct TOutcome {
    bool Ran = false;
    // Null when it succeeded (or did not run).
    std::exception_ptr Failure;
  };
  using TWrite = std::function<void()>;
  // Takes in data while the queue waits for the writer, returning once wakeFd
  // is readable (or sooner); budget as for TPgReader::ReceiveUntil.
  using TReceive = std::function<void(int wakeFd, qint64 budget)>;

  // roomBytes: the writes may hold this much before the queue counts as full
  // (one write of any size always fits); roomWrites bounds their number.
  // writers: how many writes may run side by side.
  explicit TLobWriteQueue(qint64 roomBytes = 1024 * 1024, int roomWrites = 1024, int writers = 1);
  // Writes not begun are dropped; one under way ends first.
  ~TLobWriteQueue();
  TLobWriteQueue(const TLobWriteQueue &) = delete;
  TLobWriteQueue &operator=(const TLobWriteQueue &) = delete;

  // Queues a write of a value of bytes bytes; write runs on a writer thread
  // and owns what it writes. A write with a key waits for an earlier one of
  // the same key to end before it begins (none: no such wait). It never blocks.
  void Push(qint64 bytes, TWrite write, const QString &key = {});
  // Hands the outcomes of the finished writes, in order, to take, until take
  // raises: the outcome it raised for is gone but stays counted in Unsettled,
  // as its row was never settled.
  void TakeFinished(const std::function<void(const TOutcome &)> &take);
  // Whether another value may be queued now.
  bool HasRoom() const;
  // No write is queued or under way, and every outcome was taken.
  bool Idle() const;
  // Writes queued whose outcome was not taken yet.
  qint64 Unsettled() const { return FUnsettled; }
  // Until the writes waiting have drained to half the room (a large one: until
  // it is done), so that the run's thread wakes once for many small writes;
  // at once when that holds already. receive, when given, takes in data meanwhile.
  void WaitForRoom(const TReceive &receive);
  // Until no write is queued or under way.
  void WaitForAll(const TReceive &receive);

private:
  struct TQueued {
    qint64 Bytes = 0;
    TWrite Write;
    QString Key;
    // Its place among the writes pushed, from 0.
    qint64 Slot = 0;
  };

  void WriterLoop();
  bool CanBegin() const;
  void Finish(const TQueued &queued, TOutcome outcome);
  void Wait(const TReceive &receive, bool untilEmpty);
  bool LowWater() const;
  bool WakeDue() const;
  void WakeRunThread();
  void ClearWake();

  const qint64 RoomBytes;
  const int RoomWrites;
  int WakeFd = -1;

  mutable std::mutex Lock;
  std::condition_variable Work;
  std::deque<TQueued> Waiting;
  // The outcome of every write not taken yet, from the oldest (slot
  // FirstSlot) on; empty while the write waits or runs.
  std::deque<std::optional<TOutcome>> Outcomes;
  qint64 FirstSlot = 0;
  qint64 NextSlot = 0;
  // The keys of the writes running.
  QStringList RunningKeys;
  // Bytes and writes queued and not finished; under Lock.
  qint64 QueuedBytes = 0;
  int QueuedWrites = 0;
  int IdleWriters = 0;
  bool Quit = false;
  bool Halted = false;
  // The run's thread sleeps on WakeFd until the writes drain to half the room,
  // or until none is left; under Lock.
  bool RunThreadWaits = false;
  bool WakeWhenEmpty = false;

  // The run's thread's own count.
  qint64 FUnsettled = 0;
  std::vector<std::thread> Writers;
};
