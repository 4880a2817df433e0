// The tab host: unique tab names, captions, the popup's Close and Rename, a
// child window that cannot be made, closing all, and opening task files.

#include "ui/frame/QuenbyFormManager.h"
#include "ui/frame/TabRenameDlg.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"
#include "support/WidgetDriver.h"

#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Names of destroyed windows, in the order they went; SetUp clears it.
QStringList &ClosedWindows() {
  static QStringList closed;
  return closed;
}

// A child window that records when it goes.
class TestWindow : public QWidget {
public:
  explicit TestWindow(QWidget *parent) : QWidget(parent) {}
  // Recorded on destruction, so an entry means the window was deleted, not just hidden.
  ~TestWindow() override { ClosedWindows() << objectName(); }
};

// A child window that must agree to close, and records that it was asked.
class AskingWindow : public TestWindow, public ICloseQuery {
public:
  explicit AskingWindow(QWidget *parent) : TestWindow(parent) {}
  // Each call is logged; Agrees decides the answer.
  bool CanClose() override {
    Asked() << objectName();
    return Agrees;
  }
  // Not cleared by SetUp: each test that uses it clears it.
  static QStringList &Asked() {
    static QStringList asked;
    return asked;
  }
  bool Agrees = true;
};

class FailingWindow : public QWidget {
public:
  explicit FailingWindow(QWidget *parent) : QWidget(parent) {
    // Throws from its constructor, so making it takes the manager's failure path.
    throw std::runtime_error("no window today");
  }
};

class TabsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClosedWindows().clear();
    Owner.resize(600, 400);
    Owner.show();
  }

  TestWindow *Add(const QString &caption) {
    auto *window = Manager.NewMDIForm<TestWindow>(caption);
    // NewMDIForm gives nullptr when the window cannot be made; the trimmed caption becomes the
    // name seen in ClosedWindows.
    if (window)
      window->setObjectName(caption.trimmed());
    return window;
  }
  QStringList SheetNames() const {
    QStringList names;
    for (int i = 0; i < Tabs->count(); ++i)
      names << Tabs->widget(i)->objectName();
    return names;
  }
  QStringList Captions() const {
    QStringList captions;
    for (int i = 0; i < Tabs->count(); ++i)
      captions << Tabs->tabText(i);
    return captions;
  }
  // A right click on the tab, then the popup's entry.
  void UsePopup(int tab, const char *entry) {
    Manager.Pager().PopupAt(Tabs->tabBar()->tabRect(tab).center());
    QMenu *popup = Manager.Pager().PopupMenu();
    drive::Trigger(drive::Find<QAction>(popup, entry));
    popup->hide();
  }

  QWidget Owner;
  // Members are made in declaration order: Owner, then Tabs inside it, then Manager, which takes
  // both.
  QTabWidget *Tabs = new QTabWidget(&Owner);
  TQuenbyFormManager Manager{&Owner, Tabs};
};

} // namespace

TEST_F(TabsTest, NamesNeverRepeatAndCaptionsAreTrimmed) {
  Add(" Query ");
  Add("Edit a");
  Add("Open Sql");
  // Tab pages are named by a counter starting at 0.
  EXPECT_EQ(SheetNames(), QStringList({"TabSheet0", "TabSheet1", "TabSheet2"}));
  EXPECT_EQ(Captions(), QStringList({"Query", "Edit a", "Open Sql"}));
  EXPECT_EQ(Tabs->currentIndex(), 2);
  EXPECT_EQ(Manager.GetFormCount(), 3);

  // Right-clicking a tab that is not the active one closes that tab.
  UsePopup(1, "CloseItem");
  EXPECT_EQ(ClosedWindows(), QStringList({"Edit a"}));
  EXPECT_EQ(SheetNames(), QStringList({"TabSheet0", "TabSheet2"}));
  ASSERT_NE(Add("Query"), nullptr);
  // The name freed by closing TabSheet1 is not reused; the counter goes on to 3.
  EXPECT_EQ(SheetNames(), QStringList({"TabSheet0", "TabSheet2", "TabSheet3"}));
  EXPECT_EQ(Manager.Pager().PopupMenu()->actions().at(0)->text(), "Close");
  EXPECT_EQ(Manager.Pager().PopupMenu()->actions().at(1)->text(), "Rename");

  Manager.CloseAllForms();
  // Closing all goes through the tabs from first to last.
  EXPECT_EQ(ClosedWindows(), QStringList({"Edit a", "Query", "Open Sql", "Query"}));
  EXPECT_EQ(Manager.GetFormCount(), 0);
  // A second call with no tabs left must do nothing.
  Manager.CloseAllForms();
}

