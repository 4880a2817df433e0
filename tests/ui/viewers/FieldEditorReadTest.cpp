// The field editor's own reads and loads: a value whose read was stopped or
// refused is never edited (whatever page was in front, whatever is typed), a
// Stop is quiet and a refusal one plain box; Esc closes the window from every
// page; a file loaded into a bytea value is stored byte for byte from every
// page, into a text column as an import stores it.

#include "ui/viewers/FieldEditorFixture.h"

#include "app/Log.h"
#include "app/LogModules.h"
#include "app/MemoryLogAppender.h"
#include "platform/data/PgActivity.h"
#include "support/QtPrint.h"
#include "ui/viewers/TextDBViewForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <libpq-fe.h>

using namespace fieldeditortest;

namespace {

// What top-level handling logs at error level: every exception report.
class ErrorLog {
public:
  ErrorLog() {
    FAppender.WithErrorLevel();
    TLog::Global().AddAppender(&FAppender);
  }
  ~ErrorLog() { TLog::Global().RemoveAppender(&FAppender); }
  QString Text() const { return FAppender.GetText(); }

private:
  TLogModulesScope FModules;
  TMemoryLogAppender FAppender;
};

const QString NotRead = "The value was not read: ";

// The widget of each page that takes the keys.
QWidget *Typing(TFieldEditForm &form, const QString &page) {
  const struct {
    const char *Page;
    const char *Widget;
  } widgets[] = {
      {"Text", "DBMemo"},    {"Rich", "TheRichMemo"}, {"Xml", "XmlSynEdit"},
      {"Html", "HtmlPanel"}, {"JSON", "JsonSynEdit"}, {"Image", "ImageBox"},
      {"Hex", "HexEditor"},
  };
  for (const auto &widget : widgets)
    if (page == widget.Page)
      return drive::Find<QWidget>(&form, widget.Widget);
  ADD_FAILURE() << "no page " << page.toStdString();
  return nullptr;
}

class FieldEditorReadTest : public FieldEditorTest {
protected:
  void SetUp() override {
    FieldEditorTest::SetUp();
    Conn.SetResponsive(true);
  }

  // Whether the program's session waits for a lock.
  bool WaitsForALock() const {
    return Admin()
               .Value(QString("SELECT count(*) FROM pg_locks WHERE pid = %1 AND NOT granted")
                          .arg(PQbackendPID(Conn.Handle())))
               .toInt() > 0;
  }

  // Once the program's session waits for the lock, stop is called, as the
  // user's Stop while the window waits.
  QMetaObject::Connection StopWhenLocked(const std::function<void()> &stop) {
    return QObject::connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged,
                            [this, stop](bool busy) {
                              if (!busy)
                                return;
                              for (int i = 0; i < 1000 && !WaitsForALock(); ++i)
                                QThread::msleep(10);
                              stop();
                            });
  }
};

