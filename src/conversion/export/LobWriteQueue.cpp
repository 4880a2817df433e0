#include "conversion/export/LobWriteQueue.h"

#include "conversion/loop/IterativeConverter.h"
#include "platform/core/Exception.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

TLobWriteQueue::TLobWriteQueue(qint64 roomBytes, int roomWrites)
    : RoomBytes(roomBytes), RoomWrites(roomWrites) {
  WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (WakeFd < 0)
    throw EQuenbyError(QStringLiteral("The file writer cannot be started: %1")
                           .arg(QString::fromLocal8Bit(::strerror(errno))));
  Writer = std::thread([this] { WriterLoop(); });
}

TLobWriteQueue::~TLobWriteQueue() {
  {
    const std::lock_guard<std::mutex> guard(Lock);
    Quit = true;
  }
  Work.notify_one();
  Writer.join();
  ::close(WakeFd);
}

void TLobWriteQueue::Push(qint64 bytes, TWrite write) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> guard(Lock);
    if (Halted) {
      Done.push_back({});
    } else {
      Waiting.push_back({bytes, std::move(write)});
      QueuedBytes += bytes;
      ++QueuedWrites;
      wake = WriterIdle;
    }
  }
  ++FUnsettled;
  if (wake)
    Work.notify_one();
}

bool TLobWriteQueue::HasRoom() const {
  const std::lock_guard<std::mutex> guard(Lock);
  return QueuedWrites == 0 || (QueuedBytes < RoomBytes && QueuedWrites < RoomWrites);
}

void TLobWriteQueue::TakeFinished(const std::function<void(const TOutcome &)> &take) {
  for (;;) {
    TOutcome outcome;
    {
      const std::lock_guard<std::mutex> guard(Lock);
      if (Done.empty())
        return;
      outcome = std::move(Done.front());
      Done.pop_front();
    }
    take(outcome);
    --FUnsettled;
  }
}

bool TLobWriteQueue::Idle() const {
  const std::lock_guard<std::mutex> guard(Lock);
  return QueuedWrites == 0 && Done.empty();
}

bool TLobWriteQueue::LowWater() const {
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
  ClearWake();
  const std::lock_guard<std::mutex> guard(Lock);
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

void TLobWriteQueue::WriterLoop() {
  std::unique_lock<std::mutex> guard(Lock);
  for (;;) {
    WriterIdle = Waiting.empty() && !Quit;
    Work.wait(guard, [this] { return Quit || !Waiting.empty(); });
    WriterIdle = false;
    if (Quit)
      return;
    TQueued queued = std::move(Waiting.front());
    Waiting.pop_front();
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
    QueuedBytes -= queued.Bytes;
    --QueuedWrites;
    Done.push_back(std::move(outcome));
    if (Done.back().Failure && TIterativeConverter::EndsRun(Done.back().Failure)) {
      Halted = true;
      for (; !Waiting.empty(); Waiting.pop_front()) {
        QueuedBytes -= Waiting.front().Bytes;
        --QueuedWrites;
        Done.push_back({});
      }
    }
    if (RunThreadWaits && WakeDue()) {
      RunThreadWaits = false;
      WakeRunThread();
    }
  }
}
