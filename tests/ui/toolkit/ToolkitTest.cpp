// The window toolkit: the radio group, the browse edits, the link label, the
// message, desktop and file-chooser services with their recorders, the slot
// guard and the notify backstop, the hourglass and the control routines.

#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/Hourglass.h"
#include "ui/toolkit/LinkLabel.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/RadioGroup.h"
#include "ui/toolkit/SlotGuard.h"

#include "app/Log.h"
#include "platform/core/Exception.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"
#include "ui/LogCapture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

// The group starts with no choice, index -1. Each button is named after the group's object name
// plus its zero-based index, which is how the third button is reached as "rgSubFolders_2".
TEST(RadioGroupTest, ItemsColumnsAndButtonNames) {
  TRadioGroup group("Sub Folders:", {"Do Not Create", "Create Per", "Create By Field"});
  group.setObjectName("rgSubFolders");
  EXPECT_EQ(group.Items(), QStringList({"Do Not Create", "Create Per", "Create By Field"}));
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(drive::Find<QRadioButton>(&group, "rgSubFolders_2")->text(), "Create By Field");

  group.SetColumns(2);
  auto *layout = qobject_cast<QGridLayout *>(group.layout());
  ASSERT_NE(layout, nullptr);
  // Filled column by column: two rows, the third item heads column 2.
  int row, column, rowSpan, columnSpan;
  // getItemPosition takes the layout index, not the widget, hence indexOf. The spans are read only
  // because the call fills all four outputs.
  layout->getItemPosition(layout->indexOf(group.Button(2)), &row, &column, &rowSpan, &columnSpan);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 1);

  // Replacing the items rebuilds the buttons. Index 2 no longer exists, and a count of 2 child
  // radio buttons shows that none of the three old ones is still a child of the group.
  group.SetItems({"Table", "Query"});
  EXPECT_EQ(group.Button(2), nullptr);
  EXPECT_EQ(group.findChildren<QRadioButton *>().size(), 2);
}

// SetItemIndex changes the choice without emitting Clicked. Only a click through the widget emits
// it, carrying the clicked button's index.
TEST(RadioGroupTest, CodeSetsSilentlyTheUserClickIsReported) {
  TRadioGroup group("From", {"Table", "Query"});
  group.setObjectName("rgFromType");
  QSignalSpy clicks(&group, &TRadioGroup::Clicked);
  group.SetItemIndex(1);
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(group.ItemText(), "Query");
  EXPECT_TRUE(clicks.isEmpty());

  group.show();
  drive::Click(&group, "rgFromType_0");
  ASSERT_EQ(clicks.size(), 1);
  // The click on button 0 reports 0 and moves the choice from 1 to 0.
  EXPECT_EQ(clicks.at(0).at(0).toInt(), 0);
  EXPECT_EQ(group.ItemIndex(), 0);

  // -1 is accepted as "no choice" and gives empty ItemText, while -2 is rejected below. The valid
  // range is -1 to count-1.
  group.SetItemIndex(-1);
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(group.ItemText(), "");
}

// With two items the valid range is -1..1, so 2, 5 and -2 each throw. The message quotes the
// index, the object name and the item count.
TEST(RadioGroupTest, IndexOutOfRangeRaisesAClearErrorAndKeepsTheChoice) {
  TRadioGroup group("File Extension", {"All", "Custom"});
  group.setObjectName("rgExt");
  group.SetItemIndex(1);
  for (int index : {2, 5, -2}) {
    try {
      group.SetItemIndex(index);
      ADD_FAILURE() << "no error for " << index;
    } catch (const EQuenbyError &e) {
      EXPECT_EQ(e.Message(),
                QString("Item index %1 is out of range for \"rgExt\" (2 items).").arg(index));
    }
    // Checked inside the loop, so every rejected index, not only the last, is shown to leave the
    // earlier choice 1 in place.
    EXPECT_EQ(group.ItemIndex(), 1);
  }
}

