// The field editor's pages: finding and replacing text, rich text, a page
// written back when left, text files and fonts, an HTML page that fetches
// nothing, picture zoom, and a large value shared by the hex page.

#include "ui/viewers/FieldEditorFixture.h"

#include "platform/widgets/RtfReader.h"
#include "platform/widgets/RtfWriter.h"
#include "support/Growth.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QTextBlock>
#include <optional>

using namespace fieldeditortest;

namespace {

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
  // The page edits RTF it writes itself; another writer's is read-only there.
  QTextDocument document;
  LoadRichText(document, Rtf);
  const QByteArray own = SaveRichText(document);
  Insert(1, nullptr, QString::fromUtf8(own));
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  {
    TMessageRecorder messages;
    Run(editor, 0, "t", [&](TFieldEditForm &form) {
      ASSERT_EQ(PageOf(form), "Rich");
      auto *memo = drive::Find<QTextEdit>(&form, "TheRichMemo");
      EXPECT_FALSE(memo->isReadOnly());
      QTest::keyClick(memo, Qt::Key_Right);
      QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
      QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    });
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(Server("t", 1), own);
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

// A value whose first bytes say "rtf" (or "<html") opens on the Rich (or Html)
// page by itself: a paragraph of many format changes must not take the window
// thread for minutes. Timed as the user meets it: the cell opened, the page
// shown and its document laid out to the last line.
TEST_F(FieldEditorTest, RichTextPagesOpenInTimeGrowingWithTheFormatChanges) {
  const struct {
    const char *Name;
    const char *Page;
    const char *Editor;
    QByteArray Start, Run, End;
    int Characters; // shown per run
    int Runs;       // timed at this many and four times as many; HTML reads slower
  } cases[] = {
      {"switches in one long word", "Rich", "TheRichMemo",
       "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}", "\\b x\\b0 y", "}", 2, 10000},
      {"groups in one long word", "Rich", "TheRichMemo",
       "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}", "{\\b\\i\\fs30\\cf1 x}", "}", 1, 10000},
      {"HTML tags in one long word", "Html", "HtmlPanel", "<html><body><p>", "<b>x</b>y",
       "</p></body></html>", 2, 3000},
  };
  int id = 0;
  for (const auto &c : cases)
    for (int size : {c.Runs, 4 * c.Runs})
      Insert(++id, nullptr, QString::fromLatin1(c.Start + c.Run.repeated(size) + c.End));
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  int row = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    auto open = [&](int size) {
      Run(editor, row + (size == c.Runs ? 0 : 1), "t", [&](TFieldEditForm &form) {
        ASSERT_EQ(PageOf(form).toStdString(), c.Page);
        QTextDocument *document = drive::Find<QTextEdit>(&form, c.Editor)->document();
        const QRectF last = document->documentLayout()->blockBoundingRect(document->lastBlock());
        QApplication::processEvents();
        EXPECT_GT(last.bottom(), 0);
        EXPECT_EQ(document->characterCount(), c.Characters * size + 1);
      });
    };
    testenv::ExpectLinearGrowth(open, c.Runs);
    row += 2;
  }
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

// Typing on the Text page changes what was typed and nothing else: the value's
// line ends stay as they are, a new line takes the end the value uses most,
// and bytes that are no UTF-8 text are shown read-only, saying why.
TEST_F(FieldEditorTest, TypingOnTheTextPageChangesOnlyWhatWasTyped) {
  const struct {
    const char *Name;
    const char *Field;
    QByteArray Value;
    bool NewLine;                     // Enter at the end of the first line; else "!" at the end
    std::optional<QByteArray> Stored; // none: the page is read-only
  } cases[] = {
      {"LF", "t", "one\ntwo\n", false, "one\ntwo\n!"},
      {"CR LF", "t", "one\r\ntwo\r\n", false, "one\r\ntwo\r\n!"},
      {"CR", "t", "one\rtwo", false, "one\rtwo!"},
      {"a byte-order mark first", "t", "\xEF\xBB\xBFone\r\ntwo", false, "\xEF\xBB\xBFone\r\ntwo!"},
      {"mixed", "t", "one\r\ntwo\nthree\rfour\r\n\n", false, "one\r\ntwo\nthree\rfour\r\n\n!"},
      {"mixed bytea", "b", "one\r\ntwo\n\xC3\xA9\r", false, "one\r\ntwo\n\xC3\xA9\r!"},
      {"bytea of no UTF-8 text", "b", "caf\xE9\r\nbar\xFF\n", false, std::nullopt},
      {"a new line in a value mostly of LF", "t", "one\r\ntwo\nthree\n", true,
       "one\n\r\ntwo\nthree\n"},
  };
  int id = 0;
  for (const auto &c : cases)
    InsertValue(++id, c.Field, c.Value);
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  for (int row = 0; row < id; ++row) {
    const auto &c = cases[row];
    SCOPED_TRACE(c.Name);
    TMessageRecorder messages;
    messages.Answer(TMsgAnswer::Yes);
    Run(editor, row, c.Field, [&](TFieldEditForm &form) {
      ShowPage(form, "Text");
      auto *memo = drive::Find<QPlainTextEdit>(&form, "DBMemo");
      auto *reason = drive::Find<QLabel>(Page(form), "lblReadOnlyReason");
      EXPECT_EQ(memo->isReadOnly(), !c.Stored);
      EXPECT_EQ(reason->isVisible(), !c.Stored);
      if (!c.Stored) {
        EXPECT_EQ(reason->text().toStdString(),
                  "Read-only on this page, which cannot keep the value byte for byte: it holds "
                  "bytes that are not UTF-8 text.");
      }
      memo->setFocus();
      if (c.NewLine) {
        memo->moveCursor(QTextCursor::Start);
        memo->moveCursor(QTextCursor::EndOfLine);
        QTest::keyClick(memo, Qt::Key_Return);
      } else {
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "!");
      }
    });
    EXPECT_EQ(StoredBytes(c.Field, row + 1).toHex().toStdString(),
              c.Stored.value_or(c.Value).toHex().toStdString())
        << c.Name;
    EXPECT_EQ(messages.Texts(), c.Stored ? QStringList{"Save Changes?"} : QStringList()) << c.Name;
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

} // namespace