TEST_F(TabsTest, AWindowThatRefusesToCloseKeepsItsTab) {
  AskingWindow::Asked().clear();
  Add("Plain");
  const auto addAsking = [&](const QString &name, bool agrees) {
    auto *window = Manager.NewMDIForm<AskingWindow>(name);
    window->setObjectName(name);
    window->Agrees = agrees;
    return window;
  };
  AskingWindow *keeps = addAsking("Keeps", false);
  addAsking("Goes", true);

  // The popup's Close asks the tab's window; a refusal keeps it, made active.
  Tabs->setCurrentIndex(0);
  // Tab 1 is not the current one; its refusal makes it current.
  UsePopup(1, "CloseItem");
  EXPECT_EQ(AskingWindow::Asked(), QStringList({"Keeps"}));
  EXPECT_EQ(Captions(), QStringList({"Plain", "Keeps", "Goes"}));
  EXPECT_EQ(Tabs->currentIndex(), 1);

  // Asking all stops at the first refusal, which becomes the active tab.
  AskingWindow::Asked().clear();
  Tabs->setCurrentIndex(2);
  // Plain is not asked, and asking stops at Keeps, so Goes is not asked either.
  EXPECT_FALSE(Manager.Pager().CanCloseAllPages());
  EXPECT_EQ(AskingWindow::Asked(), QStringList({"Keeps"}));
  EXPECT_EQ(Tabs->currentIndex(), 1);
  EXPECT_TRUE(ClosedWindows().isEmpty());

  // Closing those that agree keeps the others.
  AskingWindow::Asked().clear();
  EXPECT_EQ(Manager.Pager().CloseAgreeingPages(), 1);
  // Pages are asked and closed from last to first, as the orders of Asked and ClosedWindows show.
  EXPECT_EQ(AskingWindow::Asked(), QStringList({"Goes", "Keeps"}));
  EXPECT_EQ(ClosedWindows(), QStringList({"Goes", "Plain"}));
  EXPECT_EQ(Captions(), QStringList({"Keeps"}));

  keeps->Agrees = true;
  EXPECT_TRUE(Manager.Pager().CanCloseAllPages());
  UsePopup(0, "CloseItem");
  EXPECT_EQ(Manager.GetFormCount(), 0);
}

TEST_F(TabsTest, RenameTakesANewNameAsTyped) {
  Add("Query");
  Add("Other");
  const struct {
    const char *typed;
    bool ok;
    const char *caption;
  } cases[] = {{" new name ", true, " new name "},
               {"   ", true, " new name "},
               {"cancelled", false, " new name "}};
  for (const auto &c : cases) {
    QString shownName;
    const auto rename = drive::OnModal<TTabRenameDlg>([&](TTabRenameDlg &dialog) {
      shownName = drive::Find<QLabel>(&dialog, "lblCurrentName")->text();
      drive::Type(&dialog, "edtNewName", c.typed);
      drive::Click(&dialog, c.ok ? "OKBtn" : "CancelBtn");
    });
    UsePopup(0, "RenameItem");
    EXPECT_EQ(Tabs->tabText(0), c.caption) << c.typed;
    EXPECT_EQ(Tabs->tabText(1), "Other");
    // The dialog's label shows the caption as it was before each rename.
    EXPECT_EQ(shownName, &c == &cases[0] ? "Query" : " new name ");
  }
}

TEST_F(TabsTest, AWindowThatCannotBeMadeLeavesNoTab) {
  Add("Query");
  TMessageRecorder boxes;
  // The exception is caught by the manager, which shows one error box and leaves no tab.
  EXPECT_EQ(Manager.NewMDIForm<FailingWindow>("Broken"), nullptr);
  ASSERT_EQ(boxes.Requests().size(), 1);
  EXPECT_EQ(boxes.LastText(), "Form create error, please send mail to support@pgquenby.com!");
  EXPECT_EQ(boxes.Requests().at(0).Caption, "System Error");
  EXPECT_EQ(boxes.Requests().at(0).Icon, TMsgIcon::Error);
  EXPECT_EQ(Captions(), QStringList({"Query"}));
  Add("Next");
  // The failed window used up TabSheet1, so the next tab gets TabSheet2.
  EXPECT_EQ(SheetNames(), QStringList({"TabSheet0", "TabSheet2"}));
}

TEST_F(TabsTest, OpenFileChoosesTheTaskByItsExactExtension) {
  QStringList opened;
  TQuenbyFormManager::Dialogs().OpenExportTask = [&](const QString &f) { opened << "export " + f; };
  TQuenbyFormManager::Dialogs().OpenImportTask = [&](const QString &f) { opened << "import " + f; };
  // Only lowercase ".elt" and ".ilt" open a task; ".ELT", ".txt" and a file named "elt" with no
  // extension open nothing.
  for (const char *file : {"/t/a.elt", "/t/b.ilt", "/t/c.ELT", "/t/d.txt", "/t/elt"})
    Manager.OpenFile(file);
  // The hooks are reset so nothing later calls lambdas that hold a reference to the local list.
  TQuenbyFormManager::Dialogs() = {};
  EXPECT_EQ(opened, QStringList({"export /t/a.elt", "import /t/b.ilt"}));
}