// While it lives, a recorder takes every TMessages box, records its text, buttons, icon and
// caption, and answers from its queue in order. Queued Cancel answers the first box and No the
// second.
TEST(MessageServiceTest, RecorderRecordsEveryBoxAndAnswersInOrder) {
  TMessageRecorder recorder;
  recorder.Answer(TMsgAnswer::Cancel);
  recorder.Answer(TMsgAnswer::No);
  EXPECT_FALSE(TMessages::ConfirmOkCancel("Drop table t?"));
  EXPECT_FALSE(TMessages::ConfirmYesNo("Save Changes?", "Save"));
  // Nothing queued: the default answer, OK; a Yes/No box gets its first button.
  EXPECT_TRUE(TMessages::ConfirmOkCancel("again?"));
  EXPECT_TRUE(TMessages::ConfirmYesNo("and again?"));
  // ShowError and ShowMessage are recorded too, so Texts lists all six boxes in call order.
  TMessages::ShowError("Form create error", "System Error");
  TMessages::ShowMessage("Thanks for your report.");

  EXPECT_EQ(recorder.Texts(), QStringList({"Drop table t?", "Save Changes?", "again?", "and again?",
                                           "Form create error", "Thanks for your report."}));
  // Requests are in call order: 0 the OK/Cancel box, 1 the Yes/No box with its caption, 4 the
  // error with icon and caption, 5 the plain message with no icon.
  const QList<TMessageRequest> &r = recorder.Requests();
  EXPECT_EQ(r.at(0).Buttons, TMsgButtons::OkCancel);
  EXPECT_EQ(r.at(1).Buttons, TMsgButtons::YesNo);
  EXPECT_EQ(r.at(1).Caption, "Save");
  EXPECT_EQ(r.at(4).Icon, TMsgIcon::Error);
  EXPECT_EQ(r.at(4).Caption, "System Error");
  EXPECT_EQ(r.at(5).Icon, TMsgIcon::None);
  EXPECT_EQ(recorder.LastText(), "Thanks for your report.");
}

TEST(MessageServiceTest, ThreeButtonQuestionGivesEachAnswer) {
  // The constructor's answer is used once the queue is empty. The calls get Yes, then No, then Ok
  // (not a button of this box, so the first button, Yes), then the default Cancel.
  TMessageRecorder recorder(TMsgAnswer::Cancel);
  recorder.Answer(TMsgAnswer::Yes);
  recorder.Answer(TMsgAnswer::No);
  recorder.Answer(TMsgAnswer::Ok); // not one of its buttons: the first, Yes
  EXPECT_EQ(TMessages::ConfirmYesNoCancel("Save Changes?", "Save"), TMsgAnswer::Yes);
  EXPECT_EQ(TMessages::ConfirmYesNoCancel("Save Changes?"), TMsgAnswer::No);
  EXPECT_EQ(TMessages::ConfirmYesNoCancel("Save Changes?"), TMsgAnswer::Yes);
  EXPECT_EQ(TMessages::ConfirmYesNoCancel("Save Changes?"), TMsgAnswer::Cancel);
  // All four boxes are recorded, including the one answered by the default, and each has three
  // buttons and the question icon.
  ASSERT_EQ(recorder.Requests().size(), 4);
  EXPECT_EQ(recorder.Requests().at(0).Buttons, TMsgButtons::YesNoCancel);
  EXPECT_EQ(recorder.Requests().at(0).Icon, TMsgIcon::Question);
  EXPECT_EQ(recorder.Requests().at(0).Caption, "Save");
}

// A recorder made while another lives takes over, and its destruction puts the outer one back with
// its own default and its own record. Neither sees the other's box.
TEST(MessageServiceTest, RecordersNestAndRestoreTheOneBefore) {
  TMessageRecorder outer(TMsgAnswer::Cancel);
  {
    TMessageRecorder inner;
    EXPECT_TRUE(TMessages::ConfirmOkCancel("inner"));
    EXPECT_EQ(inner.Texts(), QStringList({"inner"}));
  }
  // The false answer is the outer's Cancel default, which shows the inner recorder no longer
  // answers.
  EXPECT_FALSE(TMessages::ConfirmOkCancel("outer"));
  EXPECT_EQ(outer.Texts(), QStringList({"outer"}));
}

