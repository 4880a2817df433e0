// The progress display of the dialogs, driven by a conversion status of the
// test's own with a clock the test moves: the refresh step, the status line,
// the percentage, the summary, and totals the bar cannot hold as they are.

#include "app/DataApp.h"
#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/IterativeConverterFixture.h"
#include "ui/taskdialogs/GUIProgressMonitor.h"
#include "ui/taskdialogs/ProgressConvertOutputer.h"

#include "support/QtPrint.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// Fixture that wires an outputer to its own widgets and to a TConvertStatus whose clock returns
// Clock, in milliseconds, which the cases move by hand.
class ProgressDisplayTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A global cap on the step; the step cases below show totals from 100000 up held at 1000.
    MaxProgressStep = 1000;
    Outputer.Setup(&Bar, &Status, &Error, &Percent, &Memo);
    // The status reads time only through this function, so elapsed and remaining times depend on
    // Clock alone.
    RunStatus.SetClock([this] { return Clock; });
    Outputer.SetStatus(&RunStatus);
    Outputer.Prepare();
  }
  // Total is set before MarkStart, so the start already shows it; 250 gives a step of 10.
  void Start(qint64 total) {
    RunStatus.Total = total;
    RunStatus.MarkStart();
  }
  // Clock and Done are set before FireProgress, so the display reads both; Reach(50, 6000) from a
  // start at 1000 is 50 records in 5 s.
  void Reach(qint64 done, double clock) {
    Clock = clock;
    RunStatus.Done = done;
    RunStatus.FireProgress();
  }

  QProgressBar Bar;
  QLabel Status, Error, Percent;
  QPlainTextEdit Memo;
  TConvertStatus RunStatus;
  double Clock = 1000;
  TProgressConvertOutputer Outputer;
};

} // namespace

// Totals under 100 (including -1 and 0) give 1, 100 to 999 give 10, and 1000 to 10000 give 100.
// Above that the step is about a hundredth of the total (25050 gives 250, 25150 gives 252) until
// the cap of 1000.
TEST(ProgressStepTest, StepGrowsWithTheTotalUpToTheCap) {
  MaxProgressStep = 1000;
  const struct {
    qint64 total, step;
  } cases[] = {{-1, 1},      {0, 1},       {99, 1},        {100, 10},      {500, 10},
               {999, 10},    {1000, 100},  {5000, 100},    {10000, 100},   {25050, 250},
               {25150, 252}, {50000, 500}, {100000, 1000}, {150000, 1000}, {5000000000, 1000}};
  for (const auto &c : cases)
    EXPECT_EQ(TProgressConvertOutputer::ComputeStep(c.total), c.step) << c.total;
}

TEST_F(ProgressDisplayTest, KnownTotalRefreshesEveryStepAndEndsWithTheSummary) {
  Start(250);
  EXPECT_EQ(Outputer.Monitor().Step(), 10);
  EXPECT_EQ(Status.text(), "0 records / 250 records    Elapsed: 00:00:00    Remaining: 00:00:00");

  Reach(50, 6000);
  // 50 of 250 records in 5 s is 10 per second, so the 200 left take 20 s, and 50 of 250 is 20 %.
  EXPECT_EQ(Status.text(), "50 records / 250 records    Elapsed: 00:00:05    Remaining: 00:00:20");
  EXPECT_EQ(Percent.text(), "20 %");
  EXPECT_EQ(Bar.value(), 50);
  EXPECT_EQ(Bar.maximum(), 250);
  EXPECT_EQ(Status.toolTip(), Status.text());

  Reach(55, 7000); // not a multiple of the step: nothing changes
  EXPECT_EQ(Bar.value(), 50);
  EXPECT_EQ(Percent.text(), "20 %");

  Clock = 11000;
  RunStatus.Done = 250;
  RunStatus.MarkFinish();
  // Clock 11000 minus the start at 1000 gives 10 s; the summary shows milliseconds, unlike the
  // running line.
  EXPECT_EQ(Status.text(), "250 records,    Elapsed: 00:00:10.000.    ");
  EXPECT_EQ(Percent.text(), "100 %");
  EXPECT_EQ(Bar.value(), 250);
  EXPECT_EQ(Memo.toPlainText(), "250 records,    Elapsed: 00:00:10.000.    ");
  EXPECT_TRUE(Error.text().isEmpty());
}

TEST_F(ProgressDisplayTest, FailedRecordsAreListedAndCountedInTheSummary) {
  Start(3);
  ++RunStatus.Failed;
  RunStatus.ErrorText = "Serial: 2\r\nvalue too long";
  // The memo shows the \r\n of the error text as a single line break.
  RunStatus.FireError();
  Clock = 1500;
  RunStatus.Done = 2;
  RunStatus.MarkFinish();
  EXPECT_EQ(Memo.toPlainText(), "Serial: 2\nvalue too long\n"
                                "2 records,    Elapsed: 00:00:00.500.    1 rows can not convert.");
  EXPECT_EQ(Error.text(), "Error, please see log.    ");
  EXPECT_EQ(Error.palette().color(QPalette::WindowText), QColor(Qt::blue));

  // Clear resets every widget, the bar included.
  Outputer.Clear();
  EXPECT_TRUE(Memo.toPlainText().isEmpty());
  EXPECT_TRUE(Status.text().isEmpty());
  EXPECT_TRUE(Error.text().isEmpty());
  EXPECT_TRUE(Percent.text().isEmpty());
  EXPECT_EQ(Bar.value(), 0);
}

