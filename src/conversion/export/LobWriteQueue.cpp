/*
 * Runs queued writes on writer threads and returns their outcomes in queue order. Push appends a
 * write to Waiting and an empty slot to Outcomes. A writer takes the front of Waiting under Lock,
 * runs it unlocked, and Finish stores the result in slot Slot - FirstSlot. TakeFinished pops
 * filled slots from the front and stops at the first empty one. The run's thread sleeps on the
 * eventfd WakeFd, either in poll or in the receive callback, and Finish writes to it once the
 * wait's condition holds.
 */
#include "conversion/export/LobWriteQueue.h"

#include "conversion/loop/IterativeConverter.h"
#include "platform/core/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

TLobWriteQueue::TLobWriteQueue(qint64 roomBytes, int roomWrites, int writers)
    : RoomBytes(roomBytes), RoomWrites(roomWrites) {
  // Non-blocking, so ClearWake's read returns at once when nothing was signalled.
  WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (WakeFd < 0)
    throw EQuenbyError(QStringLiteral("The file writer cannot be started: %1")
                           .arg(QString::fromLocal8Bit(::strerror(errno))));
  // At least one writer starts even when writers is 0 or less.
  for (int n = 0; n < std::max(1, writers); ++n)
    Writers.emplace_back([this] { WriterLoop(); });
}

TLobWriteQueue::~TLobWriteQueue() {
  {
    const std::lock_guard<std::mutex> guard(Lock);
    // Set under Lock so a writer cannot test its wait condition, miss Quit, and then sleep.
    Quit = true;
  }
  Work.notify_all();
  for (std::thread &writer : Writers)
    writer.join();
  ::close(WakeFd);
}

void TLobWriteQueue::Push(qint64 bytes, TWrite write, const QString &key) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> guard(Lock);
    // After a halt a new write is not kept: it gets a not-run outcome at once, so its slot still
    // lines up.
    if (Halted) {
      Outcomes.push_back(TOutcome{});
    } else {
      Waiting.push_back({bytes, std::move(write), key, NextSlot});
      Outcomes.push_back(std::nullopt);
      QueuedBytes += bytes;
      ++QueuedWrites;
      // Only an idle writer needs waking; a busy one checks Waiting again when its write ends.
      wake = IdleWriters > 0;
    }
    // Advanced on both branches, so each slot is the write's index among all pushes.
    ++NextSlot;
  }
  ++FUnsettled;
  if (wake)
    Work.notify_one();
}

bool TLobWriteQueue::HasRoom() const {
  const std::lock_guard<std::mutex> guard(Lock);
  // An empty queue takes a value of any size; with 1 MiB of room a 5 MiB value is queued, and the
  // next one waits until it is done.
  return QueuedWrites == 0 || (QueuedBytes < RoomBytes && QueuedWrites < RoomWrites);
}

void TLobWriteQueue::TakeFinished(const std::function<void(const TOutcome &)> &take) {
  for (;;) {
    TOutcome outcome;
    {
      const std::lock_guard<std::mutex> guard(Lock);
      // Stops at the first write not yet finished, even when later ones are done, to keep the
      // order.
      if (Outcomes.empty() || !Outcomes.front())
        return;
      outcome = std::move(*Outcomes.front());
      Outcomes.pop_front();
      // Keeps Slot - FirstSlot a valid index for Finish.
      ++FirstSlot;
    }
    // Called outside Lock; if take raises, FUnsettled is not decremented.
    take(outcome);
    --FUnsettled;
  }
}

bool TLobWriteQueue::Idle() const {
  const std::lock_guard<std::mutex> guard(Lock);
  return QueuedWrites == 0 && Outcomes.empty();
}

bool TLobWriteQueue::LowWater() const {
  // With 1 MiB and 1024 writes of room, this holds at 512 KiB and 512 writes or fewer.
  return QueuedWrites == 0 || (QueuedBytes <= RoomBytes / 2 && QueuedWrites <= RoomWrites / 2);
}