TEST(DesktopServiceTest, UrlsAndFilesAreRecordedNotOpened) {
  // The constructor's false is what OpenUrl and OpenFile return while the recorder is installed. A
  // file is recorded as its local-file URL, with the space kept.
  TDesktopRecorder recorder(false);
  EXPECT_FALSE(TDesktop::OpenUrl(QUrl("https://example.invalid/database/postgresql_logon.html")));
  EXPECT_FALSE(TDesktop::OpenFile("/tmp/a b.txt"));
  ASSERT_EQ(recorder.Urls().size(), 2);
  EXPECT_EQ(recorder.Urls().at(1), QUrl::fromLocalFile("/tmp/a b.txt"));
}

// Each "description|pattern" pair gives one Qt filter. "*.*" becomes "*"; a ";"-separated pattern
// list is appended in parentheses when the description has none; an empty string or a description
// without a pattern gives no filter.
TEST(FileDialogsTest, FiltersBecomeQtNameFilters) {
  const struct {
    const char *filter;
    QStringList expected;
  } cases[] = {
      {"Sql file (*.sql)|*.sql|All (*.*)|*.*", {"Sql file (*.sql)", "All (*)"}},
      {"Export Lob Task (*.elt)|*.elt", {"Export Lob Task (*.elt)"}},
      {"Pictures|*.png;*.jpg", {"Pictures (*.png *.jpg)"}},
      {"", {}},
      {"dangling description", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TFileDialogs::NameFilters(c.filter), c.expected) << c.filter;
}

// The edit passes its kind, filter, default extension, current name and that name's folder to the
// chooser. An accepted answer is stored with native separators and reported once by Edited.
TEST(BrowseEditTest, FileNameEditAsksWithItsSettingsAndTakesTheAnswer) {
  testenv::TempDir dir;
  TFileNameEdit edit(TFileDialogKind::Save);
  edit.setObjectName("edtLogFile");
  edit.SetFilter("Log Files (*.log)|*.log");
  edit.SetDefaultExt("log");
  edit.SetText(dir.File("old.log"));
  QSignalSpy edited(&edit, &TBrowseEdit::Edited);

  TFileDialogRecorder chooser;
  chooser.Answer(dir.File("new.log"));
  edit.show();
  drive::Click(&edit, "BrowseButton");
  ASSERT_EQ(chooser.Requests().size(), 1);
  const TFileDialogRequest &request = chooser.Requests().at(0);
  EXPECT_EQ(request.Kind, TFileDialogKind::Save);
  EXPECT_EQ(request.Filter, "Log Files (*.log)|*.log");
  EXPECT_EQ(request.DefaultExt, "log");
  EXPECT_EQ(QDir(request.InitialDir), QDir(dir.Path())); // the folder of the current name
  EXPECT_EQ(request.FileName, dir.File("old.log"));
  // toNativeSeparators keeps the expectation true on any platform, since the edit stores the
  // native form.
  EXPECT_EQ(edit.Text(), QDir::toNativeSeparators(dir.File("new.log")));
  EXPECT_EQ(edited.size(), 1);

  // Cancelled: the name stays, nothing is reported.
  drive::Click(&edit, "BrowseButton");
  // The chooser's queue was emptied by the first answer, so this second browse gets no name. The
  // text keeps new.log and the Edited count stays 1.
  EXPECT_EQ(edit.Text(), QDir::toNativeSeparators(dir.File("new.log")));
  EXPECT_EQ(edited.size(), 1);

  // Set by code: nothing reported; typed: reported once, when typing ends.
  edit.SetText("x");
  EXPECT_EQ(edited.size(), 1);
  // Typing into the inner line edit named "Edit" reports the typed text once, making the count 2.
  // The SetText("x") before it added nothing.
  drive::Type(&edit, "Edit", "typed.log");
  ASSERT_EQ(edited.size(), 2);
  EXPECT_EQ(edited.at(1).at(0).toString(), "typed.log");
}

TEST(BrowseEditTest, FolderEditAsksForAFolderFromItsInitialDir) {
  TFolderEdit edit;
  edit.setObjectName("deSaveTo");
  edit.SetInitialDir("/var/tmp");
  TFileDialogRecorder chooser;
  chooser.Answer("/srv/out");
  // Browse returns true on an accepted answer. A folder edit asks with kind Folder and passes its
  // initial dir unchanged.
  EXPECT_TRUE(edit.Browse());
  ASSERT_EQ(chooser.Requests().size(), 1);
  EXPECT_EQ(chooser.Requests().at(0).Kind, TFileDialogKind::Folder);
  EXPECT_EQ(chooser.Requests().at(0).InitialDir, "/var/tmp");
  EXPECT_EQ(edit.Text(), QDir::toNativeSeparators("/srv/out"));

  // With typing off, the inner line edit becomes read-only.
  edit.SetTypingEnabled(false);
  EXPECT_TRUE(edit.Edit()->isReadOnly());
}

// SetUrl gives the label an underlined font and a pointing-hand cursor. A left click at its centre
// both emits Clicked and hands the URL to TDesktop, where the recorder captures it.
TEST(LinkLabelTest, ClickOpensItsUrlAndReportsTheClick) {
  TLinkLabel link("Import LOB From Files");
  link.SetUrl(QUrl("https://example.invalid/home"));
  EXPECT_TRUE(link.font().underline());
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  QSignalSpy clicks(&link, &TLinkLabel::Clicked);
  TDesktopRecorder desktop;
  link.show();
  QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, link.rect().center());
  EXPECT_EQ(clicks.size(), 1);
  ASSERT_EQ(desktop.Urls().size(), 1);
  EXPECT_EQ(desktop.Urls().at(0), QUrl("https://example.invalid/home"));
}

