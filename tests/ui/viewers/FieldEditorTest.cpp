#include "ui/viewers/FieldEditor.h"
#include "app/Settings.h"
#include "platform/data/DataFixture.h"
#include "platform/widgets/HexView.h"
#include "platform/widgets/ImageBox.h"
#include "support/WidgetDriver.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/FontDialogs.h"
#include "ui/toolkit/MessageService.h"
#include "ui/viewers/AlterImageDBViewForm.h"
#include "ui/viewers/HexDBViewForm.h"
#include "ui/viewers/HtmlDBViewForm.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testenv::Sha256Hex;

namespace {

QByteArray Picture(const char *format, int quality = -1) {
  QImage image(48, 32, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, quality));
  return bytes;
}

// A 1x1 GIF: a format the picture readers read but do not write.
QByteArray Gif() {
  return QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c000000000100"
                             "01000002024401003b");
}

const QByteArray Rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello \\b rich\\b0  world\\par}";
const QByteArray Json = "{\"name\": \"x\", \"list\": [1, 2]}";
const QByteArray Xml = "<?xml version=\"1.0\"?>\n<a>\n  <b>1</b>\n</a>\n";
const QByteArray Html = "<!DOCTYPE html>\n<html><body><p>Hello</p></body></html>";

class FieldEditorTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    Admin().Exec(QString("CREATE TABLE %1.vals (id int PRIMARY KEY, b bytea, t text, "
                         "s varchar(40))")
                     .arg(Schema()));
  }

  void SetUp() override {
    DataTest::SetUp();
    Admin().Exec(QString("TRUNCATE %1.vals").arg(Schema()));
  }

  static void Insert(int id, const QByteArray *bytes, const QString &text = QString(),
                     const QString &s = QString()) {
    const QString table = Schema() + ".vals";
    if (bytes)
      Admin().InsertBytes(table, "b", id, *bytes);
    else
      Admin().Exec(QString("INSERT INTO %1 (id) VALUES (%2)").arg(table).arg(id));
    if (!text.isNull())
      Admin().Exec(QString("UPDATE %1 SET t = convert_from(decode('%2', 'hex'), 'UTF8') WHERE id "
                           "= %3")
                       .arg(table, QString::fromLatin1(text.toUtf8().toHex()))
                       .arg(id));
    if (!s.isNull())
      Admin().Exec(QString("UPDATE %1 SET s = '%2' WHERE id = %3").arg(table, s).arg(id));
  }

  static QByteArray Server(const QString &expression, int id) {
    return Admin().Value(
        QString("SELECT %1 FROM %2.vals WHERE id = %3").arg(expression, Schema()).arg(id));
  }

  void OpenAll(const QString &extra = QString()) {
    Data.Open(QString("select id, b, t, s%1 from %2 order by id").arg(extra, T("vals")));
  }

  // Opens the editor on the cell and runs act while its window is up; the
  // window is then closed as the user closes it.
  bool Run(TFieldEditor &editor, qint64 row, const QString &field,
           const std::function<void(TFieldEditForm &)> &act, bool readOnly = false) {
    bool ran = false;
    const auto answer = drive::OnModal<TFieldEditForm>([&](TFieldEditForm &form) {
      ran = true;
      act(form);
      form.reject();
    });
    const bool shown = EditCell(editor, Data, row, Data.FieldIndex(field), readOnly);
    EXPECT_TRUE(ran);
    return shown;
  }

  static QString PageOf(TFieldEditForm &form) {
    return form.PageControl()->tabText(form.PageControl()->currentIndex());
  }

  static TDBViewForm *Page(TFieldEditForm &form) { return form.Selector()->ActiveViewForm(); }

  static void ShowPage(TFieldEditForm &form, const QString &caption) {
    for (int i = 0; i < form.PageControl()->count(); ++i)
      if (form.PageControl()->tabText(i) == caption) {
        form.PageControl()->setCurrentIndex(i);
        return;
      }
    ADD_FAILURE() << "no page " << caption.toStdString();
  }

  static QAction *Action(TFieldEditForm &form, const QString &name) {
    return drive::Find<QAction>(&form, name);
  }

  testenv::TempDir Dir;
  QWidget Owner;
  TPgDataSet Data{Conn};
};

