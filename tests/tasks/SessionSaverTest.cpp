// The session manager's two steps with a task, with the window layer's
// question and save dialog replaced by the test's answers: who is asked,
// what the save dialog is given, what is saved, and when the batch-file
// dialog follows.

#include "tasks/SessionSaver.h"
#include "conversion/sessions/LobExportSession.h"
#include "tasks/SessionManager.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// Table and folder are set, so the fixture's task holds something unsaved from the start.
class SessionSaverTest : public ::testing::Test {
protected:
  void SetUp() override {
    Task.Table = "docs";
    Task.UnloadFolder = Out.Path();
  }
  // Drops every hook a test installed, so the next test starts with no window layer.
  void TearDown() override { TSessionSaver::Hooks() = TSessionSaver::THooks(); }

  // Answers the save dialog with answer, recording what it was given.
  void AnswerSaveDialog(TSessionSaver::TSaveAnswer answer) {
    // Every call is recorded and given the same answer.
    TSessionSaver::Hooks().RunSaveDialog = [this, answer](const TSessionSaver::TSaveRequest &r) {
      Requests.append(r);
      return answer;
    };
    // Records each file the batch-file dialog is opened for.
    TSessionSaver::Hooks().ShowBatchFileDialog = [this](const QString &file) {
      BatchDialogs << file;
    };
  }

  TempDir Out;
  TLobExportSession Task;
  TSessionManager Manager;
  QList<TSessionSaver::TSaveRequest> Requests;
  QStringList Questions;
  QStringList BatchDialogs;
};

} // namespace

TEST_F(SessionSaverTest, WithoutAWindowNobodyIsAskedAndNothingIsSaved) {
  // With no hooks set, AskSaveSession returns false and SaveSession leaves the task without a file
  // name.
  EXPECT_FALSE(Manager.AskSaveSession(Task));
  Manager.SaveSession(Task);
  EXPECT_TRUE(Task.FileName().isEmpty());
}

TEST_F(SessionSaverTest, OnlyATaskThatHoldsSomethingUnsavedIsAskedAbout) {
  TSessionSaver::Hooks().ConfirmYesNo = [this](const QString &question) {
    Questions << question;
    return true;
  };
  TLobExportSession empty;
  // A task with nothing set is not asked about, so the question hook is never called.
  EXPECT_FALSE(Manager.AskSaveSession(empty));
  EXPECT_TRUE(Questions.isEmpty());

  EXPECT_TRUE(Manager.AskSaveSession(Task));
  // The question puts the table and the folder on separate lines, joined by CR LF.
  EXPECT_EQ(Questions,
            QStringList{"Save changed session now?\r\nFrom : docs\r\nTo : " + Out.Path()});

  // Once saved to a file, the same task counts as saved and is not asked about.
  Task.SaveToFile(Out.File("a.elt"));
  Questions.clear();
  EXPECT_FALSE(Manager.AskSaveSession(Task));
  EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(SessionSaverTest, SaveDialogIsGivenTheTaskAndItsAnswerIsSaved) {
  TSessionSaver::TSaveAnswer answer;
  answer.Saved = true;
  answer.FileName = Out.File("chosen.elt");
  AnswerSaveDialog(answer);
  Manager.SaveSession(Task);

  ASSERT_EQ(Requests.size(), 1);
  // A task never saved gives the dialog an empty file name.
  EXPECT_EQ(Requests[0].FileName, "");
  EXPECT_EQ(Requests[0].Filter, "Export Lob Task (*.elt)|*.elt");
  EXPECT_EQ(Requests[0].DefaultExt, "elt");
  // The description separates the table from "To :" with two spaces.
  EXPECT_EQ(Requests[0].Description, "Save Session (From : docs  To : " + Out.Path() + ")");
  EXPECT_EQ(Task.FileName(), Out.File("chosen.elt"));
  EXPECT_TRUE(QFileInfo::exists(Out.File("chosen.elt")));
  EXPECT_TRUE(BatchDialogs.isEmpty());
}

TEST_F(SessionSaverTest, BatchFileDialogFollowsOnlyASaveThatAskedForIt) {
  Task.SaveToFile(Out.File("task.elt"));
  TSessionSaver::TSaveAnswer cancelled;
  // MakeBatch without Saved is a cancelled dialog: no batch-file dialog follows.
  cancelled.MakeBatch = true;
  AnswerSaveDialog(cancelled);
  Manager.SaveSession(Task);
  EXPECT_TRUE(BatchDialogs.isEmpty());

  TSessionSaver::TSaveAnswer batch;
  batch.Saved = true;
  batch.MakeBatch = true;
  batch.FileName = Out.File("task.elt");
  AnswerSaveDialog(batch);
  Manager.SaveSession(Task);
  // A task already saved gives the dialog its current file name.
  EXPECT_EQ(Requests.last().FileName, Out.File("task.elt"));
  EXPECT_EQ(BatchDialogs, QStringList{Out.File("task.elt")});
}