TEST_F(ProgressDisplayTest, UnknownTotalShowsAGrowingBarAndTheCount) {
  Start(-1);
  // A maximum of 0 would make the bar a busy indicator that shows no count.
  EXPECT_GT(Bar.maximum(), 0);
  Reach(5, 2000);
  EXPECT_EQ(Status.text(), "5 records / > 5 records    Elapsed: 00:00:01");
  EXPECT_TRUE(Percent.text().isEmpty());
  EXPECT_EQ(Bar.value(), 5);
  // While the total is unknown, the maximum stays one above the count (5 gives 6, 40 gives 41); at
  // the finish it becomes the count.
  EXPECT_EQ(Bar.maximum(), 6);
  Reach(40, 3000);
  EXPECT_EQ(Bar.maximum(), 41);

  RunStatus.Done = 40;
  RunStatus.MarkFinish();
  EXPECT_EQ(Bar.maximum(), 40);
  EXPECT_EQ(Bar.value(), 40);
}

TEST_F(ProgressDisplayTest, EmptyRunShowsNoPercentageAndAnEmptyBar) {
  Start(0);
  // A total of 0 is shown as "> 0", the same form as an unknown total, and no percentage is given.
  EXPECT_EQ(Status.text(), "0 records / > 0 records    Elapsed: 00:00:00    Remaining: 00:00:00");
  EXPECT_TRUE(Percent.text().isEmpty());
  EXPECT_EQ(Bar.value(), 0);
  EXPECT_GT(Bar.maximum(), 0);
  RunStatus.MarkFinish();
  EXPECT_EQ(Bar.value(), 0);
  EXPECT_TRUE(Status.text().startsWith("0 records,    Elapsed: "));
}

TEST_F(ProgressDisplayTest, TotalBeyondTheBarsRangeIsShownScaled) {
  // 6000000000 exceeds the int range the bar takes, so the bar is scaled while the text keeps the
  // full numbers.
  const qint64 total = 6000000000LL;
  Start(total);
  EXPECT_EQ(Outputer.Monitor().Step(), 1000);
  EXPECT_LE(Bar.maximum(), std::numeric_limits<int>::max());
  Reach(total / 2, 3000);
  EXPECT_EQ(Percent.text(), "50 %");
  EXPECT_NEAR(double(Bar.value()) / Bar.maximum(), 0.5, 1e-6);
  EXPECT_TRUE(Status.text().startsWith("3000000000 records / 6000000000 records"));
}

TEST_F(ProgressDisplayTest, MoreRecordsThanCountedKeepTheBarFull) {
  Start(10);
  // 12 of 10: the bar stops at full while the percentage shows 120 %.
  Reach(12, 2000);
  EXPECT_EQ(Bar.value(), Bar.maximum());
  EXPECT_EQ(Percent.text(), "120 %");
}

namespace {

// A run whose opening and count take the time given on its clock before its
// records begin.
class SlowStartConverter : public looptest::TTableConverter {
public:
  double CountMs = 0;

protected:
  void CountTotal() override {
    // Advances the clock before the base count runs, so the count itself appears to take CountMs.
    Clock += CountMs;
    TTableConverter::CountTotal();
  }
};

} // namespace

// A slow opening or count happens once: the remaining time extrapolates the
// records' own pace, while the elapsed time, on the line and in the summary,
// counts the whole wait.
TEST(ProgressEstimateTest, RemainingExtrapolatesTheReadingAloneAndElapsedTheWholeRun) {
  // 100 records at 100 ms each take 10 s, so at record 50 there are 5 s left in every case.
  // Elapsed adds the opening and count: 20 + 31 + 5 = 56 s at halfway and 61 s in the summary.
  MaxProgressStep = 1000;
  const struct {
    const char *Name;
    double OpenMs, CountMs;
    QString Halfway, Summary;
  } cases[] = {
      {"quick start", 0, 0, "Elapsed: 00:00:05    Remaining: 00:00:05", "Elapsed: 00:00:10.000."},
      {"slow count", 0, 31000, "Elapsed: 00:00:36    Remaining: 00:00:05",
       "Elapsed: 00:00:41.000."},
      {"slow opening", 20000, 0, "Elapsed: 00:00:25    Remaining: 00:00:05",
       "Elapsed: 00:00:30.000."},
      {"both", 20000, 31000, "Elapsed: 00:00:56    Remaining: 00:00:05", "Elapsed: 00:01:01.000."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    QProgressBar bar;
    QLabel status, error, percent;
    QPlainTextEdit memo;
    TProgressConvertOutputer outputer;
    outputer.Setup(&bar, &status, &error, &percent, &memo);
    SlowStartConverter converter;
    converter.Records = converter.Counted = 100;
    converter.MsPerRecord = 100;
    converter.CountMs = c.CountMs;
    // The opening moves the converter's clock by OpenMs.
    converter.DuringOpen = [&] { converter.Clock += c.OpenMs; };
    QString halfway;
    // Keeps the status line as it stood at record 50.
    converter.DuringRecord = [&](int record) {
      if (record == 50)
        halfway = status.text();
    };
    // The status is set, then Prepare is called, then Run, the same order the fixture keeps.
    outputer.SetStatus(&converter.Status());
    outputer.Prepare();
    converter.Run();
    EXPECT_EQ(halfway.toStdString(), "50 records / 100 records    " + c.Halfway.toStdString());
    EXPECT_EQ(status.text().toStdString(), "100 records,    " + c.Summary.toStdString() + "    ");
  }
}
