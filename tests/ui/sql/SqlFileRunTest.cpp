// Open Sql File, then Run, beside psql -f of the same file: each file stores
// what psql stores, dumps of the installed pg_dump included, and what the
// window cannot run is refused before anything of it runs. Save writes a file
// back so that psql -f of it stores what the original stored, plus only what
// was typed.

#include "ui/sql/SqlFormFixture.h"

#include "support/PgTools.h"
#include "textfiles/SqlFileText.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"

#include <QFile>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace {

using namespace testenv;

class SqlFileRunTest : public SqlFormTest {
protected:
  void TearDown() override {
    // A dump sets the session's search_path and more; the next test starts clean.
    Run("reset all");
    SqlFormTest::TearDown();
  }

  static QString TestDb() { return PgServer::FromEnv().database; }
  // A database or public table name of this suite's own.
  static QString Own(const char *name) { return Schema() + "_" + name; }

  void Open(const QString &path) {
    TFileDialogRecorder dialogs;
    dialogs.Answer(path);
    drive::Click(Form.get(), "tbLoad");
  }
  void Save(const QString &path) {
    TFileDialogRecorder dialogs;
    dialogs.Answer(path);
    drive::Click(Form.get(), "tbSave");
  }
  QsciScintilla *Editor() const { return drive::Find<QsciScintilla>(Form.get(), "edtSql"); }

  // The rows the window's run of the file stored, then those psql -f stored
  // from it, each time into a table made empty.
  struct TBoth {
    QStringList Window, Psql;
    QString Opened; // the memo once the file was opened
  };
  TBoth RunBoth(const QString &path, const QString &table) {
    TBoth both;
    Admin().Exec("truncate " + table);
    Open(path);
    both.Opened = Memo();
    drive::Click(Form.get(), "tbRun");
    both.Window = RowsOf(TestDb(), table);
    Admin().Exec("truncate " + table);
    RunPgTool("psql", {"-X", "-q", "-f", path}, TestDb());
    both.Psql = RowsOf(TestDb(), table);
    return both;
  }
};

// UTF-8 files with a stray byte keep their UTF-8 characters (never two
// Windows-1252 characters each). Between statements psql passes a "--"
// comment over, so both store the same and the memo says where the stray byte
// is; inside a statement (a string, a comment of the statement's own) the
// server refuses psql's statement, and the window refuses the file in a box,
// naming the place, before anything of it runs.
TEST_F(SqlFileRunTest, Utf8FilesWithAStrayByteBesidePsql) {
  const QString t = Table("stray");
  Admin().Exec(QString("create table %1 (id int, v text)").arg(t));
  const TempDir dir;
  const QString cafe = "1=" + HexOf("café"), naive = "3=" + HexOf("naïve");
  const auto column = [&t](const char *before) {
    return QString(before).replace("%T", t).size() + 1;
  };
  struct Case {
    const char *what;
    QByteArray bytes; // %T: the table
    QStringList psql;
    QString stray;   // what the memo says of the stray bytes, when opened
    QString refusal; // what the box says, when refused
  } cases[] = {
      {"in a comment between statements",
       "insert into %T values (1, 'caf\xC3\xA9');\n-- a stray byte: \xE9\n"
       "insert into %T values (3, 'na\xC3\xAFve');\n",
       {cafe, naive},
       "1 stray byte(s) that are no UTF-8, the first at line 2, column 18",
       {}},
      {"after a byte-order mark",
       "\xEF\xBB\xBFinsert into %T values (1, 'caf\xC3\xA9');\n-- \x93quoted\x94\n"
       "insert into %T values (3, 'na\xC3\xAFve');\n",
       {cafe, naive},
       "2 stray byte(s) that are no UTF-8, the first at line 2, column 4",
       {}},
      {"in a string",
       "insert into %T values (1, 'caf\xC3\xA9');\ninsert into %T values (2, 'x\xE9');\n"
       "insert into %T values (3, 'na\xC3\xAFve');\n",
       {cafe, naive},
       {},
       QString("a stray byte 0xE9 at line 2, column %1, inside a statement")
           .arg(column("insert into %T values (2, 'x"))},
      {"in a comment inside a statement",
       "insert into %T values (1, 'caf\xC3\xA9');\ninsert into %T values (2, -- \xE9\n'x');\n"
       "insert into %T values (3, 'na\xC3\xAFve');\n",
       {cafe, naive},
       {},
       QString("a stray byte 0xE9 at line 2, column %1, inside a statement")
           .arg(column("insert into %T values (2, -- "))},
      {"in a block comment before a statement",
       "insert into %T values (1, 'caf\xC3\xA9');\n/* \xE9 */ insert into %T values (2, 'x');\n"
       "insert into %T values (3, 'na\xC3\xAFve');\n",
       {cafe, naive},
       {},
       "a stray byte 0xE9 at line 2, column 4, inside a statement"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.File(QString("stray%1.sql").arg(++n));
    WriteAll(path, QByteArray(c.bytes).replace("%T", t.toUtf8()));
    if (c.refusal.isEmpty()) {
      const TBoth both = RunBoth(path, t);
      EXPECT_EQ(both.Psql, c.psql);
      EXPECT_EQ(both.Window, c.psql);
      EXPECT_TRUE(both.Opened.contains("is UTF-8 but for " + c.stray)) << both.Opened.toStdString();
      continue;
    }
    Admin().Exec("truncate " + t);
    Editor()->setText("select 'the text before';");
    TMessageRecorder boxes;
    Open(path);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.LastText().contains(c.refusal)) << boxes.LastText().toStdString();
    EXPECT_EQ(Editor()->text(), "select 'the text before';");
    EXPECT_TRUE(RowsOf(TestDb(), t).isEmpty());
    RunPgTool("psql", {"-X", "-q", "-f", path}, TestDb());
    EXPECT_EQ(RowsOf(TestDb(), t), c.psql);
  }
}

