// The field editor's window around its pages: values typed into the row
// before opening, the edit menu, the size line and the tool buttons' hints.

#include "ui/viewers/FieldEditorFixture.h"

using namespace fieldeditortest;

namespace {

// s is changed in the dataset row before the editor opens on t. Closing asks "Save Changes?": Yes
// posts the typed value, while No discards it, leaving "first typing" stored. Either way the
// dataset ends in browse state.
TEST_F(FieldEditorTest, ValuesTypedIntoTheRowBeforeOpeningAreKept) {
  Insert(1, nullptr, "text", "before");
  OpenAll();
  const struct {
    const char *Typed;
    TMsgAnswer Answer;
    const char *Stored;
  } cases[] = {{"first typing", TMsgAnswer::Yes, "first typing"},
               {"second typing", TMsgAnswer::No, "first typing"}};
  // One editor serves both cases, so the second open starts from the state the first left.
  TBlobFieldEditor editor(&Owner);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    Data.MoveTo(0);
    Data.SetValue(Data.FieldIndex("s"), c.Typed);
    TMessageRecorder messages;
    messages.Answer(c.Answer);
    Run(editor, 0, "t", [&](TFieldEditForm &form) {
      // The memo shows the t value "text", untouched by the change to s.
      EXPECT_EQ(drive::Find<QPlainTextEdit>(&form, "DBMemo")->toPlainText(), "text");
    });
    EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"});
    EXPECT_EQ(Server("s", 1).toStdString(), c.Stored);
    EXPECT_EQ(Data.State(), TPgDataSet::dsBrowse);
  }
}

// The edit menu acts on the focused memo. Select all and copy, then paste at the end doubles
// "abc", and undo removes only the paste. The No default discards the change on closing.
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
  // The picture is generated here, so its PNG bytes do not come from the stored fixture picture.
  QImage noise(40, 40, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 91) % 256));
  QByteArray picture;
  QBuffer buffer(&picture);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(noise.save(&buffer, "PNG"));
  // The text file is cut to exactly 1678 bytes, unlike the stored 1547-character t value, so the
  // size line before and after a load can be told apart.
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
  // Every row holds the same old picture and text, so each page starts from the size of b or t.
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
    // Each row gets its own file, which the file recorder hands to acLoad. The No default then
    // discards the load when the window closes.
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
  // Opening editable, then read-only, then editable again shows that the read-only state does not
  // carry into the next open. acLoad's enabled state follows readOnly, while both tool tips stay
  // fixed.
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