// Guarded wraps a callable so that its exception is logged instead of escaping into the signal
// dispatch. The second connection shows the emit went on past the throwing slot.
TEST(SlotGuardTest, AFailingSlotIsHandledAndTheSignalReturns) {
  GlobalLogCapture log;
  QPushButton button("Go");
  bool after = false;
  QObject::connect(&button, &QPushButton::clicked, &button,
                   Guarded([] { throw EQuenbyError("disk full"); }));
  QObject::connect(&button, &QPushButton::clicked, &button, [&] { after = true; });
  button.show();
  drive::Click(&button);
  EXPECT_TRUE(log.Text().contains("disk full"));
  EXPECT_TRUE(after); // the dispatch went on to the next receiver

  // Arguments the body does not take are dropped.
  int got = -1;
  // Guarded passes on only as many leading arguments as the body takes. The int reaches the
  // one-argument body; both 3 and the string are dropped for the body that takes none.
  auto withArgument = Guarded([&](int index) { got = index; });
  withArgument(3);
  EXPECT_EQ(got, 3);
  auto withoutArgument = Guarded([&] { got = 7; });
  withoutArgument(3, QString("ignored"));
  EXPECT_EQ(got, 7);
}

// sendEvent goes through the application's notify, which catches the std::runtime_error, logs its
// text and reports the event as not handled (false).
TEST(SlotGuardTest, NotifyCatchesWhatAnEventHandlerThrows) {
  class Throwing : public QObject {
  public:
    bool event(QEvent *e) override {
      if (e->type() == QEvent::User)
        throw std::runtime_error("handler failed");
      return QObject::event(e);
    }
  };
  GlobalLogCapture log;
  Throwing target;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
  EXPECT_TRUE(log.Text().contains("handler failed"));
}