// Plain dumps of the installed pg_dump (--inserts) run whole, their \restrict
// lines passed over with one memo line, each part read in the encoding its SET
// names: a LATIN2 dump, a LATIN1 dump whose bytes happen to be valid UTF-8,
// and dumps whose characters the server converts by its own tables store what
// psql -f stores into a fresh database, which is what the source holds.
TEST_F(SqlFileRunTest, InsertDumpsStoreWhatPsqlStores) {
  const TempDir dir;
  struct Case {
    const char *encoding;
    QString value;
  } cases[] = {
      {"LATIN2", "Łódź"},
      {"LATIN1", "Ã©tÃ©"},
      {"UTF8", "東京 café"},
      // Forms where the server's tables part from the platform's usual ones:
      // the full-width tilde and NEC's circled one, and a letter with a
      // combining mark the server keeps apart.
      {"EUC_JP", "～ ① ∥ － ￢ 髙"},
      {"WIN1258", "Vi\u00EA\u0323t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.encoding);
    const QString source = Own("src"), fresh = Own("fresh"), table = Own("dumped");
    CreateDatabaseWith(source, c.encoding, table, {c.value});
    const QString dump = dir.File(QString("%1.sql").arg(c.encoding));
    const ToolRun dumped = RunPgTool(PgDumpProgram(), {"--inserts", "-f", dump}, source);
    ASSERT_EQ(dumped.exitCode, 0) << dumped.output.toStdString();
    ASSERT_TRUE(ReadAll(dump).contains("\n\\restrict ")) << "the installed pg_dump writes it";
    ASSERT_TRUE(
        ReadAll(dump).contains(QString("SET client_encoding = '%1';").arg(c.encoding).toUtf8()))
        << "a dump in the database's own encoding";

    Admin().Exec("drop table if exists public." + table);
    Open(dump);
    drive::Click(Form.get(), "tbRun");
    EXPECT_EQ(Form->InfoColour(), QColor(Qt::black)) << Memo().toStdString();
    EXPECT_TRUE(Memo().contains(
        QRegularExpression("Passed over the psql commands that carry no SQL: \\\\restrict \\(line "
                           "\\d+\\), \\\\unrestrict \\(line \\d+\\)\\.")))
        << Memo().toStdString();
    const QStringList window = RowsOf(TestDb(), "public." + table);
    Admin().Exec("drop table public." + table);

    CreateDatabase(fresh);
    RunPgTool("psql", {"-X", "-q", "-f", dump}, fresh);
    EXPECT_EQ(window, RowsOf(fresh, "public." + table));
    EXPECT_EQ(window, QStringList{"1=" + HexOf(c.value)});
    DropDatabase(fresh);
    DropDatabase(source);
    Run("reset all");
  }
}

// A default dump copies its rows from inline data, which the window cannot
// send: Run refuses it naming the COPY line, and nothing of it runs (not even
// the CREATE TABLE before it).
TEST_F(SqlFileRunTest, CopyDumpIsRefusedBeforeAnythingRuns) {
  const TempDir dir;
  const QString source = Own("copysrc"), table = Own("copied");
  CreateDatabaseWith(source, "LATIN2", table, {"Łódź"});
  const QString dump = dir.File("copy.sql");
  ASSERT_EQ(RunPgTool(PgDumpProgram(), {"-f", dump}, source).exitCode, 0);
  DropDatabase(source);
  Admin().Exec("drop table if exists public." + table);
  const int copyLine = int(ReadAll(dump).left(ReadAll(dump).indexOf("\nCOPY ")).count('\n')) + 2;

  Open(dump);
  drive::Click(Form.get(), "tbRun");
  EXPECT_TRUE(Memo().contains(QString("Line %1 copies rows from data inline (COPY ... FROM stdin), "
                                      "which this program cannot run; nothing of the script was "
                                      "run.")
                                  .arg(copyLine)))
      << Memo().toStdString();
  EXPECT_EQ(Form->InfoColour(), QColor(Qt::red));
  EXPECT_EQ(Admin().Value(QString("select to_regclass('public.%1') is null").arg(table)), "t");
}

// Saved unchanged, a file is the original byte for byte: dumps of the
// installed pg_dump in every form, each database's encoding naming its part,
// and hand-made files with their marks and line ends.
TEST_F(SqlFileRunTest, UnchangedFilesSaveByteForByte) {
  const TempDir dir;
  const QStringList values = {"'quoted' \\ back\\slash", "two\r\nlines\rand\nmore", ""};
  const struct {
    const char *encoding;
    QString value;
  } databases[] = {
      {"WIN1251", "Привет, мир ё №"}, {"KOI8R", "Съешь же ещё"}, {"EUC_JP", "日本語 ～ ① 髙 ソ 表"},
      {"LATIN9", "€ Šš Žž Œœ Ÿ"},     {"UTF8", "東京 café 😀"},
  };
  const QList<QStringList> forms = {
      {"--inserts"}, {"--column-inserts"}, {"--inserts", "--rows-per-insert=2"}, {}};
  QStringList files;
  for (const auto &d : databases) {
    const QString source = Own("bytes");
    CreateDatabaseWith(source, d.encoding, Own("t"), QStringList{d.value} + values);
    for (const QStringList &form : forms) {
      const QString dump = dir.File(QString("%1_%2.sql").arg(d.encoding).arg(files.size()));
      ASSERT_EQ(RunPgTool(PgDumpProgram(), form + QStringList{"-f", dump}, source).exitCode, 0);
      files << dump;
    }
    DropDatabase(source);
  }
  const QByteArray handMade[] = {
      "\xEF\xBB\xBF-- marked\r\nselect 'caf\xC3\xA9';\r\n",
      "select 1;\r-- CR alone\rselect 'caf\xC3\xA9';\r",
      // Characters whose second byte reads as a backslash, one before an escape.
      "SET client_encoding = 'SJIS';\r\nselect '\x95\x5C', E'\x83\x5C\\n';\r\n",
      // Characters with two codes, written in the less usual one.
      "SET client_encoding = 'SJIS';\nselect '\xFA\x4A \xED\x40';\n",
      QByteArray("\xFF\xFEs\0e\0l\0e\0c\0t\0 \0\xE9\0", 18),
  };
  for (const QByteArray &bytes : handMade) {
    files << dir.File(QString("hand%1.sql").arg(files.size()));
    WriteAll(files.last(), bytes);
  }
  for (const QString &path : files) {
    SCOPED_TRACE(path.toStdString());
    Open(path);
    const QString saved = path + ".saved";
    Save(saved);
    EXPECT_EQ(ReadAll(saved), ReadAll(path));
  }
}

// Save writes each part back in the encoding it was read in, the mark kept:
// psql -f of the saved file stores what psql -f of the original stored. A
// typed character the file's encoding cannot hold is named; saved as UTF-8
// on the user's word, the file's SET names UTF8 and psql stores the typed text
// as well; refused, nothing is written.
TEST_F(SqlFileRunTest, SavedFilesMeanWhatTheyMeant) {
  const QString t = Table("saved");
  Admin().Exec(QString("create table %1 (id int, v text)").arg(t));
  const TempDir dir;
  const QByteArray latin1 = "SET client_encoding = 'LATIN1';\ninsert into %T values (1, 'dump "
                            "caf\xE9 \xFF \xBD');\n";
  const QString dumpRow = "1=" + HexOf("dump café ÿ ½");
  const QString typed = "insert into %T values (2, 'Łódź');\n";
  struct Case {
    const char *what;
    QByteArray bytes;
    QString typed;
    TMsgAnswer answer; // to the question a character the encoding cannot hold asks
    bool sameBytes;    // the saved file is the original byte for byte
    QStringList stored;
  } cases[] = {
      {"a Latin-1 dump", latin1, "", TMsgAnswer::Yes, true, {dumpRow}},
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBFinsert into %T values (1, 'dump caf\xC3\xA9 \xC3\xBF \xC2\xBD');\n",
       "",
       TMsgAnswer::Yes,
       true,
       {dumpRow}},
      {"typed what LATIN1 cannot hold, saved as UTF-8",
       latin1,
       typed,
       TMsgAnswer::Yes,
       false,
       {dumpRow, "2=" + HexOf("Łódź")}},
      {"typed what LATIN1 cannot hold, not saved", latin1, typed, TMsgAnswer::No, false, {}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.File(QString("orig%1.sql").arg(++n));
    const QString saved = dir.File(QString("saved%1.sql").arg(n));
    const QByteArray original = QByteArray(c.bytes).replace("%T", t.toUtf8());
    WriteAll(path, original);
    Open(path);
    Editor()->append(QString(c.typed).replace("%T", t));
    TMessageRecorder boxes;
    boxes.Answer(c.answer);
    Save(saved);
    if (!c.typed.isEmpty()) {
      ASSERT_EQ(boxes.Texts().size(), 1);
      const int column = int(QString("insert into %1 values (2, '").arg(t).size()) + 1;
      EXPECT_TRUE(boxes.LastText().startsWith(
          QString("The text at line 3, column %1 holds \"Ł\", which LATIN1 cannot hold.")
              .arg(column)))
          << boxes.LastText().toStdString();
    } else {
      EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.LastText().toStdString();
    }
    if (c.stored.isEmpty()) {
      EXPECT_FALSE(QFile::exists(saved));
      continue;
    }
    if (c.sameBytes)
      EXPECT_EQ(ReadAll(saved).toHex(), original.toHex());
    else
      EXPECT_TRUE(ReadAll(saved).startsWith("SET client_encoding = 'UTF8';\n"));
    Admin().Exec("truncate " + t);
    RunPgTool("psql", {"-X", "-q", "-f", saved}, TestDb());
    EXPECT_EQ(RowsOf(TestDb(), t), c.stored);
    EXPECT_EQ(ReadSqlBytes(ReadAll(saved), saved).Text, Editor()->text())
        << "the editor shows what the file holds";
  }
}

} // namespace
