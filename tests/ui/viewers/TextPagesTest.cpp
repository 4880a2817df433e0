// Every page that edits the value as text changes only what was typed: a
// value it cannot give back byte for byte is read-only there, saying why, and
// is never written back through the page.

#include "ui/viewers/FieldEditorFixture.h"

#include <QLabel>
#include <QTextDocument>
#include <array>
#include <optional>

using namespace fieldeditortest;

namespace {

// A page and the name of its editor.
struct TTextPage {
  const char *Caption;
  const char *Editor;
};

constexpr std::array<TTextPage, 4> Pages{{
    {"Text", "DBMemo"},
    {"Xml", "XmlSynEdit"},
    {"JSON", "JsonSynEdit"},
    {"Rich", "TheRichMemo"},
}};

bool EditorReadOnly(QWidget *editor) {
  if (auto *scintilla = qobject_cast<QsciScintilla *>(editor))
    return scintilla->isReadOnly();
  if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
    return plain->isReadOnly();
  return qobject_cast<QTextEdit *>(editor)->isReadOnly();
}

const QString NoUtf8 = "it holds bytes that are not UTF-8 text";
const QString NoRtf = "it is not RTF";

// The value, and for each page of Pages why it is read-only there; an empty
// reason: the page stores what was typed.
struct TValue {
  const char *Name;
  const char *Field;
  QByteArray Value;
  std::array<QString, Pages.size()> Reasons;
};

TEST_F(FieldEditorTest, TypingOnATextPageNeverRewritesWhatWasNotTyped) {
  const TValue values[] = {
      {"Latin-1 text", "b", "caf\xE9 cr\xE8me br\xFBl\xE9", {NoUtf8, "", "", NoRtf}},
      {"a NUL", "b", QByteArray("before\0after", 12), {"", "", "", NoRtf}},
      {"1,000 NULs", "b", QByteArray(1000, '\0'), {"", "", "", NoRtf}},
      {"a PNG", "b", Picture("PNG"), {NoUtf8, "", "", NoRtf}},
      {"CR LF", "b", "one\r\ntwo\r\n", {"", "", "", NoRtf}},
      {"CR LF in a text column", "t", "one\r\ntwo\r\n", {"", "", "", NoRtf}},
      {"a byte-order mark", "b", "\xEF\xBB\xBF<a>b</a>", {"", "", "", NoRtf}},
      {"RTF of another writer",
       "t",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\generator W;}\\f0 Hello\\par}",
       {"", "", "", "it holds RTF that this page writes differently"}},
  };
  int id = 0;
  for (const TValue &v : values)
    InsertValue(++id, v.Field, v.Value);
  OpenAll();
  TBlobFieldEditor editor(&Owner);
  for (int row = 0; row < id; ++row) {
    const TValue &v = values[row];
    for (std::size_t p = 0; p < Pages.size(); ++p) {
      const TTextPage &page = Pages[p];
      const QString &reason = v.Reasons[p];
      SCOPED_TRACE(std::string(v.Name) + " on the " + page.Caption + " page");
      TMessageRecorder messages;
      messages.Answer(TMsgAnswer::Yes);
      Run(editor, row, v.Field, [&](TFieldEditForm &form) {
        ShowPage(form, page.Caption);
        auto *editorWidget = drive::Find<QWidget>(Page(form), page.Editor);
        auto *label = drive::Find<QLabel>(Page(form), "lblReadOnlyReason");
        EXPECT_EQ(EditorReadOnly(editorWidget), !reason.isEmpty());
        EXPECT_EQ(label->isVisible(), !reason.isEmpty());
        if (!reason.isEmpty()) {
          EXPECT_EQ(label->text(),
                    "Read-only on this page, which cannot keep the value byte for byte: " + reason +
                        ".");
        }
        // Shown from its start, though the value before was left at its end.
        if (auto *scintilla = qobject_cast<QsciScintilla *>(editorWidget)) {
          EXPECT_EQ(scintilla->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 0);
        }
        editorWidget->setFocus();
        QTest::keyClick(editorWidget, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editorWidget, "!");
      });
      const QByteArray expected = reason.isEmpty() ? v.Value + "!" : v.Value;
      EXPECT_EQ(StoredBytes(v.Field, row + 1).toHex(' ').toStdString(),
                expected.toHex(' ').toStdString());
      EXPECT_EQ(messages.Texts(), reason.isEmpty() ? QStringList{"Save Changes?"} : QStringList());
      // The next page starts from the value as it was.
      Admin().Exec(QString("DELETE FROM %1.vals WHERE id = %2").arg(Schema()).arg(row + 1));
      InsertValue(row + 1, v.Field, v.Value);
      OpenAll();
    }
  }
}

// Enter on the Xml and JSON pages ends the line as the value's lines mostly
// end, as on the Text page.
TEST_F(FieldEditorTest, ALineBrokenOnTheXmlAndJsonPagesTakesTheValuesLineEnd) {
  const struct {
    const char *Name;
    QByteArray Value, End;
  } cases[] = {
      {"CR LF", "<a>\r\n<b/>\n</a>\r\n", "\r\n"},
      {"LF", "{\n\"a\": 1\n}", "\n"},
      {"CR", "<a>\r</a>", "\r"},
      {"one line", "[1]", "\n"},
  };
  int id = 0;
  for (const auto &c : cases)
    InsertValue(++id, "t", c.Value);
  for (const char *page : {"Xml", "JSON"})
    for (int row = 0; row < id; ++row) {
      const auto &c = cases[row];
      SCOPED_TRACE(std::string(c.Name) + " on the " + page + " page");
      OpenAll();
      TBlobFieldEditor editor(&Owner);
      TMessageRecorder messages;
      messages.Answer(TMsgAnswer::Yes);
      Run(editor, row, "t", [&](TFieldEditForm &form) {
        ShowPage(form, page);
        auto *scintilla = drive::Find<QsciScintilla>(Page(form), QString());
        QTest::keyClick(scintilla, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(scintilla, Qt::Key_Return);
      });
      EXPECT_EQ(StoredBytes("t", row + 1).toHex(' ').toStdString(),
                (c.Value + c.End).toHex(' ').toStdString());
      Admin().Exec(QString("DELETE FROM %1.vals WHERE id = %2").arg(Schema()).arg(row + 1));
      InsertValue(row + 1, "t", c.Value);
    }
}

} // namespace
