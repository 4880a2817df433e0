// The query window's grid reaches the row shown, whatever its key prints as:
// keys of floats that print alike under the session's extra_float_digits,
// instants printed with a zone abbreviation that reads back as another zone
// or as none, a composite key past the first page, and a keyless row the user's own
// transaction emptied in place. A second session checks what is stored.

#include "ui/sql/SqlFormFixture.h"

#include "ui/toolkit/MessageService.h"
#include "ui/viewers/FieldEditForm.h"

#include "support/QtPrint.h"

#include <QStatusBar>

namespace {

class SqlFormKeysTest : public SqlFormTest {
protected:
  void TearDown() override {
    Run("rollback; reset extra_float_digits; reset datestyle; reset timezone");
    SqlFormTest::TearDown();
  }
  int RowOf(int column, const QString &value) const {
    for (int row = 0; row < Grid()->model()->rowCount(); ++row)
      if (Cell(row, column) == value)
        return row;
    ADD_FAILURE() << "no row shows " << value.toStdString();
    return 0;
  }
};

// Three keys that print as {1} with extra_float_digits 0: the post of the
// third row changes that row alone, saying nothing.
TEST_F(SqlFormKeysTest, APostOfAFloatArrayKeyThatPrintsAlikeReachesItsRow) {
  const QString fk = Table("fk");
  Admin().Exec(QString("create table %1 (k float8[] primary key, tag int, n int)").arg(fk));
  Admin().Exec(QString("insert into %1 values ('{1}', 1, 7), (array[1 + 2 ^ -52], 2, 7), "
                       "(array[1 + 2 ^ -51], 3, 7)")
                   .arg(fk));
  Run("set extra_float_digits = 0");
  Run(QString("select k, tag, n from %1").arg(fk));
  ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
  ASSERT_EQ(Grid()->model()->rowCount(), 3);
  EXPECT_EQ(Cell(RowOf(1, "3"), 0), "{1}");
  TMessageRecorder messages(TMsgAnswer::Ok);
  TypeInCell(RowOf(1, "3"), 2, "30");
  drive::Click(Nav("nbPost"));
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
  EXPECT_EQ(Admin().Value(
                QString("select string_agg(tag || ':' || n, ',' order by tag) from %1").arg(fk)),
            "1:7,2:7,3:30");
}

// Floats that print shorter than they are under extra_float_digits 0, in
// columns beside the one edited: the post changes n only, as psql's update of
// n does; every float keeps its exact value.
TEST_F(SqlFormKeysTest, APostKeepsTheExactFloatsBesideTheValueTyped) {
  const QString table = Table("fv");
  Admin().Exec(
      QString("create table %1 (id int primary key, f float8, fa float8[], r float4, n int)")
          .arg(table));
  Admin().Exec(QString("insert into %1 values (1, 1 + 2 ^ -52, array[1 + 2 ^ -51, 0.1], 1.1, 7), "
                       "(2, 2, '{2}', 2, 7)")
                   .arg(table));
  const QString exact = QString("set extra_float_digits = 3; select string_agg(concat_ws(':', id, "
                                "f, fa, r, n), ',' order by id) from %1")
                            .arg(table);
  const QByteArray before = Admin().Value(exact);
  Run("set extra_float_digits = 0");
  Run(QString("select * from %1 order by id").arg(table));
  ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
  EXPECT_EQ(Cell(0, 1), "1");
  TMessageRecorder messages(TMsgAnswer::Ok);
  TypeInCell(0, 4, "30");
  drive::Click(Nav("nbPost"));
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
  EXPECT_EQ(QString(Admin().Value(exact)), QString(QByteArray(before).replace(":7,", ":30,")));
}

// A session set up for users in China prints instants as "13/12/2026
// 15:00:00 CST", which the server reads back as US Central time; in Jakarta
// as "WIB", which it cannot read at all. Every row pages in once, and a post
// changes the row shown.
TEST_F(SqlFormKeysTest, AnInstantKeyPrintedInAZoneThatReadsBackOtherwisePostsToItsOwnRow) {
  const QString readings = Table("readings");
  for (const char *zone : {"Asia/Shanghai", "Asia/Jakarta"}) {
    SCOPED_TRACE(zone);
    Admin().Exec(QString("drop table if exists %1").arg(readings));
    Admin().Exec(QString("create table %1 (k timestamptz primary key, tag int, n int, note text)")
                     .arg(readings));
    Admin().Exec(QString("insert into %1 select timestamptz '2026-12-13 00:00+08' + g * interval "
                         "'10 minutes', g, 7, 'note ' || g from generate_series(1, 600) g")
                     .arg(readings));
    Run("set datestyle = 'SQL, DMY'");
    Run(QString("set timezone = '%1'").arg(zone));
    TMessageRecorder messages(TMsgAnswer::Ok);
    Run(QString("select * from %1").arg(readings));
    ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
    drive::Click(Nav("nbLast"));
    EXPECT_EQ(Grid()->model()->rowCount(), 600) << Memo().toStdString();
    TypeInCell(RowOf(1, "90"), 2, "30");
    drive::Click(Nav("nbPost"));
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
    EXPECT_EQ(Admin().Value(
                  QString("select string_agg(tag::text, ',') from %1 where n <> 7").arg(readings)),
              "90");
  }
}

// A composite key of 500 rows: every page after the first reads too.
TEST_F(SqlFormKeysTest, ACompositeKeyPagesToTheEnd) {
  const QString pair = Table("ipair"), ck = Table("ck");
  Admin().Exec(QString("create type %1 as (x int, y int)").arg(pair));
  Admin().Exec(QString("create table %1 (k %2 primary key, n int)").arg(ck, pair));
  Admin().Exec(
      QString("insert into %1 select row(g / 10, g % 10)::%2, g from generate_series(1, 500) g")
          .arg(ck, pair));
  TMessageRecorder messages(TMsgAnswer::Ok);
  Run(QString("select * from %1").arg(ck));
  ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
  drive::Click(Nav("nbLast"));
  EXPECT_EQ(Grid()->model()->rowCount(), 500) << Memo().toStdString();
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
  QSet<QString> ns;
  for (int row = 0; row < Grid()->model()->rowCount(); ++row)
    ns.insert(Cell(row, 1));
  EXPECT_EQ(ns.size(), 500);
}

// Inside the user's transaction the table is emptied in place twice and
// filled in reverse from another tab: the editor of the row showing n = 1
// shows that row's value or says it was not read.
TEST_F(SqlFormKeysTest, AKeylessRowTruncatedInPlaceShowsItsOwnValueOrNone) {
  const QString hx = Table("hx");
  Admin().Exec(QString("create table %1 (n int, v text)").arg(hx));
  const QString fill =
      QString("insert into %1 select g, 'row ' || g || repeat(' body', 20000) from "
              "generate_series(%2) g")
          .arg(hx);
  Run("begin");
  Run(QString("truncate %1").arg(hx));
  Run(fill.arg("1, 5"));
  Run(QString("select * from %1").arg(hx));
  ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
  ASSERT_EQ(Grid()->model()->rowCount(), 5);
  {
    TSqlForm other;
    other.SetSqlText(QString("truncate %1; ").arg(hx) + fill.arg("5, 1, -1"));
    drive::Click(&other, "tbRun");
  }
  TMessageRecorder messages(TMsgAnswer::No);
  QString text, status;
  bool shown = false;
  {
    const auto editor = drive::OnModal<TFieldEditForm>([&](TFieldEditForm &form) {
      shown = true;
      text = drive::Find<QPlainTextEdit>(&form, "DBMemo")->toPlainText();
      status = drive::Find<QStatusBar>(&form, "StatusBar")->currentMessage();
      form.reject();
    });
    ClickCellButton(RowOf(0, "1"), 1);
    ASSERT_TRUE(drive::WaitFor([&] { return shown && Grid()->isEnabled(); }));
  }
  if (status.startsWith("The value was not read: ")) {
    EXPECT_EQ(messages.Texts(), QStringList{status}) << "one plain box";
  } else {
    EXPECT_TRUE(text.startsWith("row 1 body")) << text.left(20).toStdString();
  }
  EXPECT_EQ(Form->DataSet().State(), TPgDataSet::dsBrowse);
}

} // namespace
