// The query window keeps text its characters: after a statement sets
// client_encoding, what is typed, posted from the grid or run next is stored
// as the characters the window showed, and the memo says the encoding was
// set back; an .sql file that is not UTF-8 is read without replacing a byte,
// and the memo says how it was read; one holding a NUL is refused. A second
// session checks what is stored.

#include "ui/sql/SqlFormFixture.h"

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "platform/data/PgConnection.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"

#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace {

const QString ResetLine = QStringLiteral("The statement set client_encoding to LATIN1; it was set "
                                         "back to UTF8 at once");

class SqlFormEncodingTest : public SqlFormTest {
protected:
  void SetUp() override {
    SqlFormTest::SetUp();
    Admin().Exec(QString("drop table if exists %1; create table %1 (id int primary key, v text)")
                     .arg(Table("e3")));
  }

  // The stored value's UTF-8, in hexadecimal; empty when no row holds the id.
  QByteArray StoredHex(int id) {
    return Admin().Value(
        QString("select encode(convert_to(v, 'UTF8'), 'hex') from %1 where id = %2")
            .arg(Table("e3"))
            .arg(id));
  }
  static QByteArray Hex(const QString &text) { return text.toUtf8().toHex(); }
  const testenv::TempDir Dir;
  int ResetLines() const { return int(Memo().count(ResetLine)); }
  QString Encoding() const { return App->DBObjectFactory()->GetConnection().Pg().ClientEncoding(); }
  void OpenFile(const QString &path) {
    TFileDialogRecorder dialogs;
    dialogs.Answer(path);
    drive::Click(Form.get(), "tbLoad");
  }
  // A Windows-1252 file, whose opening notes it in the memo.
  QString path1252() {
    const QString path = Dir.File("latin1.sql");
    testenv::WriteAll(path, "select 'caf\xE9';\n");
    return path;
  }
  QString EditorText() const { return drive::Find<QsciScintilla>(Form.get(), "edtSql")->text(); }
};

// Typed text, after a SET in the same script, in a run of its own, or through
// set_config in the grid's query, and a value typed into the grid: each is
// stored as the characters typed, and the reset is said once, by the run
// that made it.
TEST_F(SqlFormEncodingTest, TypedTextAfterClientEncodingChangesIsStoredAsTyped) {
  const QString cafe = QString::fromUtf8("café");
  struct Case {
    const char *what;
    QString first; // run first; its memo says the encoding was set back
    bool firstShowsGrid;
  } cases[] = {
      {"SET in the same script", "set client_encoding = 'LATIN1';\n", false},
      {"SET inside the user's transaction", "begin; set client_encoding to 'latin1';\n", false},
      {"set_config in the grid's query", "select set_config('client_encoding', 'LATIN1', false)",
       true},
  };
  int id = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    const QString insert = QString("insert into %1 values (%2, '%3')").arg(Table("e3")).arg(id);
    Run(c.first + (c.firstShowsGrid ? QString() : insert.arg(cafe)));
    EXPECT_EQ(ResetLines(), 1) << Memo().toStdString();
    EXPECT_EQ(Form->GridShown(), c.firstShowsGrid);
    EXPECT_EQ(Encoding(), "UTF8");
    if (c.firstShowsGrid) {
      Run(insert.arg(cafe));
      EXPECT_EQ(ResetLines(), 0) << "said again by a run that changed nothing";
    }
    Run("commit");
    EXPECT_EQ(StoredHex(id), Hex(cafe));
  }

  // A value typed into the grid after the SET, and one stored right shown.
  Run("set client_encoding = 'LATIN1'");
  EXPECT_EQ(ResetLines(), 1);
  Run(QString("select id, v from %1 order by id").arg(Table("e3")));
  ASSERT_TRUE(Form->GridShown());
  EXPECT_EQ(Cell(0, 1), cafe) << "a value stored right shows as stored";
  QLineEdit *editor = OpenCellEditor(0, 1);
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  // Typed key by key, as a keyboard sends characters beyond ASCII.
  for (const QChar typed : QString::fromUtf8("été"))
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(typed), Qt::NoModifier);
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  drive::Click(Nav("nbPost"));
  EXPECT_EQ(StoredHex(1), Hex(QString::fromUtf8("été")));
}

