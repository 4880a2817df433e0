/*
 * Installs one handler for SIGTERM, SIGINT and SIGHUP while the object lives. The handler records
 * the signal and raises the stop request for all converters, and the destructor puts back the
 * handlers saved in Previous, index by index.
 */
#include "tasks/StopSignals.h"

#include "conversion/loop/IterativeConverter.h"

#include <array>
#include <csignal>

namespace {

constexpr std::array<int, 3> StopSignalNumbers = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t ReceivedSignal = 0;
std::array<struct sigaction, StopSignalNumbers.size()> Previous{};

extern "C" void HandleStopSignal(int signal) {
  ReceivedSignal = signal;
  TIterativeConverter::RequestStopAll();
}

} // namespace

TStopSignals::TStopSignals() {
  // Cleared here because nothing else resets it; the destructor leaves the last signal in place.
  ReceivedSignal = 0;
  TIterativeConverter::ClearStopAll();
  struct sigaction action {};
  action.sa_handler = HandleStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on; the loop looks at the request between records.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (size_t i = 0; i < StopSignalNumbers.size(); ++i)
    sigaction(StopSignalNumbers[i], &action, &Previous[i]);
}

TStopSignals::~TStopSignals() {
  for (size_t i = 0; i < StopSignalNumbers.size(); ++i)
    sigaction(StopSignalNumbers[i], &Previous[i], nullptr);
  TIterativeConverter::ClearStopAll();
}

int TStopSignals::Received() const {
  return ReceivedSignal;
}

QString TStopSignals::Name(int signal) {
  switch (signal) {
  case SIGTERM:
    return QStringLiteral("SIGTERM");
  case SIGINT:
    return QStringLiteral("SIGINT");
  case SIGHUP:
    return QStringLiteral("SIGHUP");
  default:
    return QStringLiteral("signal %1").arg(signal);
  }
}