TEST_F(FieldEditorTest, EachValueOpensOnThePageThatFitsIt) {
  const QByteArray png = Picture("PNG");
  const QByteArray jpeg = Picture("JPEG");
  const QByteArray random = testenv::RandomBytes(5000, 3);
  QByteArray damaged = png;
  damaged[damaged.size() - 20] = char(damaged.at(damaged.size() - 20) ^ 0x55);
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
  int id = 0;
  for (const auto &c : cases)
    Insert(++id, c.Bytes, c.Text);
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  for (int row = 0; row < id; ++row) {
    const auto &c = cases[row];
    SCOPED_TRACE(testing::Message() << "row " << row);
    Run(editor, row, c.Field, [&](TFieldEditForm &form) {
      EXPECT_EQ(PageOf(form).toStdString(), c.Page);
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
  const QByteArray big = testenv::RandomBytes(300 * 1024, 9) + QByteArray(5, '\0');
  const QByteArray empty("", 0);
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
    TMessageRecorder messages;
    messages.Answer(TMsgAnswer::Yes);
    TFileDialogRecorder files;
    files.Answer(path);
    Run(editor, row, "b", [&](TFieldEditForm &form) {
      ASSERT_EQ(PageOf(form).toStdString(), c.Page);
      drive::Trigger(Action(form, "acLoad"));
      if (auto *hex = qobject_cast<TAlterBlobHexDBViewForm *>(Page(form)))
        EXPECT_EQ(hex->HexEditor()->DataSize(), c.File->size());
      else
        EXPECT_TRUE(form.Selector()->FormOfClass<TAlterImageDBViewForm>()->HasImage());
    });
    EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"}) << c.Name;
    EXPECT_EQ(Server("b IS NULL", row + 1), "f") << c.Name;
    EXPECT_EQ(Server("encode(sha256(b), 'hex')", row + 1).toStdString(),
              Sha256Hex(*c.File).toStdString())
        << c.Name;
  }
}

TEST_F(FieldEditorTest, ABinaryEditorShowsAndStoresTheBytes) {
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
  messages.Answer(TMsgAnswer::Ok);
  messages.Answer(TMsgAnswer::Yes);
  TFileDialogRecorder files;
  files.Answer(saved);
  files.Answer(loaded);
  Run(editor, 0, "b", [&](TFieldEditForm &form) {
    auto *hex = form.Selector()->FormOfClass<TAlterBinaryHexDBViewForm>();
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
  const QString path = Dir.File("missing-folder/out.bin");
  TFileDialogRecorder files;
  files.Answer(path);
  TMessageRecorder messages;
  Run(editor, 0, "b", [&](TFieldEditForm &form) { drive::Trigger(Action(form, "acSave")); });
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
      EXPECT_EQ(form.CurrentRecNo(), 2);
      EXPECT_EQ(memo->toPlainText(), "third");
      drive::Trigger(Action(form, "actPrior"));
      drive::Trigger(Action(form, "actPrior"));
      EXPECT_EQ(memo->toPlainText(), "first");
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
    EXPECT_TRUE(form.PageControl()->tabBar()->isHidden());
    QAction *next = Action(form, "actNext");
    drive::Trigger(next);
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
  for (const char *field : {"b", "t"})
    Run(editor, 0, field, [&](TFieldEditForm &form) {
      EXPECT_TRUE(form.windowTitle().endsWith("  (ReadOnly)"));
      EXPECT_FALSE(Action(form, "acLoad")->isEnabled());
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
  EXPECT_EQ(Data.State(), TPgDataSet::dsBrowse);
  EXPECT_TRUE(messages.Texts().isEmpty());

  // The same editor on an editable result is writable again.
  OpenAll();
  Run(editor, 0, "t", [&](TFieldEditForm &form) {
    EXPECT_EQ(form.windowTitle(), "Column: t");
    EXPECT_TRUE(Action(form, "acLoad")->isEnabled());
    EXPECT_FALSE(drive::Find<QTextEdit>(&form, "TheRichMemo")->isReadOnly());
  });
  // And read-only again when its owner says so.
  Run(
      editor, 0, "t",
      [&](TFieldEditForm &form) { EXPECT_TRUE(form.windowTitle().endsWith("  (ReadOnly)")); },
      true);
}

TEST_F(FieldEditorTest, FindAndReplaceInTheTextView) {
  Insert(1, nullptr, QString(), "a cat and a Cat");
  OpenAll();
  TStringEditor editor(&Owner);
  TMessageRecorder messages;
  messages.Answer(TMsgAnswer::Ok);
  messages.Answer(TMsgAnswer::Yes);
  Run(editor, 0, "s", [&](TFieldEditForm &form) {
    auto *memo = drive::Find<QPlainTextEdit>(&form, "DBMemo");
    drive::Trigger(Action(form, "mniSearchFind"));
    auto *find = drive::Find<QDialog>(&form, "FindDialog");
    drive::Type(find, "edtFindText", "cat");
    drive::Click(find, "btnFindNext");
    EXPECT_EQ(memo->textCursor().selectedText(), "cat");
    drive::Click(find, "btnFindNext");
    EXPECT_EQ(memo->textCursor().selectedText(), "Cat");
    drive::Click(find, "btnFindNext");
    EXPECT_EQ(messages.LastText(), "Search string 'cat' not found.");

    memo->moveCursor(QTextCursor::Start);
    drive::Trigger(Action(form, "mniSearchReplace"));
    auto *replace = drive::Find<QDialog>(&form, "ReplaceDialog");
    drive::Type(replace, "edtFindText", "cat");
    drive::Type(replace, "edtReplaceText", "dog");
    // A check box takes a click on its box, not anywhere in its width.
    auto *matchCase = drive::Find<QCheckBox>(replace, "chkMatchCase");
    QTest::mouseClick(matchCase, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, matchCase->height() / 2));
    ASSERT_TRUE(matchCase->isChecked());
    drive::Click(replace, "btnReplaceAll");
    EXPECT_EQ(memo->toPlainText(), "a dog and a Cat");
  });
  EXPECT_EQ(messages.Texts().last(), "Save Changes?");
  EXPECT_EQ(Server("s", 1), "a dog and a Cat");
}

TEST_F(FieldEditorTest, TheRichViewCountsOnlyChangedContentAsAnEdit) {
  Insert(1, nullptr, QString::fromUtf8(Rtf));
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  {
    TMessageRecorder messages;
    Run(editor, 0, "t", [&](TFieldEditForm &form) {
      ASSERT_EQ(PageOf(form), "Rich");
      auto *memo = drive::Find<QTextEdit>(&form, "TheRichMemo");
      QTest::keyClick(memo, Qt::Key_Right);
      QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
      QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    });
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(Server("t", 1), Rtf);
  }
  TMessageRecorder messages;
  messages.Answer(TMsgAnswer::Yes);
  Run(editor, 0, "t", [&](TFieldEditForm &form) {
    auto *memo = drive::Find<QTextEdit>(&form, "TheRichMemo");
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "!");
  });
  EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"});
  EXPECT_TRUE(Server("t", 1).startsWith("{\\rtf1"));
  EXPECT_TRUE(Server("t", 1).contains("world"));
  EXPECT_TRUE(Server("t", 1).contains("!"));
}

TEST_F(FieldEditorTest, LeavingAPageWritesItsEditsIntoTheField) {
  Insert(1, nullptr, QString::fromUtf8(Json));
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  TMessageRecorder messages;
  messages.Answer(TMsgAnswer::Yes);
  Run(editor, 0, "t", [&](TFieldEditForm &form) {
    ASSERT_EQ(PageOf(form), "JSON");
    auto *json = drive::Find<QsciScintilla>(&form, "JsonSynEdit");
    json->setText("[1, 2, 3]");
    ShowPage(form, "Text");
    EXPECT_EQ(drive::Find<QPlainTextEdit>(&form, "DBMemo")->toPlainText(), "[1, 2, 3]");
  });
  EXPECT_EQ(Server("t", 1), "[1, 2, 3]");
}

TEST_F(FieldEditorTest, WithoutADatasetNothingIsShown) {
  TBlobFieldEditor editor(&Owner);
  EXPECT_FALSE(editor.Execute());
}

TEST_F(FieldEditorTest, TheTextPageLoadsAndSavesTextFiles) {
  Insert(1, nullptr);
  OpenAll();
  const QString withMark = Dir.File("mark.txt");
  testenv::WriteAll(withMark, "\xEF\xBB\xBFh\xC3\xA9llo\r\nline");
  const QString empty = Dir.File("empty.txt");
  testenv::WriteAll(empty, QByteArray("", 0));
  const QString saved = Dir.File("saved.txt");
  const struct {
    const char *Name;
    QString File;
    QByteArray Stored;
  } cases[] = {
      {"UTF-8 with a byte-order mark", withMark, "h\xC3\xA9llo\r\nline"},
      {"empty file", empty, QByteArray("", 0)},
  };
  TBlobFieldEditor editor(&Owner);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TMessageRecorder messages;
    messages.Answer(TMsgAnswer::Ok);
    messages.Answer(TMsgAnswer::Yes);
    TFileDialogRecorder files;
    files.Answer(c.File);
    files.Answer(saved);
    Run(editor, 0, "t", [&](TFieldEditForm &form) {
      ShowPage(form, "Text");
      drive::Trigger(Action(form, "acLoad"));
      drive::Trigger(Action(form, "acSave"));
    });
    EXPECT_EQ(testenv::ReadAll(saved), c.Stored) << c.Name;
    EXPECT_EQ(Server("t IS NULL", 1), "f") << c.Name;
    EXPECT_EQ(Server("t", 1), c.Stored) << c.Name;
  }
}

// Watches a FIFO from a thread of its own: whoever opens it for reading is
// seen (an open for writing that does not wait succeeds only then) and let go
// at once, so a test of code that must never open it fails instead of hanging.
class TFifoWatch {
public:
  explicit TFifoWatch(const QString &path) : FPath(QFile::encodeName(path)) {
    EXPECT_EQ(mkfifo(FPath.constData(), 0600), 0);
    FThread = std::thread([this] {
      while (!FStop) {
        const int fd = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          FOpened = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~TFifoWatch() {
    FStop = true;
    FThread.join();
  }
  bool Opened() const { return FOpened; }

private:
  QByteArray FPath;
  std::atomic<bool> FStop{false}, FOpened{false};
  std::thread FThread;
};

// A page is shown, never followed: a picture, style sheet or link it names,
// however it names it, is neither fetched nor read from the disk, and a page
// naming a pipe opens at once.
TEST_F(FieldEditorTest, TheHtmlPageFetchesNothingThePageRefersTo) {
  const QByteArray png = Picture("PNG");
  const QString picture = Dir.File("local.png");
  testenv::WriteAll(picture, png);
  const TFifoWatch fifo(Dir.File("pipe"));
  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(Dir.Path());
  const QStringList sources = {
      picture,
      "local.png",
      QUrl::fromLocalFile(picture).toString(),
      "data:image/png;base64," + QString::fromLatin1(png.toBase64()),
      "http://127.0.0.1:9/x.png",
      Dir.File("pipe"),
      "pipe",
  };
  QString html = QString("<html><head><link rel=\"stylesheet\" href=\"%1\"></head>"
                         "<body style=\"background-image: url('%2')\">")
                     .arg(Dir.File("pipe"), picture);
  for (const QString &source : sources)
    html += QString("<img src=\"%1\" width=\"48\" height=\"32\">").arg(source);
  html += "<a href=\"http://127.0.0.1:9/\">link</a></body></html>";
  Insert(1, nullptr, html);
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  Run(editor, 0, "t", [&](TFieldEditForm &form) {
    ASSERT_EQ(PageOf(form), "Html");
    auto *panel = drive::Find<THtmlPanel>(&form, "HtmlPanel");
    EXPECT_TRUE(panel->toPlainText().contains("link"));
    panel->resize(800, 400);
    const QImage shown = panel->grab().toImage();
    qsizetype pictureDots = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        pictureDots += shown.pixelColor(x, y) == QColor(200, 40, 90);
    EXPECT_EQ(pictureDots, 0) << "the local picture was drawn";
    const QVariant answer =
        panel->document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture));
    EXPECT_EQ(answer.userType(), QMetaType::QImage) << "the placeholder answers";
    EXPECT_EQ(qvariant_cast<QImage>(answer).size(), QSize(16, 16));
    EXPECT_EQ(panel->loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(picture)),
              QVariant(QString()));
    EXPECT_FALSE(panel->openLinks());
  });
  QDir::setCurrent(oldCurrent);
  EXPECT_FALSE(fifo.Opened()) << "the page opened the pipe it names";
}

TEST_F(FieldEditorTest, TheImagePageZoomsWithinItsBounds) {
  const QByteArray png = Picture("PNG");
  Insert(1, &png);
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  Run(editor, 0, "b", [&](TFieldEditForm &form) {
    auto *box = drive::Find<TImageBox>(&form, "ImageBox");
    EXPECT_FALSE(box->FitToWindow()) << "a loaded picture shows at the current scale";
    EXPECT_EQ(box->ImageScale(), 100);
    drive::Click(&form, "btnZoomIn");
    EXPECT_EQ(box->ImageScale(), 200);
    drive::Click(&form, "btnZoomOut");
    drive::Click(&form, "btnZoomOut");
    EXPECT_EQ(box->ImageScale(), 100) << "a scale of 0 is ignored";
    drive::Click(&form, "btnFitWidth");
    EXPECT_TRUE(box->FitToWindow() && box->FitWidth() && !box->FitHeight());
    drive::Click(&form, "btnNormalSize");
    EXPECT_FALSE(box->FitToWindow() || box->FitWidth());
  });
}

TEST_F(FieldEditorTest, TheHexPageSharesALargeValueInsteadOfCopyingIt) {
  const QByteArray large = testenv::RandomBytes(8 * 1024 * 1024, 21);
  Insert(1, &large);
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  Run(editor, 0, "b", [&](TFieldEditForm &form) {
    ASSERT_EQ(PageOf(form), "Hex");
    auto *hex = drive::Find<THexView>(&form, "HexEditor");
    EXPECT_EQ(hex->DataSize(), large.size());
    EXPECT_EQ(hex->Data(), form.DataLink()->Bytes().constData());
    EXPECT_EQ(Sha256Hex(QByteArray::fromRawData(hex->Data(), hex->DataSize())), Sha256Hex(large));
  });
}

TEST_F(FieldEditorTest, TheTextPageTakesAndStoresItsFont) {
  WriteAppSetting("Font", "1, \"DejaVu Sans Mono\", 14, [Bold|Italic], [clRed]");
  Insert(1, nullptr, QString(), "x");
  OpenAll();
  {
    TStringEditor editor(&Owner);
    Run(editor, 0, "s", [&](TFieldEditForm &form) {
      auto *memo = drive::Find<QPlainTextEdit>(&form, "DBMemo");
      EXPECT_EQ(memo->font().pointSize(), 14);
      EXPECT_TRUE(memo->font().bold() && memo->font().italic());
      EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::red));
      const auto previous = TFontDialogs::SetResponder(
          [](const QFont &) { return std::optional<QFont>(QFont("DejaVu Serif", 11)); });
      drive::Trigger(Action(form, "mniFont"));
      TFontDialogs::SetResponder(previous);
      EXPECT_EQ(memo->font().pointSize(), 11);
    });
  }
  EXPECT_EQ(ReadAppSetting("Font"), "1, \"DejaVu Serif\", 11, [], [clRed]");
  WriteAppSetting("Font", QString());
}

TEST_F(FieldEditorTest, ValuesTypedIntoTheRowBeforeOpeningAreKept) {
  Insert(1, nullptr, "text", "before");
  OpenAll();
  const struct {
    const char *Typed;
    TMsgAnswer Answer;
    const char *Stored;
  } cases[] = {{"first typing", TMsgAnswer::Yes, "first typing"},
               {"second typing", TMsgAnswer::No, "first typing"}};
  TBlobFieldEditor editor(&Owner);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    Data.MoveTo(0);
    Data.SetValue(Data.FieldIndex("s"), c.Typed);
    TMessageRecorder messages;
    messages.Answer(c.Answer);
    Run(editor, 0, "t", [&](TFieldEditForm &form) {
      EXPECT_EQ(drive::Find<QPlainTextEdit>(&form, "DBMemo")->toPlainText(), "text");
    });
    EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"});
    EXPECT_EQ(Server("s", 1).toStdString(), c.Stored);
    EXPECT_EQ(Data.State(), TPgDataSet::dsBrowse);
  }
}

TEST_F(FieldEditorTest, TheEditMenuWorksOnTheControlBeingEdited) {
  Insert(1, nullptr, QString(), "abc");
  OpenAll();
  TStringEditor editor(&Owner);
  TMessageRecorder messages(TMsgAnswer::No);
  Run(editor, 0, "s", [&](TFieldEditForm &form) {
    auto *memo = drive::Find<QPlainTextEdit>(&form, "DBMemo");
    memo->setFocus();
    drive::Trigger(Action(form, "mniSelectAll"));
    drive::Trigger(Action(form, "mniCopy"));
    memo->moveCursor(QTextCursor::End);
    drive::Trigger(Action(form, "mniPaste"));
    EXPECT_EQ(memo->toPlainText(), "abcabc");
    drive::Trigger(Action(form, "mniUndo"));
    EXPECT_EQ(memo->toPlainText(), "abc");
  });
}

// The status line follows a File > Load on every page, also on the image page,
// which keeps the loaded picture until it is applied to the field.
TEST_F(FieldEditorTest, TheSizeLineShowsTheLoadedFilesSize) {
  QImage noise(40, 40, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 91) % 256));
  QByteArray picture;
  QBuffer buffer(&picture);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(noise.save(&buffer, "PNG"));
  QByteArray text;
  while (text.size() < 1678)
    text += "a line of words\n";
  text.truncate(1678);
  const QByteArray old = Picture("PNG");
  const QByteArray oldText(1547, 'o');
  const struct {
    const char *Field;
    const char *Page;
    const QByteArray *File;
  } cases[] = {
      {"b", "Hex", &text}, {"b", "Image", &picture}, {"t", "Text", &text}, {"t", "Rich", &text},
      {"t", "Xml", &text}, {"t", "JSON", &text},     {"t", "Html", &text},
  };
  const int rows = int(std::size(cases));
  for (int id = 1; id <= rows; ++id)
    Insert(id, &old, QString::fromLatin1(oldText));
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  for (int row = 0; row < rows; ++row) {
    const auto &c = cases[row];
    SCOPED_TRACE(testing::Message() << c.Page << " page");
    const QString path = Dir.File(QString("file%1").arg(row));
    testenv::WriteAll(path, *c.File);
    TMessageRecorder messages(TMsgAnswer::No);
    TFileDialogRecorder files;
    files.Answer(path);
    Run(editor, row, c.Field, [&](TFieldEditForm &form) {
      ShowPage(form, c.Page);
      auto *status = drive::Find<QStatusBar>(&form, "StatusBar");
      const qsizetype before = QByteArray(c.Field) == "b" ? old.size() : oldText.size();
      EXPECT_EQ(status->currentMessage(), QString("%1 bytes").arg(before));
      drive::Trigger(Action(form, "acLoad"));
      EXPECT_EQ(status->currentMessage(), QString("%1 bytes").arg(c.File->size()));
    });
  }
}

// The tool buttons show their own hints, whatever the actions' state.
TEST_F(FieldEditorTest, TheLoadAndSaveButtonsKeepTheirHints) {
  Insert(1, nullptr, "text");
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  for (const bool readOnly : {false, true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    Run(
        editor, 0, "t",
        [&](TFieldEditForm &form) {
          EXPECT_EQ(Action(form, "acLoad")->isEnabled(), !readOnly);
          EXPECT_EQ(drive::Find<QToolButton>(&form, "tbOpen")->toolTip(), "Load form file");
          EXPECT_EQ(drive::Find<QToolButton>(&form, "tbSave")->toolTip(), "Save to file");
        },
        readOnly);
  }
}

} // namespace