// Open Sql File, then Run: the text run is what psql -f sends of the same
// file, never a U+FFFD it did not hold: after the file's own SET the bytes
// are read in the encoding it names (so UTF-8 bytes under a LATIN1 SET are
// two characters each, as psql stores them), before it by the file's content.
TEST_F(SqlFormEncodingTest, SqlFilesRunAsTheCharactersTheyHold) {
  const testenv::TempDir dir;
  const QString notUtf8 = QStringLiteral("is not UTF-8");
  const QString setsLatin1 = QStringLiteral("sets client_encoding to LATIN1");
  struct Case {
    const char *what;
    QByteArray file; // %T stands for the table
    QString stored;
    QString note; // part of the memo's note; empty: no note
    int resets;
    bool utf16 = false; // the file is written as UTF-16 with its mark
  } cases[] = {
      {"UTF-8", "insert into %T values (1, 'caf\xC3\xA9');\n", QString::fromUtf8("café"), "", 0},
      {"UTF-8 after its SET line",
       "SET client_encoding = 'LATIN1';\ninsert into %T values (1, 'caf\xC3\xA9');\n",
       QString::fromUtf8("cafÃ©"), setsLatin1, 1},
      {"Latin-1", "insert into %T values (1, 'caf\xE9');\n", QString::fromUtf8("café"), notUtf8, 0},
      {"LATIN1 dump with its SET line",
       "--\n-- PostgreSQL database dump\n--\n\nSET client_encoding = 'LATIN1';\n"
       "SET standard_conforming_strings = on;\n\n"
       "insert into %T values (1, 'dump caf\xE9');\n",
       QString::fromUtf8("dump café"), setsLatin1, 1},
      {"Latin-1, its only such byte the last", "insert into %T values (1, 'caf');\n-- caf\xE9",
       QString::fromUtf8("caf"), notUtf8, 0},
      {"Windows-1252 bytes 80 to 9F", "insert into %T values (1, '\x80 \x93q\x94');\n",
       QString::fromUtf8("€ “q”"), notUtf8, 0},
      {"UTF-16 with its mark", "insert into %T values (1, 'caf\xC3\xA9');\n",
       QString::fromUtf8("café"), notUtf8, 0, true},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Admin().Exec(QString("truncate %1").arg(Table("e3")));
    const QString path = dir.File(QString("script%1.sql").arg(++n));
    QByteArray bytes = c.file;
    bytes.replace("%T", Table("e3").toUtf8());
    if (c.utf16) {
      const QString text = QString::fromUtf8(bytes);
      bytes = QByteArray("\xFF\xFE", 2) +
              QByteArray(reinterpret_cast<const char *>(text.utf16()), 2 * text.size());
    }
    testenv::WriteAll(path, bytes);
    OpenFile(path);
    EXPECT_FALSE(EditorText().contains(QChar::ReplacementCharacter));
    if (!c.note.isEmpty() && !c.utf16) {
      EXPECT_EQ(EditorText().size(), bytes.size()) << "every byte one character";
    }
    EXPECT_EQ(Memo().contains(QString("\"%1\"").arg(path)), !c.note.isEmpty())
        << Memo().toStdString();
    EXPECT_TRUE(Memo().contains(c.note)) << Memo().toStdString();
    drive::Click(Form.get(), "tbRun");
    EXPECT_EQ(ResetLines(), c.resets) << Memo().toStdString();
    EXPECT_EQ(StoredHex(1), Hex(c.stored));
    EXPECT_EQ(Encoding(), "UTF8");
  }

  // A file refused (a NUL would end the text in the editor and at the
  // server; bytes that are no text in the encoding its SET names) is one
  // plain box with the place named, never the exception report; the editor
  // keeps its text, and the memo no longer tells of the earlier file.
  struct Refused {
    const char *what;
    QByteArray bytes;
    const char *says;
  } refused[] = {
      {"NUL", QByteArray("delete from t\0 where id = 1;\n", 29),
       "holds a NUL character, which no SQL text can hold, after \"delete from t\": it was not "
       "opened."},
      {"a byte WIN1252 leaves undefined", "SET client_encoding = 'WIN1252';\nselect '\x81';\n",
       "holds bytes that are no WIN1252 text (the encoding its line 1 sets) at line 2, column 9"},
  };
  for (const Refused &r : refused) {
    SCOPED_TRACE(r.what);
    OpenFile(path1252());
    ASSERT_TRUE(Memo().contains(notUtf8));
    const QString bad = dir.File(QString("refused%1.sql").arg(++n));
    testenv::WriteAll(bad, r.bytes);
    const QString before = EditorText();
    TMemoryLogAppender log;
    TLog::Global().AddAppender(&log);
    TMessageRecorder boxes;
    OpenFile(bad);
    TLog::Global().RemoveAppender(&log);
    EXPECT_EQ(EditorText(), before);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.LastText().contains(QString("The file \"%1\" ").arg(bad) + r.says))
        << boxes.LastText().toStdString();
    EXPECT_FALSE(log.GetText().contains(r.says)) << "reached the exception report";
    EXPECT_FALSE(Memo().contains(notUtf8)) << Memo().toStdString();
  }
}

} // namespace
