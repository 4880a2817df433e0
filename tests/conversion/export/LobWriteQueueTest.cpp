// The writer's thread: outcomes in the order of the writes, a failure that
// ends the run halting it, the bound on what waits, and waking the run's
// thread that takes in data meanwhile.

#include "conversion/export/LobWriteQueue.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

struct TTaken {
  std::vector<bool> Ran;
  QStringList Failures;
};

// Takes every outcome until the queue is idle.
TTaken TakeAll(TLobWriteQueue &queue) {
  TTaken taken;
  while (!queue.Idle()) {
    queue.TakeFinished([&](const TLobWriteQueue::TOutcome &outcome) {
      taken.Ran.push_back(outcome.Ran);
      QString failure;
      if (outcome.Failure) {
        try {
          std::rethrow_exception(outcome.Failure);
        } catch (const EQuenbyError &e) {
          failure = e.Message();
        }
      }
      taken.Failures << failure;
    });
    queue.WaitForAll(nullptr);
  }
  return taken;
}

TEST(LobWriteQueue, OutcomesComeInTheOrderOfTheWritesAndARunEndingFailureHalts) {
  TLobWriteQueue queue;
  std::vector<int> written;
  const auto write = [&](int n) { return [&written, n] { written.push_back(n); }; };
  queue.Push(1, write(1));
  queue.Push(1, [] { throw EQuenbyError("one file"); });
  queue.Push(1, write(3));
  queue.Push(1, [] { throw EQuenbyError("the disk is full", TErrorKind::FileSystem); });
  queue.Push(1, write(5));
  EXPECT_EQ(queue.Unsettled(), 5);
  const TTaken taken = TakeAll(queue);
  EXPECT_EQ(written, (std::vector<int>{1, 3}));
  EXPECT_EQ(taken.Ran, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(taken.Failures, (QStringList{"", "one file", "", "the disk is full", ""}));
  EXPECT_EQ(queue.Unsettled(), 0);

  // Once halted, later writes come back as not run.
  queue.Push(1, write(6));
  EXPECT_EQ(TakeAll(queue).Ran, std::vector<bool>{false});
  EXPECT_EQ(written, (std::vector<int>{1, 3}));
}

TEST(LobWriteQueue, AnOutcomeWhoseTakingRaisesStaysUnsettled) {
  TLobWriteQueue queue;
  queue.Push(1, [] {});
  queue.Push(1, [] {});
  queue.WaitForAll(nullptr);
  int calls = 0;
  EXPECT_THROW(queue.TakeFinished([&](const TLobWriteQueue::TOutcome &) {
    ++calls;
    throw EQuenbyError("the run ends");
  }),
               EQuenbyError);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(queue.Unsettled(), 2);
  EXPECT_EQ(TakeAll(queue).Ran, std::vector<bool>{true});
  EXPECT_EQ(queue.Unsettled(), 1);
}

TEST(LobWriteQueue, RoomIsBoundedByBytesAndWritesAndOneWriteAlwaysFits) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  TLobWriteQueue queue(100, 3);
  EXPECT_TRUE(queue.HasRoom());
  queue.Push(1000, [released] { released.wait(); });
  EXPECT_FALSE(queue.HasRoom()) << "one write beyond the bytes";
  release.set_value();
  TakeAll(queue);
  EXPECT_TRUE(queue.HasRoom());

  std::promise<void> release2;
  std::shared_future<void> released2 = release2.get_future().share();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(queue.HasRoom()) << i;
    queue.Push(1, [released2] { released2.wait(); });
  }
  EXPECT_FALSE(queue.HasRoom()) << "three writes";
  release2.set_value();
  TakeAll(queue);
}

