#include "conversion/loop/IterativeConverter.h"

#include "app/App.h"
#include "app/Log.h"
#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <atomic>

namespace {

// The server's code of a statement cancelled on request.
constexpr char QueryCanceledState[] = "57014";

// Lock-free, so a signal handler may set it.
std::atomic<bool> StopAll{false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

class TIterativeConverter::TRunGuard {
public:
  explicit TRunGuard(bool &running) : Running(running) {
    if (Running)
      throw EQuenbyError(QStringLiteral("The conversion is already running; it cannot be "
                                        "started again before it ends."));
    Running = true;
  }
  ~TRunGuard() { Running = false; }
  TRunGuard(const TRunGuard &) = delete;
  TRunGuard &operator=(const TRunGuard &) = delete;

private:
  bool &Running;
};

TIterativeConverter::TIterativeConverter() : FStatus(std::make_unique<TConvertStatus>()) {}

TIterativeConverter::~TIterativeConverter() {
  Stop();
}

void TIterativeConverter::RequestStopAll() noexcept {
  StopAll.store(true);
}

void TIterativeConverter::ClearStopAll() noexcept {
  StopAll.store(false);
}

bool TIterativeConverter::StopAllRequested() noexcept {
  return StopAll.load();
}

bool TIterativeConverter::EndsRun(const std::exception_ptr &failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EQuenbyError &e) {
    return e.Kind() == TErrorKind::ConnectionLost || e.Kind() == TErrorKind::FileSystem;
  } catch (...) {
    return false;
  }
}

bool TIterativeConverter::IsCancelled(const std::exception_ptr &failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EQuenbyError &e) {
    return e.SqlState() == QLatin1String(QueryCanceledState);
  } catch (...) {
    return false;
  }
}

bool TIterativeConverter::Run() {
  const TRunGuard guard(FRunning);
  FBegun = false;
  // Cleared here and nowhere later: a Stop while the source opens (its count
  // or first row may take long) holds for the whole run.
  FStopped = false;
  LastTick = RunStartTick = FStatus->Now();
  try {
    if (!OpenUnlessStopped()) {
      FinishStoppedBeforeStart();
    } else if (!SkipConvert()) {
      BeginConvert();
      ConvertLoop();
      EndConvert();
    }
  } catch (...) {
    CloseAfterFailure();
    throw;
  }
  Close();
  return true;
}

void TIterativeConverter::CloseAfterFailure() noexcept {
  // The failure that ended the run is what the caller must see; one of
  // Close would hide it.
  try {
    Close();
  } catch (...) {
    TLog::Global().Error(QStringLiteral("Closing the conversion after a failure failed too: ") +
                         TApp::CurrentExceptionMessage());
  }
}

bool TIterativeConverter::StoppedByCancel() const {
  return Stopped() && IsCancelled(std::current_exception());
}

// Runs step; false when a Stop cancelled the statement it waited on, which
// ends the run there rather than failing it.
bool TIterativeConverter::UnlessStopped(const std::function<void()> &step) {
  try {
    step();
    return true;
  } catch (...) {
    if (!StoppedByCancel())
      throw;
    return false;
  }
}

// False when a Stop cancelled a statement of the opening.
bool TIterativeConverter::OpenUnlessStopped() {
  return UnlessStopped([this] { Open(); });
}

// The source is half open: nothing is counted or read, and the run shows as a
// stopped run of no record.
void TIterativeConverter::FinishStoppedBeforeStart() {
  LoggedErrors = 0;
  FStatus->Total = -1;
  MarkStart();
  FStatus->MarkFinish();
}

void TIterativeConverter::BeginConvert() {
  LoggedErrors = 0;
  CountTotal();
  MarkStart();
}

// The run's time is the time the user waits for it: from the start of Run,
// so its opening, an import's folder scan and the count are in it, and a run
// stopped before its first record shows that wait, not a millisecond.
void TIterativeConverter::MarkStart() {
  FStatus->MarkStart(RunStartTick);
  FBegun = true;
}

void TIterativeConverter::EndConvert() {
  if (!Stopped())
    FStatus->FixTotal();
  FStatus->MarkFinish();
}

void TIterativeConverter::ConvertLoop() {
  FCounter = 0;
  Handled = 0;
  LastTick = FStatus->Now();
  while (SourceHasNext()) {
    if (ShouldStop() || !SourceNext())
      break;
    ConvertOneRecord();
    Handled = FCounter + 1;
    DoAfterConvertSome();
    ++FCounter;
  }
  SettleAndCount();
  AfterConvertLoop();
}

// A Stop during the wait for the next record cancels it; the records before
// it are the run's.
bool TIterativeConverter::SourceHasNext() {
  bool more = false;
  return UnlessStopped([&] { more = HasNext(); }) && more;
}

bool TIterativeConverter::SourceNext() {
  return UnlessStopped([this] { Next(); });
}

bool TIterativeConverter::KeepGoing() {
  if (PumpDue())
    PumpMessages();
  return !Stopped();
}

void TIterativeConverter::SettleAndCount() {
  SettlePending();
  UpdateDoneCount();
}

// The run holds the thread; about once a second the windows repaint and a
// Stop button gets its click (a command-line run has nothing pending). What is
// pending is settled first, so the progress shown then is stored, and an event
// that uses the same source finds it at rest.
void TIterativeConverter::DoAfterConvertSome() {
  const bool pump = PumpDue();
  if (pump)
    SettlePending();
  UpdateDoneCount();
  FStatus->FireProgress();
  if (pump)
    PumpMessages();
}

void TIterativeConverter::UpdateDoneCount() {
  const qint64 done = Handled - FStatus->Failed - PendingRecords();
  FStatus->Done = done < 0 ? 0 : done;
}

bool TIterativeConverter::PumpDue() const {
  return FStatus->Now() - LastTick > PumpIntervalMs;
}

void TIterativeConverter::PumpMessages() {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents();
  LastTick = FStatus->Now();
}

void TIterativeConverter::RecordError(const QString &context, const QString &message) {
  FStatus->ErrorText = context + QStringLiteral("\r\n") + message;
  FStatus->FireError();
  LogFirstErrors(message);
}

void TIterativeConverter::RecordFailure(const QString &context) {
  if (EndsRun(std::current_exception()))
    throw;
  const QString message = TApp::CurrentExceptionMessage();
  ++FStatus->Failed;
  RecordError(context, message);
}

void TIterativeConverter::LogFirstErrors(const QString &message) {
  if (LoggedErrors >= MaxLoggedErrors)
    return;
  TLog::Global().Error(message);
  ++LoggedErrors;
}
