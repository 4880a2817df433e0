// The query window's .sql files: opened as psql would read them, with what
// the window should say about how; saved so that they mean what they meant.

#include "ui/sql/SqlForm.h"

#include "platform/core/Exception.h"
#include "textfiles/SqlFileText.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"

#include <QPlainTextEdit>
#include <QSaveFile>
#include <Qsci/qsciscintilla.h>

namespace {

QString ChooseSqlFile(TFileDialogKind kind) {
  TFileDialogRequest request;
  request.Kind = kind;
  request.Filter = QStringLiteral("Sql file (*.sql)|*.sql");
  request.DefaultExt = QStringLiteral(".sql");
  return TFileDialogs::Choose(request);
}

} // namespace

void TSqlForm::tbLoadClick() {
  const QString fileName = ChooseSqlFile(TFileDialogKind::Open);
  if (fileName.isEmpty())
    return;
  if (const std::optional<TSqlFileText> file = ReadSqlFile(fileName))
    LoadSqlFile(*file);
  else
    ClearFileNotes();
}

std::optional<TSqlFileText> TSqlForm::ReadSqlFile(const QString &fileName) {
  try {
    return ::ReadSqlFile(fileName);
  } catch (const EQuenbyError &error) {
    TMessages::ShowError(error.Message());
    return std::nullopt;
  }
}

void TSqlForm::LoadSqlFile(const TSqlFileText &file) {
  SetSqlText(file.Text);
  FFileForm = file.Form;
  ClearFileNotes();
  if (file.Notes.isEmpty())
    return;
  // Said before anything of the file runs: the memo's last run was of
  // another text.
  ShowInfoPanel();
  memInfo->clear();
  SetMemoColour(Qt::black);
  FFileNotes = file.Notes.join(u'\n');
  memInfo->appendPlainText(FFileNotes);
}

// The notes of a file no longer in the editor would tell of another text.
void TSqlForm::ClearFileNotes() {
  if (!FFileNotes.isEmpty() && memInfo->toPlainText() == FFileNotes)
    memInfo->clear();
  FFileNotes.clear();
}

void TSqlForm::tbSaveClick() {
  const QString fileName = ChooseSqlFile(TFileDialogKind::Save);
  if (!fileName.isEmpty())
    SaveSqlFile(fileName);
}

void TSqlForm::SaveSqlFile(const QString &fileName) {
  QString text = edtSql->text();
  TSqlFileForm form = FFileForm;
  TSqlFileBytes bytes = SqlFileBytes(text, form);
  const bool asUtf8 = !bytes.Refusal.isEmpty();
  if (asUtf8) {
    if (!TMessages::ConfirmYesNo(bytes.Refusal +
                                 QStringLiteral(" Save the file as UTF-8, with its "
                                                "client_encoding statements naming UTF8?"))) {
      ClearFileNotes();
      memInfo->appendPlainText(QStringLiteral("The file \"%1\" was not saved.").arg(fileName));
      return;
    }
    text = ClientEncodingsToUtf8(text);
    form = Utf8FormOf(form);
    bytes = SqlFileBytes(text, form);
    if (!bytes.Refusal.isEmpty()) {
      TMessages::ShowError(bytes.Refusal);
      return;
    }
  }
  // Put in place only once written whole: a full disk or a failed write
  // leaves the script that was there.
  QSaveFile file(fileName);
  const QByteArray &data = bytes.Bytes;
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    // A place the user chose that cannot be written is said like any
    // refused file, not reported as a fault of the program.
    TMessages::ShowError(
        QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, file.errorString()));
    return;
  }
  FFileForm = form;
  if (!asUtf8)
    return;
  // The editor shows what the file now holds.
  edtSql->setText(text);
  ClearFileNotes();
  ShowInfoPanel();
  memInfo->appendPlainText(QStringLiteral("The file \"%1\" was saved as UTF-8, its "
                                          "client_encoding statements naming UTF8.")
                               .arg(fileName));
}
