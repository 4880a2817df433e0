// The field editor over a dataset's cell: the page each value opens on, files
// loaded and saved byte for byte, moving between rows with an unsaved edit, a
// read-only result, and an Esc held down when the window opens.

#include "ui/viewers/FieldEditorFixture.h"

#include <QApplication>
#include <QKeyEvent>

using namespace fieldeditortest;

namespace {

TEST_F(FieldEditorTest, EachValueOpensOnThePageThatFitsIt) {
  const QByteArray png = Picture("PNG");
  const QByteArray jpeg = Picture("JPEG");
  const QByteArray random = testenv::RandomBytes(5000, 3);
  QByteArray damaged = png;
  // XORs one byte 20 bytes before the end; the table expects this changed PNG to open on the Hex
  // page rather than the Image page.
  damaged[damaged.size() - 20] = char(damaged.at(damaged.size() - 20) ^ 0x55);
  // Field is the column to open, Bytes fills b, Text fills t, and Page is the caption expected.
  // Both the null and empty cases here expect Hex.
  const struct {
    const char *Field;
    const QByteArray *Bytes;
    QString Text;
    const char *Page;
  } cases[] = {
      {"b", &png, QString(), "Image"},
      {"b", &jpeg, QString(), "Image"},
      {"b", &damaged, QString(), "Hex"},
      {"b", &random, QString(), "Hex"},
      {"b", &Rtf, QString(), "Rich"},
      {"b", nullptr, QString(), "Hex"},
      {"t", nullptr, QString::fromUtf8(Rtf), "Rich"},
      {"t", nullptr, QString::fromUtf8(Json), "JSON"},
      {"t", nullptr, QString::fromUtf8(Xml), "Xml"},
      {"t", nullptr, QString::fromUtf8(Html), "Html"},
      {"t", nullptr, QString::fromUtf8("Just words, \u00e9t\u00e9."), "Text"},
      {"t", nullptr, QString(), "Hex"},
  };
  // Ids start at 1, and the loop below takes dataset row r to hold the case inserted with id r +
  // 1.
  int id = 0;
  for (const auto &c : cases)
    Insert(++id, c.Bytes, c.Text);
  // The dataset is opened once, after all inserts, so it sees every row.
  OpenAll();
  // One editor is reused for all rows, so nothing from one row's page may leak into the next.
  TBlobFieldEditor editor(&Owner);
  for (int row = 0; row < id; ++row) {
    const auto &c = cases[row];
    SCOPED_TRACE(testing::Message() << "row " << row);
    Run(editor, row, c.Field, [&](TFieldEditForm &form) {
      EXPECT_EQ(PageOf(form).toStdString(), c.Page);
      // On an editable result the title carries no "  (ReadOnly)" suffix.
      EXPECT_EQ(form.windowTitle().toStdString(), std::string("Column: ") + c.Field);
    });
  }
}

// The hex page stores the file as loaded, the image page when it is applied
// on closing: both keep the file's own bytes (a JPEG is not encoded again, a
// GIF is stored although no writer exists for it, an empty file is no NULL).
TEST_F(FieldEditorTest, AFileLoadedIntoABlobCellIsStoredExactly) {
  const QByteArray old = "old";
  const QByteArray png = Picture("PNG");
  // The five trailing NULs would be lost by any path that treats the bytes as a C string.
  const QByteArray big = testenv::RandomBytes(300 * 1024, 9) + QByteArray(5, '\0');
  // A non-null empty array; the server must store it as an empty bytea, not NULL (checked below).
  const QByteArray empty("", 0);
  // A JPEG at quality 37: encoding it again would change its bytes and its hash.
  const QByteArray jpeg = Picture("JPEG", 37);
  const QByteArray gif = Gif();
  const struct {
    const char *Name;
    const QByteArray *Before;
    const char *Page;
    const QByteArray *File;
  } cases[] = {
      {"bytes with NULs", &old, "Hex", &big},
      {"empty file", &old, "Hex", &empty},
      {"photo.jpg", &png, "Image", &jpeg},
      {"anim.gif", &png, "Image", &gif},
  };
  int id = 0;
  for (const auto &c : cases)
    Insert(++id, c.Before);
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  for (int row = 0; row < id; ++row) {
    const auto &c = cases[row];
    SCOPED_TRACE(c.Name);
    const QString path = Dir.File(c.Name);
    testenv::WriteAll(path, *c.File);
    // The recorders are armed before Run: Yes answers the "Save Changes?" prompt when the form
    // closes, and the path answers the file chooser that acLoad opens.
    TMessageRecorder messages;
    messages.Answer(TMsgAnswer::Yes);
    TFileDialogRecorder files;
    files.Answer(path);
    Run(editor, row, "b", [&](TFieldEditForm &form) {
      ASSERT_EQ(PageOf(form).toStdString(), c.Page);
      drive::Trigger(Action(form, "acLoad"));
      // The Hex page must hold exactly the file's size; the Image page only needs to hold a
      // picture, since its bytes are checked by hash after closing.
      if (auto *hex = qobject_cast<TAlterBlobHexDBViewForm *>(Page(form)))
        EXPECT_EQ(hex->HexEditor()->DataSize(), c.File->size());
      else
        EXPECT_TRUE(form.Selector()->FormOfClass<TAlterImageDBViewForm>()->HasImage());
    });
    EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"}) << c.Name;
    // "f" is PostgreSQL's text form of false.
    EXPECT_EQ(Server("b IS NULL", row + 1), "f") << c.Name;
    EXPECT_EQ(Server("encode(sha256(b), 'hex')", row + 1).toStdString(),
              Sha256Hex(*c.File).toStdString())
        << c.Name;
  }
}

TEST_F(FieldEditorTest, ABinaryEditorShowsAndStoresTheBytes) {
  // The length is given explicitly because the leading \x00 would otherwise end the literal; 3
  // control bytes plus 21 letters make 24.
  const QByteArray known("\x00\x01\x02"
                         "ABCDEFGHIJKLMNOPQRSTU",
                         24);
  Insert(1, &known);
  OpenAll();
  TBinaryEditor editor(&Owner);
  const QString loaded = Dir.File("loaded.bin");
  testenv::WriteAll(loaded, QByteArray("", 0));
  const QString saved = Dir.File("saved.bin");
  TMessageRecorder messages;
  // Answers are used in order: Ok for the "saved" notice after acSave, then Yes for the prompt on
  // closing. The file chooser likewise gets saved first, then loaded.
  messages.Answer(TMsgAnswer::Ok);
  messages.Answer(TMsgAnswer::Yes);
  TFileDialogRecorder files;
  files.Answer(saved);
  files.Answer(loaded);
  Run(editor, 0, "b", [&](TFieldEditForm &form) {
    auto *hex = form.Selector()->FormOfClass<TAlterBinaryHexDBViewForm>();
    // A hex line is the offset, 16 bytes split 8 and 8, then the characters, with the
    // non-printable 00 01 02 shown as dots.
    EXPECT_EQ(hex->HexEditor()->LineText(0).toStdString(),
              "00000000  00 01 02 41 42 43 44 45  46 47 48 49 4A 4B 4C 4D  ...ABCDEFGHIJKLM");
    drive::Trigger(Action(form, "acSave"));
    drive::Trigger(Action(form, "acLoad"));
    EXPECT_EQ(hex->HexEditor()->DataSize(), 0);
  });
  EXPECT_EQ(testenv::ReadAll(saved), known);
  EXPECT_EQ(messages.Texts(),
            (QStringList{QString("File %1 saved.").arg(QDir::toNativeSeparators(saved)),
                         "Save Changes?"}));
  EXPECT_EQ(Server("b IS NULL", 1), "f");
  EXPECT_EQ(Server("length(b)", 1), "0");
}

TEST_F(FieldEditorTest, SavingToAFileThatCannotBeWrittenTellsNoSuccess) {
  const QByteArray value = "value";
  Insert(1, &value);
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  // The folder is never created, so the write must fail.
  const QString path = Dir.File("missing-folder/out.bin");
  TFileDialogRecorder files;
  files.Answer(path);
  TMessageRecorder messages;
  Run(editor, 0, "b", [&](TFieldEditForm &form) { drive::Trigger(Action(form, "acSave")); });
  // No answers are queued, so a success notice would show up here as a recorded text.
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.LastText().toStdString();
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(FieldEditorTest, PriorAndNextAskAboutAnUnsavedEdit) {
  Insert(1, nullptr, "first");
  Insert(2, nullptr, "second");
  Insert(3, nullptr, "third");
  const struct {
    TMsgAnswer Answer;
    const char *Stored;
  } cases[] = {{TMsgAnswer::No, "second"}, {TMsgAnswer::Yes, "second typed"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Stored);
    // Each case reopens the dataset and builds a new editor, so the first case's save does not
    // carry over.
    OpenAll();
    TBlobFieldEditor editor(&Owner);
    TMessageRecorder messages;
    messages.Answer(c.Answer);
    Run(editor, 1, "t", [&](TFieldEditForm &form) {
      auto *memo = drive::Find<QPlainTextEdit>(&form, "DBMemo");
      EXPECT_EQ(memo->toPlainText(), "second");
      memo->moveCursor(QTextCursor::End);
      QTest::keyClicks(memo, " typed");
      drive::Trigger(Action(form, "actNext"));
      EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"});
      // CurrentRecNo counts from 0 here: row 1 holds "second", and Next lands on 2 ("third").
      EXPECT_EQ(form.CurrentRecNo(), 2);
      EXPECT_EQ(memo->toPlainText(), "third");
      drive::Trigger(Action(form, "actPrior"));
      drive::Trigger(Action(form, "actPrior"));
      EXPECT_EQ(memo->toPlainText(), "first");
      // Prior is disabled on the first row.
      EXPECT_FALSE(Action(form, "actPrior")->isEnabled());
      EXPECT_EQ(messages.Texts().size(), 1) << "moves without an edit ask nothing";
    });
    EXPECT_EQ(Server("t", 2).toStdString(), c.Stored);
  }
}

TEST_F(FieldEditorTest, NextOnTheLastRowStopsThere) {
  Insert(1, nullptr, "first");
  Insert(2, nullptr, "last");
  OpenAll();
  TStringEditor editor(&Owner);
  Run(editor, 1, "t", [&](TFieldEditForm &form) {
    // A string editor shows a single page, so its tab bar is hidden.
    EXPECT_TRUE(form.PageControl()->tabBar()->isHidden());
    QAction *next = Action(form, "actNext");
    drive::Trigger(next);
    // Next is disabled once the last row is shown; triggering it leaves the memo on that row.
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(drive::Find<QPlainTextEdit>(&form, "DBMemo")->toPlainText(), "last");
  });
}

TEST_F(FieldEditorTest, AReadOnlyResultOpensEveryViewReadOnly) {
  const QByteArray png = Picture("PNG");
  Insert(1, &png, QString::fromUtf8(Rtf));
  // Without the table's key the result is read-only.
  Data.Open(QString("select b, t from %1").arg(T("vals")));
  ASSERT_FALSE(Data.CanModify());
  TBlobFieldEditor editor(&Owner);
  TMessageRecorder messages;
  // No file chooser recorder is set up here, so any chooser opened by LoadFromFile below would
  // fail the test.
  for (const char *field : {"b", "t"})
    Run(editor, 0, field, [&](TFieldEditForm &form) {
      EXPECT_TRUE(form.windowTitle().endsWith("  (ReadOnly)"));
      EXPECT_FALSE(Action(form, "acLoad")->isEnabled());
      // Every page is visited by index, including the ones the value would not open on.
      for (int i = 0; i < form.PageControl()->count(); ++i) {
        form.PageControl()->setCurrentIndex(i);
        TDBViewForm *page = Page(form);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->ReadOnly()) << page->Caption().toStdString();
        // No chooser may open: the test fails on an unexpected one.
        page->LoadFromFile();
        page->ApplyToField();
      }
      for (const char *name : {"DBMemo"})
        EXPECT_TRUE(drive::Find<QPlainTextEdit>(&form, name)->isReadOnly());
      EXPECT_TRUE(drive::Find<QTextEdit>(&form, "TheRichMemo")->isReadOnly());
      for (const char *name : {"XmlSynEdit", "JsonSynEdit"})
        EXPECT_TRUE(drive::Find<QsciScintilla>(&form, name)->isReadOnly()) << name;
    });
  // Calling ApplyToField on read-only pages must not put the dataset into an edit state.
  EXPECT_EQ(Data.State(), TPgDataSet::dsBrowse);
  EXPECT_TRUE(messages.Texts().isEmpty());

  // The same editor on an editable result is writable again.
  OpenAll();
  Run(editor, 0, "t", [&](TFieldEditForm &form) {
    EXPECT_EQ(form.windowTitle(), "Column: t");
    EXPECT_TRUE(Action(form, "acLoad")->isEnabled());
    // Another writer's RTF stays read-only on the Rich page; its text is not.
    ShowPage(form, "Text");
    EXPECT_FALSE(drive::Find<QPlainTextEdit>(&form, "DBMemo")->isReadOnly());
  });
  // And read-only again when its owner says so.
  Run(
      editor, 0, "t",
      [&](TFieldEditForm &form) { EXPECT_TRUE(form.windowTitle().endsWith("  (ReadOnly)")); },
      true);
}

TEST_F(FieldEditorTest, AnEscHeldFromBeforeTheWindowOpenedLeavesItOpen) {
  const QByteArray png = Picture("PNG");
  Insert(1, &png);
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  Run(editor, 0, "b", [&](TFieldEditForm &form) {
    const auto esc = [&form](bool repeated) {
      // The last argument of QKeyEvent is the auto-repeat flag.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), repeated);
      QApplication::sendEvent(&form, &press);
    };
    // A repeated Esc is taken as a key still held from before the form opened, and it is ignored.
    esc(true);
    EXPECT_TRUE(form.isVisible()) << "the key repeats from before the window";
    esc(false);
    EXPECT_FALSE(form.isVisible()) << "a press of its own closes it";
  });
}

TEST_F(FieldEditorTest, WithoutADatasetNothingIsShown) {
  TBlobFieldEditor editor(&Owner);
  // Execute returns false when no dataset is set, and no form is built.
  EXPECT_FALSE(editor.Execute());
}

} // namespace