// While the run's thread waits it is handed the wake descriptor and the bytes
// the writes hold; the end of a write makes that descriptor readable.
TEST(LobWriteQueue, AWaitingThreadReceivesUntilTheWriteEnds) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  TLobWriteQueue queue;
  queue.Push(5000, [released] { released.wait(); });
  int calls = 0;
  qint64 budget = -1;
  queue.WaitForAll([&](int wakeFd, qint64 bytes) {
    ++calls;
    budget = bytes;
    pollfd wake = {wakeFd, POLLIN, 0};
    EXPECT_EQ(::poll(&wake, 1, 0), 0) << "awake before the write ended";
    release.set_value();
    EXPECT_EQ(::poll(&wake, 1, 10000), 1);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(budget, 5000);
  EXPECT_EQ(TakeAll(queue).Ran, std::vector<bool>{true});
  // With nothing under way there is nothing to wait for.
  queue.WaitForRoom([&](int, qint64) { ++calls; });
  queue.WaitForAll([&](int, qint64) { ++calls; });
  EXPECT_EQ(calls, 1);
}

// Many small writes wake the waiting thread once they have drained to half
// the room, not after each one.
TEST(LobWriteQueue, ManySmallWritesWakeTheWaitingThreadAtHalfTheRoom) {
  std::vector<std::promise<void>> releases(4);
  TLobWriteQueue queue(1000, 4);
  for (std::promise<void> &release : releases)
    queue.Push(1, [released = release.get_future().share()] { released.wait(); });
  EXPECT_FALSE(queue.HasRoom());
  int calls = 0;
  queue.WaitForRoom([&](int wakeFd, qint64 bytes) {
    ++calls;
    EXPECT_EQ(bytes, 4);
    pollfd wake = {wakeFd, POLLIN, 0};
    releases[0].set_value();
    EXPECT_EQ(::poll(&wake, 1, 200), 0) << "woken with three writes left";
    releases[1].set_value();
    EXPECT_EQ(::poll(&wake, 1, 10000), 1);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(queue.HasRoom());
  releases[2].set_value();
  releases[3].set_value();
  EXPECT_EQ(TakeAll(queue).Ran, std::vector<bool>(4, true));
}

TEST(LobWriteQueue, EndingDropsTheWritesNotBegun) {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  std::thread releaser;
  {
    TLobWriteQueue queue;
    queue.Push(1, [&, released] {
      started.set_value();
      released.wait();
      ++ran;
    });
    queue.Push(1, [&] { ++ran; });
    started.get_future().wait();
    releaser = std::thread([&] { release.set_value(); });
  }
  releaser.join();
  EXPECT_EQ(ran.load(), 1);
}

} // namespace

// Writers side by side: a slow write holds back no later one, yet the
// outcomes still come in the order of the writes.
TEST(LobWriteQueue, WritesSideBySideReportInTheirOrder) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> secondDone;
  TLobWriteQueue queue(1000, 10, 2);
  queue.Push(1, [released] { released.wait(); });
  queue.Push(1, [&] { secondDone.set_value(); });
  // The second write ends while the first one is still under way.
  secondDone.get_future().wait();
  int taken = 0;
  queue.TakeFinished([&](const TLobWriteQueue::TOutcome &) { ++taken; });
  EXPECT_EQ(taken, 0) << "an outcome came before the first write's";
  release.set_value();
  EXPECT_EQ(TakeAll(queue).Ran, std::vector<bool>(2, true));
}

// Writes of one key never overlap, and they run in their order, so the last
// value queued for a file is the one it keeps.
TEST(LobWriteQueue, WritesOfOneKeyRunOneAfterTheOther) {
  std::mutex lock;
  std::condition_variable changed;
  QStringList running;
  QStringList log;
  bool overlapped = false;
  // Each write stays under way until another of its key begins or a moment
  // has passed, so that a wrong overlap shows.
  const auto write = [&](const QString &key, const QString &name) {
    return [&, key, name] {
      std::unique_lock<std::mutex> guard(lock);
      overlapped = overlapped || running.contains(key);
      running << key;
      log << name;
      changed.notify_all();
      changed.wait_for(guard, std::chrono::milliseconds(50),
                       [&] { return running.count(key) > 1; });
      running.removeOne(key);
    };
  };
  TLobWriteQueue queue(1000, 10, 2);
  queue.Push(1, write("a.bin", "a1"), "a.bin");
  queue.Push(1, write("a.bin", "a2"), "a.bin");
  queue.Push(1, write("b.bin", "b1"), "b.bin");
  queue.Push(1, write("a.bin", "a3"), "a.bin");
  EXPECT_EQ(TakeAll(queue).Ran, std::vector<bool>(4, true));
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(QStringList(log.filter("a")), (QStringList{"a1", "a2", "a3"}));
}

// A failure ending the run lets an earlier write still under way on the other
// writer end as it would have; the writes not begun never run.
TEST(LobWriteQueue, AHaltLetsTheEarlierWriteUnderWayFinish) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> written{0};
  // Room for two writes: the run's thread wakes once one is left.
  TLobWriteQueue queue(1000, 2, 2);
  queue.Push(1, [&, released] {
    released.wait();
    ++written;
  });
  queue.Push(1, [] { throw EQuenbyError("the disk is full", TErrorKind::FileSystem); });
  queue.Push(1, [&] { written += 10; });
  queue.Push(1, [&] { written += 10; });
  // Only the first write is left once the failure has halted the writers.
  queue.WaitForRoom(nullptr);
  release.set_value();
  const TTaken outcomes = TakeAll(queue);
  EXPECT_EQ(written.load(), 1);
  EXPECT_EQ(outcomes.Ran, (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(outcomes.Failures, (QStringList{"", "the disk is full", "", ""}));
}
