#pragma once
// What the tests of the conversion loop share: an in-memory source that
// traces every step it takes and can be made to fail at any of them, the
// global log's error lines, and events posted while records are read.

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "conversion/loop/IterativeConverter.h"
#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <set>
#include <utility>

namespace looptest {

// Where a test can make the run fail, other than in a record.
enum class TFaultAt { None, Open, CountTotal, HasNext, Next, OnProgress, EndConvert };

// A source of Records records that reports every step it takes in Trace.
class TTableConverter : public TIterativeConverter {
public:
  int Records = 0;
  qint64 Counted = 0;
  std::set<int> Failing; // records whose conversion fails
  TErrorKind FailKind = TErrorKind::General;
  int DoubleFault = -1; // a record counted as two failures
  int StopDuring = -1;  // the record during which Stop is asked
  bool Skip = false;
  TFaultAt FaultAt = TFaultAt::None;
  int FaultRecord = 0; // for HasNext and Next: at which record
  bool CloseRaises = false;
  double MsPerRecord = 0; // time each record takes on the clock below
  std::function<void(int)> DuringRecord;
  std::function<void()> DuringOpen;

  QStringList Trace;
  double Clock = 0;
  int Read = 0; // records Next moved to

  TTableConverter() {
    Status().SetClock([this] { return Clock; });
    Status().OnStart = [this](TConvertStatus &) { Trace << "start"; };
    Status().OnFinish = [this](TConvertStatus &) { Trace << "finish"; };
    Status().OnError = [this](TConvertStatus &) { Trace << "error"; };
    Status().OnProgress = [this](TConvertStatus &s) {
      Trace << QString("progress %1").arg(s.Done);
      if (FaultAt == TFaultAt::OnProgress)
        throw EQuenbyError("progress fault");
    };
  }

  using TIterativeConverter::Counter;

protected:
  void Open() override {
    Trace << "open";
    Read = 0;
    Fault(TFaultAt::Open, "open fault");
    if (DuringOpen)
      DuringOpen();
  }
  void Close() override {
    Trace << "close";
    if (CloseRaises)
      throw EQuenbyError("close fault");
  }
  bool SkipConvert() override { return Skip; }
  void CountTotal() override {
    Trace << "count";
    Fault(TFaultAt::CountTotal, "count fault");
    Status().Total = Counted;
  }
  bool HasNext() override {
    if (Read == FaultRecord)
      Fault(TFaultAt::HasNext, "has-next fault");
    return Read < Records;
  }
  void Next() override {
    if (Read == FaultRecord)
      Fault(TFaultAt::Next, "next fault");
    Trace << QString("next %1").arg(Read);
    ++Read;
  }
  void ConvertOneRecord() override {
    const int record = int(Counter());
    Clock += MsPerRecord;
    if (record == StopDuring)
      Stop();
    if (DuringRecord)
      DuringRecord(record);
    try {
      if (Failing.count(record))
        throw EQuenbyError(QString("record %1 failed").arg(record), FailKind);
    } catch (...) {
      RecordFailure(QString("Serial: %1").arg(record + 1));
      if (record == DoubleFault)
        RecordFailure("again");
    }
  }
  void AfterConvertLoop() override { Trace << "after loop"; }
  void EndConvert() override {
    Fault(TFaultAt::EndConvert, "end fault");
    TIterativeConverter::EndConvert();
  }

private:
  void Fault(TFaultAt at, const char *message) {
    if (FaultAt == at)
      throw EQuenbyError(message);
  }
};

// The global log's error lines while a test runs.
class GlobalErrors {
public:
  GlobalErrors() {
    Appender.WithErrorLevel();
    TLog::Global().AddAppender(&Appender);
  }
  QStringList Messages() const {
    QStringList messages;
    for (const QString &line : Appender.Lines())
      messages << line.section("[error]\t", 1);
    return messages;
  }
  void Clear() { Appender.Clear(); }

private:
  TMemoryLogAppender Appender;
};

// Runs a function at the next pass of the event loop.
inline void Post(std::function<void()> call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// Has the converter read the records, each taking the time given, and post
// during each an event that traces "event N" when the loop lets it run.
inline void PostEventsWhileReading(TTableConverter &converter, int records, double msPerRecord) {
  converter.Records = records;
  converter.Counted = records;
  converter.MsPerRecord = msPerRecord;
  converter.DuringRecord = [&converter](int record) {
    Post([&converter, record] { converter.Trace << QString("event %1").arg(record); });
  };
}

} // namespace looptest