// Without a widget, THourglass sets the application's override cursor to the wait cursor, and its
// destructor removes it. So the cursor comes back even when the scope ends by an exception.
TEST(HourglassTest, CursorComesBackHoweverTheScopeEnds) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  try {
    THourglass wait;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    throw EQuenbyError("failed while waiting");
  } catch (const EQuenbyError &) {
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // With a widget, each hourglass sets that widget's own cursor and puts back what was there.
  // plain had no cursor of its own, so the attribute is cleared; pointing gets its pointing hand
  // back.
  QWidget form;
  auto *plain = new QWidget(&form);
  auto *pointing = new QWidget(&form);
  pointing->setCursor(Qt::PointingHandCursor);
  {
    // Each hourglass restores only its own widget, so the reverse order of destruction does not
    // mix up the two cursors.
    THourglass a(plain), b(pointing);
    EXPECT_EQ(plain->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(pointing->cursor().shape(), Qt::WaitCursor);
  }
  EXPECT_FALSE(plain->testAttribute(Qt::WA_SetCursor)); // inherits its parent's again
  EXPECT_EQ(pointing->cursor().shape(), Qt::PointingHandCursor);
}

// Named sets the object name and returns the widget. A missing name gives a message naming both
// the name and the parent's object name.
TEST(ControlUtilsTest, FindControlByNameNamesWhatIsMissing) {
  QWidget form;
  form.setObjectName("TPostgresLogonForm");
  auto *edit = Named(new QLineEdit(&form), "edServer");
  EXPECT_EQ(FindControlByName(&form, "edServer"), edit);
  EXPECT_EQ(FindControl<QLineEdit>(&form, "edServer"), edit);
  // The untyped and the typed lookup must give the same message for a missing name, so both run
  // through one loop.
  const struct {
    std::function<void()> find;
  } cases[] = {{[&] { FindControlByName(&form, "btnConnect"); }},
               {[&] { FindControl<QComboBox>(&form, "btnConnect"); }}};
  for (const auto &c : cases)
    try {
      c.find();
      ADD_FAILURE() << "found a missing control";
    } catch (const EQuenbyError &e) {
      EXPECT_EQ(e.Message(), "Can not find 'btnConnect' in 'TPostgresLogonForm'");
    }
  // edServer exists but is a QLineEdit, so the typed lookup for QComboBox fails even though the
  // name matches.
  EXPECT_THROW(FindControl<QComboBox>(&form, "edServer"), EQuenbyError);
}

// Matching is case-sensitive: "ID" picks index 1 over "id", while "Id" and "" match nothing and
// leave it at 1. No currentIndexChanged is emitted, even for the real move from 2 to 1.
TEST(ControlUtilsTest, SelectComboItemTakesOnlyAnExactItemSilently) {
  QComboBox combo;
  combo.addItems({"id", "ID", "data"});
  combo.setCurrentIndex(2);
  QSignalSpy changes(&combo, &QComboBox::currentIndexChanged);
  SelectComboItem(&combo, "ID");
  EXPECT_EQ(combo.currentIndex(), 1);
  SelectComboItem(&combo, "Id");
  SelectComboItem(&combo, "");
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_TRUE(changes.isEmpty());
}

TEST(ControlUtilsTest, TrySetFocusOnlyWhenEnabledAndVisible) {
  QWidget form;
  auto *first = new QLineEdit(&form);
  auto *disabled = new QLineEdit(&form);
  auto *hidden = new QLineEdit(&form);
  disabled->setEnabled(false);
  form.show();
  hidden->hide();
  QApplication::setActiveWindow(&form);
  first->setFocus();
  // A disabled widget, a hidden widget and null are each ignored, so focus stays on first.
  TrySetFocus(disabled);
  TrySetFocus(hidden);
  TrySetFocus(nullptr);
  EXPECT_EQ(form.focusWidget(), first);
  // target is created after form.show(), and a child added to a visible parent stays hidden until
  // shown, hence the explicit show.
  auto *target = new QLineEdit(&form);
  target->show();
  TrySetFocus(target);
  EXPECT_EQ(form.focusWidget(), target);
}

TEST(ControlUtilsTest, FitComboDropDownWidthIsTheWidestTextPlusOk) {
  QComboBox combo;
  combo.addItems({"a", "postgres@127.0.0.1:5432:demo", "b"});
  const QFontMetrics metrics(combo.font());
  // The width is the widest item's advance plus that of "ok" as a margin. Here the connection
  // string wins over "a" and "b".
  const int expected =
      metrics.horizontalAdvance("postgres@127.0.0.1:5432:demo") + metrics.horizontalAdvance("ok");
  EXPECT_EQ(FitComboDropDownWidth(&combo), expected);
  // A second call gives the same width, so the result does not build on the earlier widening. The
  // view's minimum width is then at least that value.
  EXPECT_EQ(FitComboDropDownWidth(&combo), expected);
  EXPECT_GE(combo.view()->minimumWidth(), expected);
}
