#pragma once
// What the field editor tests share: values of each kind the pages show, and a
// dataset whose cell the editor opens while a test drives its window.

#include "PictureFixture.h"

#include "app/Settings.h"
#include "platform/core/Text.h"
#include "platform/data/DataFixture.h"
#include "platform/widgets/HexView.h"
#include "platform/widgets/ImageBox.h"
#include "support/WidgetDriver.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/FontDialogs.h"
#include "ui/toolkit/MessageService.h"
#include "ui/viewers/AlterImageDBViewForm.h"
#include "ui/viewers/FieldEditor.h"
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

namespace fieldeditortest {

using testenv::Sha256Hex;

using viewertest::Picture;

// A 1x1 GIF: a format the picture readers read but do not write.
inline QByteArray Gif() {
  return QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c000000000100"
                             "01000002024401003b");
}

inline const QByteArray Rtf =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello \\b rich\\b0  world\\par}";
inline const QByteArray Json = "{\"name\": \"x\", \"list\": [1, 2]}";
inline const QByteArray Xml = "<?xml version=\"1.0\"?>\n<a>\n  <b>1</b>\n</a>\n";
inline const QByteArray Html = "<!DOCTYPE html>\n<html><body><p>Hello</p></body></html>";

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

  // A row whose bytea "b" or text "t" holds the value.
  static void InsertValue(int id, const char *field, const QByteArray &value) {
    if (QByteArray(field) == "b")
      Insert(id, &value);
    else
      Insert(id, nullptr, Utf8Text(value));
  }

  // The stored bytes of the field: bytea as it is, text in UTF-8.
  static QByteArray StoredBytes(const char *field, int id) {
    return QByteArray::fromHex(Server(
        QByteArray(field) == "b" ? "encode(b, 'hex')" : "encode(convert_to(t, 'UTF8'), 'hex')",
        id));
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

} // namespace fieldeditortest