bool TLobWriteQueue::WakeDue() const {
  return WakeWhenEmpty ? QueuedWrites == 0 : LowWater();
}

void TLobWriteQueue::WaitForRoom(const TReceive &receive) {
  Wait(receive, false);
}

void TLobWriteQueue::WaitForAll(const TReceive &receive) {
  Wait(receive, true);
}

void TLobWriteQueue::Wait(const TReceive &receive, bool untilEmpty) {
  qint64 budget = 0;
  {
    const std::lock_guard<std::mutex> guard(Lock);
    WakeWhenEmpty = untilEmpty;
    if (WakeDue())
      return;
    // Set before Lock is released, so a write that finishes after that still signals WakeFd.
    RunThreadWaits = true;
    budget = QueuedBytes;
  }
  if (receive) {
    receive(WakeFd, budget);
  } else {
    pollfd wake = {WakeFd, POLLIN, 0};
    while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
  }
  // Reading the eventfd resets its count, so the next poll blocks again.
  ClearWake();
  const std::lock_guard<std::mutex> guard(Lock);
  // Cleared here too, for when receive returned before any write signalled.
  RunThreadWaits = false;
}

void TLobWriteQueue::ClearWake() {
  std::uint64_t count = 0;
  while (::read(WakeFd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

void TLobWriteQueue::WakeRunThread() {
  const std::uint64_t one = 1;
  while (::write(WakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Writes begin in their order: one whose key is being written holds back
// those after it too.
bool TLobWriteQueue::CanBegin() const {
  // Only the front may begin, so a keyed write that is blocked also holds back unkeyed writes
  // behind it.
  return !Waiting.empty() &&
         (Waiting.front().Key.isEmpty() || !RunningKeys.contains(Waiting.front().Key));
}

void TLobWriteQueue::WriterLoop() {
  std::unique_lock<std::mutex> guard(Lock);
  for (;;) {
    ++IdleWriters;
    Work.wait(guard, [this] { return Quit || CanBegin(); });
    --IdleWriters;
    // Quit wins over waiting writes: those not begun never run.
    if (Quit)
      return;
    TQueued queued = std::move(Waiting.front());
    Waiting.pop_front();
    // Recorded before unlocking, so no other writer begins the same key meanwhile.
    if (!queued.Key.isEmpty())
      RunningKeys << queued.Key;
    // Another writer may take the next one meanwhile.
    if (IdleWriters > 0 && CanBegin())
      Work.notify_one();
    // The write runs without Lock, so Push and TakeFinished go on during it.
    guard.unlock();
    TOutcome outcome{true, nullptr};
    try {
      queued.Write();
    } catch (...) {
      outcome.Failure = std::current_exception();
    }
    // The value goes before the run's thread hears of it, so that memory
    // never holds more than the queue's bound.
    queued.Write = nullptr;
    guard.lock();
    Finish(queued, std::move(outcome));
  }
}

void TLobWriteQueue::Finish(const TQueued &queued, TOutcome outcome) {
  if (!queued.Key.isEmpty())
    RunningKeys.removeOne(queued.Key);
  QueuedBytes -= queued.Bytes;
  --QueuedWrites;
  const bool endsRun = outcome.Failure && TIterativeConverter::EndsRun(outcome.Failure);
  Outcomes[queued.Slot - FirstSlot] = std::move(outcome);
  if (endsRun) {
    Halted = true;
    // The writes not yet begun are dropped with not-run outcomes, and their bytes leave the count;
    // writes already under way on other writers carry on.
    for (; !Waiting.empty(); Waiting.pop_front()) {
      QueuedBytes -= Waiting.front().Bytes;
      --QueuedWrites;
      Outcomes[Waiting.front().Slot - FirstSlot] = TOutcome{};
    }
  }
  // A write held back by this one's key may begin now.
  if (!Waiting.empty())
    Work.notify_all();
  // The flag is cleared before signalling, so each wait gets at most one signal.
  if (RunThreadWaits && WakeDue()) {
    RunThreadWaits = false;
    WakeRunThread();
  }
}
