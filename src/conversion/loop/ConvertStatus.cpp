#include "conversion/loop/ConvertStatus.h"

#include "conversion/loop/TimeFormats.h"

TConvertStatus::TConvertStatus() : FClock(TickCount) {}

void TConvertStatus::SetClock(TClock clock) {
  FClock = clock ? std::move(clock) : TClock(TickCount);
}

void TConvertStatus::MarkStart(double startTick) {
  Done = 0;
  Failed = 0;
  ErrorText.clear();
  StartTick = startTick;
  Fire(OnStart);
}

void TConvertStatus::FixTotal() {
  if (Failed == 0)
    Total = Done;
  else if (Total >= 0 && Total < Done + Failed)
    Total = Done + Failed;
}

void TConvertStatus::Fire(const TNotify &notify) {
  if (!notify)
    return;
  // A handler may bind another outputer while it runs; the copy keeps the
  // running one alive until it returns.
  const TNotify running = notify;
  running(*this);
}
