/*
 * Builds the save-task dialog and connects it to the session saver. Execute clears the previous
 * answer and runs the dialog modally. OK and "Save && Make Batch File" both go through Confirm,
 * which accepts only after ValidateSessionFile has completed the name in the edit. For a missing
 * file it also creates the file and keeps its name in FCreatedFile. After the dialog closes,
 * Execute deletes that created file again if it is still empty; RegisterSessionSaveDialogs
 * installs hooks that fill the dialog from a save request and read the answer back from its state.
 */
#include "ui/taskdialogs/SessionSaveDlg.h"

#include "app/AppEnvironment.h"
#include "app/Settings.h"
#include "tasks/SessionSaver.h"
#include "textfiles/FileUtils.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TSessionSaveDlg::TSessionSaveDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SessionSaveDlg"));
  setWindowTitle(QStringLiteral("Save Session"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // Cream window colour; without autofill the widget would not paint its Window role.
  QPalette cream = palette();
  cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
  setPalette(cream);
  setAutoFillBackground(true);

  LblSessionDesc = Named(new QLabel(this), "LblSessionDesc");
  LblSessionDesc->setWordWrap(true);
  LblSessionDesc->setFixedWidth(420);
  auto *lblSessionFile = Named(new QLabel(QStringLiteral("Session File"), this), "lblSessionFile");
  edtSessionFile = Named(new TFileNameEdit(TFileDialogKind::Save, this), "edtSessionFile");
  edtSessionFile->SetInitialDir(GetDocumentsFolder());
  BtnSave = Named(new QPushButton(QStringLiteral("OK"), this), "BtnSave");
  // Only OK is a default button, so Enter confirms through OK even while the focus is on another
  // button.
  BtnSave->setDefault(true);
  BtnBatch = Named(new QPushButton(QStringLiteral("Save && Make Batch File"), this), "BtnBatch");
  BtnBatch->setAutoDefault(false);
  BtnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel");
  BtnCancel->setAutoDefault(false);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(LblSessionDesc);
  layout->addWidget(lblSessionFile);
  layout->addWidget(edtSessionFile);
  auto *buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(BtnSave);
  buttons->addWidget(BtnBatch);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);
  // Tab order runs Cancel, OK, the batch button, then the name edit.
  setTabOrder(BtnCancel, BtnSave);
  setTabOrder(BtnSave, BtnBatch);
  setTabOrder(BtnBatch, edtSessionFile->Edit());

  connect(BtnSave, &QPushButton::clicked, this, Guarded([this] { Confirm(false); }));
  connect(BtnBatch, &QPushButton::clicked, this, Guarded([this] { Confirm(true); }));
  connect(BtnCancel, &QPushButton::clicked, this, Guarded([this] {
            // Closing through the title bar skips this, but Execute has already cleared FSaved
            // before showing the dialog.
            FSaved = false;
            reject();
          }));
}

bool TSessionSaveDlg::Execute() {
  const QString name = edtSessionFile->Text();
  // The chooser opens in the folder of the name given by the request, e.g. "/home/u/a.elt" gives
  // "/home/u/".
  if (!name.isEmpty())
    edtSessionFile->SetInitialDir(QFileInfo(name).absolutePath() + QDir::separator());
  // Cleared on each run so a reused dialog reports nothing from an earlier one.
  FSaved = false;
  FMakeBatch = false;
  FCreatedFile.clear();
  exec();
  const QFileInfo created(FCreatedFile);
  // Only a file this run created is removed, and only while it is an empty regular file; a file
  // that existed before validation is never touched.
  if (!FCreatedFile.isEmpty() && created.isFile() && created.size() == 0)
    QFile::remove(FCreatedFile);
  return FSaved;
}

void TSessionSaveDlg::Confirm(bool makeBatch) {
  // A failed check leaves the dialog open with the focus back on the edit.
  if (!ValidateSessionFile())
    return;
  FMakeBatch = makeBatch;
  FSaved = true;
  accept();
}

bool TSessionSaveDlg::ValidateSessionFile() {
  QWidget *edit = edtSessionFile->Edit();
  QString name = edtSessionFile->Text();
  if (name.trimmed().isEmpty()) {
    TMessages::ShowMessage(QStringLiteral("Please choose/enter Sessoin file."));
    TrySetFocus(edit);
    return false;
  }
  // A bare name, one without any folder part, goes to the configuration folder with blanks made
  // underscores: "my task" becomes "my_task" there, while a name with a folder keeps its blanks.
  if (QFileInfo(name).fileName() == name) {
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    name = ForceAppConfigFolder() + name;
  }
  // A task stored under another kind's extension would open as that kind.
  const QString ext = edtSessionFile->DefaultExt().startsWith(QLatin1Char('.'))
                          ? edtSessionFile->DefaultExt().mid(1)
                          : edtSessionFile->DefaultExt();
  // The suffix after the last dot decides: with extension "elt", "a.txt" becomes "a.txt.elt", "a."
  // becomes "a.elt", and "a.elt" stays as it is.
  if (!ext.isEmpty() && QFileInfo(name).suffix() != ext)
    name += name.endsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext;
  // Written back so the caller reads the completed name from the edit.
  edtSessionFile->SetText(name);
  if (!QFileInfo::exists(name)) {
    // Creating the file shows that the name can be written; an empty error string means success.
    const QString error = TryCreateFile(name);
    if (!error.isEmpty()) {
      TMessages::ShowMessage(QStringLiteral("Can not create Session file \"") + name +
                             QStringLiteral("\": ") + error +
                             QStringLiteral(", please select another file."));
      TrySetFocus(edit);
      return false;
    }
    FCreatedFile = name;
  }
  return true;
}

void RegisterSessionSaveDialogs() {
  TSessionSaver::THooks &hooks = TSessionSaver::Hooks();
  hooks.ConfirmYesNo = [](const QString &question) { return TMessages::ConfirmYesNo(question); };
  hooks.RunSaveDialog = [](const TSessionSaver::TSaveRequest &request) {
    // A new dialog for each request, parented to the active window (none when no window is active)
    // and destroyed when the hook returns.
    TSessionSaveDlg dialog(QApplication::activeWindow());
    dialog.SessionFileEdit()->SetText(request.FileName);
    dialog.SessionFileEdit()->SetFilter(request.Filter);
    dialog.SessionFileEdit()->SetDefaultExt(request.DefaultExt);
    dialog.DescriptionLabel()->setText(request.Description);
    TSessionSaver::TSaveAnswer answer;
    answer.Saved = dialog.Execute();
    answer.MakeBatch = dialog.MakeBatch();
    // The name is read even when nothing was saved, so it may already hold the completed form of
    // the request's name.
    answer.FileName = dialog.SessionFileEdit()->Text();
    return answer;
  };
}