// Row 1 holds a value too long for the grid to hold whole; the editor was
// last used on row 2 with the page of the case in front, then opens on row 1
// while its read cannot succeed.
TEST_F(FieldEditorReadTest, AValueNotReadIsShownAsSuchAndNothingTypedReachesIt) {
  enum TFailure { Stop, Timeout, Keyless };
  const struct {
    const char *Name;
    TFailure Failure;
  } failures[] = {{"Stop under a lock", Stop},
                  {"statement_timeout under a lock", Timeout},
                  {"keyless row after VACUUM FULL", Keyless}};
  const char *pages[] = {"Text", "Xml", "JSON", "Hex"};
  const QString keyless = T("kl");
  for (const auto &f : failures)
    for (const char *page : pages) {
      SCOPED_TRACE(testing::Message() << f.Name << ", " << page);
      Admin().Exec(QString("DROP TABLE IF EXISTS %1").arg(keyless));
      Admin().Exec(QString("TRUNCATE %1").arg(T("vals")));
      QString table = T("vals");
      qint64 target = 0, small = 1;
      if (f.Failure == Keyless) {
        // One insert: the rows share their version; once the first is gone and
        // the table rewritten, the last one's address holds nothing.
        table = keyless;
        Admin().Exec(QString("CREATE TABLE %1 (id int, t text)").arg(keyless));
        Admin().Exec(QString("ALTER TABLE %1 ALTER t SET STORAGE EXTERNAL").arg(keyless));
        Admin().Exec(QString("INSERT INTO %1 VALUES (1, repeat('x', 70000)), (2, 'small'), "
                             "(3, 'DOC-START ' || repeat('body ', 20000) || 'DOC-END')")
                         .arg(keyless));
        Data.Open(QString("select id, t from %1").arg(keyless));
        target = 2;
      } else {
        Insert(1, nullptr, "x");
        Insert(2, nullptr, "small");
        Admin().Exec(QString("UPDATE %1 SET t = 'DOC-START ' || repeat('body ', 20000) || "
                             "'DOC-END' WHERE id = 1")
                         .arg(table));
        if (f.Failure == Timeout)
          Conn.Exec("SET statement_timeout = 300");
        OpenAll();
      }
      const auto stored = [&] {
        return Admin().Value(
            QString("SELECT encode(sha256(convert_to(t, 'UTF8')), 'hex') FROM %1 WHERE id = %2")
                .arg(table)
                .arg(target + 1));
      };
      const QByteArray before = stored();
      ASSERT_FALSE(Data.IsComplete(target, Data.FieldIndex("t")));

      TBlobFieldEditor editor(&Owner);
      Run(editor, small, "t", [&](TFieldEditForm &form) { ShowPage(form, page); });

      testenv::PgAdmin locker;
      if (f.Failure == Keyless) {
        Admin().Exec(QString("DELETE FROM %1 WHERE id = 1").arg(keyless));
        Admin().Exec(QString("VACUUM FULL %1").arg(keyless));
      } else {
        locker.Exec("BEGIN");
        locker.Exec(QString("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
      }
      QMetaObject::Connection stopping;
      if (f.Failure == Stop)
        stopping = StopWhenLocked([] { TPgActivity::Instance().StopAll(); });
      ErrorLog errors;
      TMessageRecorder messages(TMsgAnswer::Yes);
      QString title, status, reason;
      Run(editor, target, "t", [&](TFieldEditForm &form) {
        QObject::disconnect(stopping);
        EXPECT_EQ(PageOf(form), page);
        title = form.windowTitle();
        status = drive::Find<QStatusBar>(&form, "StatusBar")->currentMessage();
        if (auto *label = Page(form)->findChild<QLabel *>("lblReadOnlyReason"))
          reason = label->isVisible() ? label->text() : QString();
        EXPECT_FALSE(Action(form, "acLoad")->isEnabled());
        EXPECT_FALSE(Action(form, "acSave")->isEnabled());
        QWidget *typing = Typing(form, page);
        typing->setFocus();
        QTest::keyClicks(typing, "note");
        QTest::keyClick(typing, Qt::Key_Return);
        // Every other page says why too, whole; the value is not read again,
        // nor told again.
        for (const char *other : {"Rich", "Html", "Image"}) {
          ShowPage(form, other);
          const auto *band = Page(form)->findChild<QLabel *>("lblReadOnlyReason");
          EXPECT_TRUE(band && band->isVisible() && band->text() == status) << other;
          QTest::keyClicks(Typing(form, other), "more");
        }
        ShowPage(form, page);
        EXPECT_EQ(drive::Find<QStatusBar>(&form, "StatusBar")->currentMessage(), status);
      });
      if (f.Failure != Keyless)
        locker.Exec("ROLLBACK");
      if (f.Failure == Timeout)
        Conn.Exec("RESET statement_timeout");

      EXPECT_EQ(title, "Column: t  (ReadOnly)");
      EXPECT_TRUE(status.startsWith(NotRead)) << status.toStdString();
      EXPECT_EQ(reason, status) << "shown whole above the page";
      EXPECT_EQ(messages.Texts(), f.Failure == Stop ? QStringList() : QStringList{status});
      EXPECT_EQ(errors.Text(), QString());
      EXPECT_NE(Data.State(), TPgDataSet::dsEdit);
      EXPECT_EQ(stored(), before);
      Data.Close();
    }
}

// Esc, or closing the window, while the next row's value is read stops that
// read: the window stays, the value shown as not read; the next Esc closes it.
TEST_F(FieldEditorReadTest, EscWhileAnotherRowIsReadStopsTheReadAndKeepsTheWindow) {
  Insert(1, nullptr, "x");
  Insert(2, nullptr, "small");
  Admin().Exec(QString("UPDATE %1 SET t = repeat('long ', 20000) WHERE id = 1").arg(T("vals")));
  OpenAll();
  ASSERT_FALSE(Data.IsComplete(0, Data.FieldIndex("t")));
  TBlobFieldEditor editor(&Owner);
  testenv::PgAdmin locker;
  TMessageRecorder messages(TMsgAnswer::Yes);
  ErrorLog errors;
  Run(editor, 1, "t", [&](TFieldEditForm &form) {
    locker.Exec("BEGIN");
    locker.Exec(QString("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(T("vals")));
    const auto stopping = StopWhenLocked([&form] { form.reject(); });
    drive::Trigger(Action(form, "actPrior"));
    QObject::disconnect(stopping);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.CurrentRecNo(), 0);
    EXPECT_EQ(drive::Find<QStatusBar>(&form, "StatusBar")->currentMessage(),
              NotRead + "the read was stopped.");
    auto *memo = drive::Find<QPlainTextEdit>(&form, "DBMemo");
    EXPECT_TRUE(memo->isReadOnly());
    QTest::keyClicks(memo, "note");
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
  });
  locker.Exec("ROLLBACK");
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
  EXPECT_EQ(errors.Text(), QString());
  EXPECT_EQ(Server("t", 1), QString("long ").repeated(20000).toUtf8());
}

TEST_F(FieldEditorReadTest, EscClosesTheWindowFromEveryPage) {
  Insert(1, &Rtf, QString::fromUtf8(Xml));
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  for (const char *page : {"Text", "Rich", "Xml", "Html", "JSON", "Image", "Hex"}) {
    SCOPED_TRACE(page);
    bool closed = false;
    Run(editor, 0, "t", [&](TFieldEditForm &form) {
      ShowPage(form, page);
      QWidget *typing = Typing(form, page);
      typing->setFocus();
      QTest::keyClick(typing, Qt::Key_Escape);
      closed = !form.isVisible();
    });
    EXPECT_TRUE(closed);
  }
}

// Bytes that no text decoding gives back: a byte-order mark, a PNG header, a
// Latin-1 letter, a NUL and a lone CR.
const QByteArray Mixed = QByteArray::fromHex("efbbbf") + "BOM " + QByteArray::fromHex("89") +
                         "PNG\r\n" + QByteArray::fromHex("1a0a") + " caf" +
                         QByteArray::fromHex("e9") + " " + QByteArray("\0", 1) + " end\r";

TEST_F(FieldEditorReadTest, AFileLoadedIntoABytesValueIsStoredByteForByteFromEveryPage) {
  const struct {
    const char *Name;
    QByteArray File;
  } files[] = {
      {"picture.png", Picture("PNG")},
      {"latin1.txt", QByteArray("caf\xe9 cr\xe8me \x80 \xff\r\n", 17)},
      {"bom.txt", QByteArray::fromHex("efbbbf") + "caf\xc3\xa9\n"},
      {"ends.txt", QByteArray("one\rtwo\r\nthree\0four\r\n", 22)},
      {"mixed.bin", Mixed},
  };
  const char *pages[] = {"Text", "Rich", "Xml", "JSON", "Hex"};
  const QByteArray old = "old";
  TBlobFieldEditor editor(&Owner);
  for (const auto &file : files)
    for (const char *page : pages) {
      SCOPED_TRACE(testing::Message() << file.Name << " on " << page);
      Admin().Exec(QString("TRUNCATE %1").arg(T("vals")));
      Insert(1, &old);
      OpenAll();
      const QString path = Dir.File(file.Name);
      testenv::WriteAll(path, file.File);
      TMessageRecorder messages(TMsgAnswer::Yes);
      TFileDialogRecorder dialogs;
      dialogs.Answer(path);
      QString status;
      Run(editor, 0, "b", [&](TFieldEditForm &form) {
        ShowPage(form, page);
        drive::Trigger(Action(form, "acLoad"));
        status = drive::Find<QStatusBar>(&form, "StatusBar")->currentMessage();
      });
      EXPECT_EQ(status, QString("%1 bytes").arg(file.File.size()));
      EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"});
      EXPECT_EQ(Server("encode(b, 'hex')", 1), file.File.toHex());
      Data.Close();
    }
}

// A text column takes a file as an import takes it: the UTF-8 byte-order mark
// dropped, UTF-16 decoded, a file with no UTF-8 read as code page 1252, a
// stray byte of a UTF-8 file read alone so that its UTF-8 characters stay,
// line ends and an RTF file's bytes as they are.
TEST_F(FieldEditorReadTest, AFileLoadedIntoATextColumnIsStoredAsAnImportStoresIt) {
  const struct {
    const char *Name;
    QByteArray File;
    QByteArray Stored;
  } files[] = {
      {"latin1.txt", QByteArray("caf\xe9 \x80\r\n", 8), "caf\xc3\xa9 \xe2\x82\xac\r\n"},
      {"stray.txt", "caf\xc3\xa9 and a stray \xe9 byte", "caf\xc3\xa9 and a stray \xc3\xa9 byte"},
      {"bom.txt", QByteArray::fromHex("efbbbf") + "caf\xc3\xa9\r", "caf\xc3\xa9\r"},
      {"utf16.txt", QByteArray::fromHex("fffe6300e9000a00"), "c\xc3\xa9\n"},
      {"plain.txt", "one\rtwo\r\n", "one\rtwo\r\n"},
      {"note.rtf", QByteArray::fromHex("efbbbf") + Rtf, QByteArray::fromHex("efbbbf") + Rtf},
  };
  const char *pages[] = {"Text", "Rich", "Xml", "JSON", "Hex"};
  TBlobFieldEditor editor(&Owner);
  for (const auto &file : files)
    for (const char *page : pages) {
      SCOPED_TRACE(testing::Message() << file.Name << " on " << page);
      Admin().Exec(QString("TRUNCATE %1").arg(T("vals")));
      Insert(1, nullptr, "old");
      OpenAll();
      const QString path = Dir.File(file.Name);
      testenv::WriteAll(path, file.File);
      TMessageRecorder messages(TMsgAnswer::Yes);
      TFileDialogRecorder dialogs;
      dialogs.Answer(path);
      Run(editor, 0, "t", [&](TFieldEditForm &form) {
        ShowPage(form, page);
        drive::Trigger(Action(form, "acLoad"));
      });
      EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"});
      EXPECT_EQ(StoredBytes("t", 1).toHex(), file.Stored.toHex());
      Data.Close();
    }
}

} // namespace

// The Image page's Load stores what the Text page's Load stores (a bytea
// value the file's bytes, a text column the file as an import takes it),
// picture or not; then it shows the picture, or says plainly that the value
// is none. Never an exception report.
TEST_F(FieldEditorReadTest, TheImagePageLoadsAFileAsEveryPageDoesAndSaysWhenItIsNoPicture) {
  const QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"
                         "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  const QByteArray refusedAsText = "(NUL refused)";
  const struct {
    const char *Name;
    QByteArray File;
    bool Picture;
    QByteArray Text; // what a text column stores
  } files[] = {
      {"picture.png", Picture("PNG"), true, refusedAsText},
      {"note.txt", "caf\xc3\xa9 and cr\xc3\xa8me\r\nsecond line\n", false,
       "caf\xc3\xa9 and cr\xc3\xa8me\r\nsecond line\n"},
      {"paper.pdf", pdf, false,
       "%PDF-1.4\n%\xc3\xa2\xc3\xa3\xc3\x8f\xc3\x93\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"
       "trailer\n<< /Root 1 0 R >>\n%%EOF\n"},
  };
  const QString noPicture =
      "The file was loaded. The value is no picture: Unsupported image format.";
  TBlobFieldEditor editor(&Owner);
  for (const char *field : {"b", "t"})
    for (const auto &file : files) {
      const QString path = Dir.File(file.Name);
      testenv::WriteAll(path, file.File);
      // What a load on the page stores, the messages it shows on the way, and
      // whether the Image page then holds a picture.
      const auto load = [&](const char *page, bool *shown) {
        SCOPED_TRACE(testing::Message() << file.Name << " into " << field << " on " << page);
        Admin().Exec(QString("TRUNCATE %1").arg(T("vals")));
        InsertValue(1, field, "old");
        OpenAll();
        ErrorLog errors;
        TMessageRecorder messages(TMsgAnswer::Yes);
        TFileDialogRecorder dialogs;
        dialogs.Answer(path);
        QStringList told;
        try {
          Run(editor, 0, field, [&](TFieldEditForm &form) {
            ShowPage(form, page);
            drive::Trigger(Action(form, "acLoad"));
            EXPECT_EQ(PageOf(form), page);
            if (shown)
              *shown = form.Selector()->FormOfClass<TAlterImageDBViewForm>()->HasImage();
          });
        } catch (const EQuenbyError &refused) {
          // The post's refusal, which the query window shows in its box.
          told << refused.Message();
        }
        EXPECT_EQ(errors.Text(), QString());
        Data.Close();
        return std::make_pair(StoredBytes(field, 1), messages.Texts() + told);
      };
      SCOPED_TRACE(testing::Message() << file.Name << " into " << field);
      bool shown = false;
      const auto [onImage, told] = load("Image", &shown);
      const auto [onText, toldOnText] = load("Text", nullptr);
      EXPECT_EQ(onImage.toHex(), onText.toHex());
      if (QByteArray(field) == "b") {
        EXPECT_EQ(onImage.toHex(), file.File.toHex());
        EXPECT_EQ(toldOnText, QStringList{"Save Changes?"});
        EXPECT_EQ(shown, file.Picture);
        EXPECT_EQ(told, file.Picture ? QStringList{"Save Changes?"}
                                     : QStringList({noPicture, "Save Changes?"}));
      } else if (file.Text == refusedAsText) {
        // The picture's NUL bytes are no text: the post is refused as on
        // every page, and the value stays.
        const QString nul = "A text value holds a NUL character, which the database cannot "
                            "store as text.";
        EXPECT_EQ(onImage, "old");
        EXPECT_EQ(toldOnText, QStringList({"Save Changes?", nul}));
        EXPECT_EQ(told.mid(1), QStringList({"Save Changes?", nul}));
      } else {
        // A text column holds text, which no picture survives.
        EXPECT_FALSE(shown);
        EXPECT_EQ(onImage.toHex(), file.Text.toHex());
        EXPECT_EQ(toldOnText, QStringList{"Save Changes?"});
        EXPECT_EQ(told, QStringList({noPicture, "Save Changes?"}));
      }
    }
}

// The caption says "(ReadOnly)" exactly while the value shown is: moving
// from a value whose read failed to one that reads drops it, and moving back
// onto a failing read puts it back; Load follows it.
TEST_F(FieldEditorReadTest, TheCaptionSaysReadOnlyOnlyWhileTheValueShownIs) {
  Insert(1, nullptr, "first");
  Insert(2, nullptr, "x");
  Insert(3, nullptr, "third");
  // Too long for the grid to hold whole: the editor reads it, under the lock.
  Admin().Exec(QString("UPDATE %1 SET t = repeat('long ', 20000) WHERE id = 2").arg(T("vals")));
  OpenAll();
  ASSERT_FALSE(Data.IsComplete(1, Data.FieldIndex("t")));
  Conn.Exec("SET statement_timeout = 300");
  testenv::PgAdmin locker;
  const auto lock = [&] {
    locker.Exec("BEGIN");
    locker.Exec(QString("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(T("vals")));
  };
  const auto unlock = [&] { locker.Exec("ROLLBACK"); };
  const QString editable = "Column: t", readOnly = "Column: t  (ReadOnly)";
  const struct {
    const char *Step;
    const char *Move;
    std::function<void()> Before;
    qint64 Row;
    QString Caption;
  } steps[] = {
      {"to the long value, locked", "actNext", lock, 1, readOnly},
      {"to a value held whole", "actNext", nullptr, 2, editable},
      {"back to the long value, locked", "actPrior", nullptr, 1, readOnly},
      {"to the first value", "actPrior", unlock, 0, editable},
      {"to the long value, free", "actNext", nullptr, 1, editable},
  };
  TBlobFieldEditor editor(&Owner);
  ErrorLog errors;
  TMessageRecorder messages(TMsgAnswer::Ok);
  QStringList seen;
  Run(editor, 0, "t", [&](TFieldEditForm &form) {
    EXPECT_EQ(form.windowTitle(), editable);
    for (const auto &step : steps) {
      SCOPED_TRACE(step.Step);
      if (step.Before)
        step.Before();
      drive::Trigger(Action(form, step.Move));
      EXPECT_EQ(form.CurrentRecNo(), step.Row);
      EXPECT_EQ(form.windowTitle().toStdString(), step.Caption.toStdString());
      EXPECT_EQ(Action(form, "acLoad")->isEnabled(), step.Caption == editable);
      EXPECT_EQ(drive::Find<QStatusBar>(&form, "StatusBar")->currentMessage().startsWith(NotRead),
                step.Caption == readOnly);
    }
  });
  Conn.Exec("RESET statement_timeout");
  // Each failed read is told once, in a plain box.
  EXPECT_EQ(messages.Texts().size(), 2) << messages.Texts().join('|').toStdString();
  for (const QString &text : messages.Texts())
    EXPECT_TRUE(text.startsWith(NotRead)) << text.toStdString();
  EXPECT_EQ(errors.Text(), QString());
}
