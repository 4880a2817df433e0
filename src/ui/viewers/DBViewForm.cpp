/*
 * Implements what every field-editor page shares: the read-only reason band, the file dialogs, and
 * loading a file into the field or saving the field's value to a file through the page's data
 * link. SaveBlobToFile sends the link's current bytes to WriteFileAndTell. LoadBlobFromFile picks
 * a file, converts it with FieldBytesOfFile according to the column type and passes it to the
 * link's SetBytes, which enters edit state. A file that cannot be read or written raises
 * EQuenbyError of kind FileSystem, and reporting it is left to the caller.
 */
#include "ui/viewers/DBViewForm.h"

#include "conversion/import/LobImportRules.h"
#include "platform/core/Exception.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>

TDBViewForm::TDBViewForm(QWidget *parent) : QWidget(parent) {}

// The band starts hidden; ShowNotRead is what makes it visible.
QLabel *TDBViewForm::NewReadOnlyReason() {
  auto *reason = Named(new QLabel(this), "lblReadOnlyReason");
  reason->setWordWrap(true);
  reason->setFrameShape(QFrame::StyledPanel);
  reason->setMargin(4);
  reason->setBackgroundRole(QPalette::ToolTipBase);
  reason->setForegroundRole(QPalette::ToolTipText);
  reason->setAutoFillBackground(true);
  reason->hide();
  return reason;
}

void TDBViewForm::ShowNotRead(QLabel *band) const {
  // Without a link the text is empty, so the band hides.
  band->setText(FDataLink ? FDataLink->NotReadText() : QString());
  band->setVisible(!band->text().isEmpty());
}

QString TDBViewForm::GetFileFilter() const {
  return QStringLiteral("All (*.*)|*.*");
}

void TDBViewForm::LoadFromDataLink(TFieldDataLink *link) {
  FDataLink = link;
}

void TDBViewForm::SaveIfModified() {
  if (IsModified() && !ReadOnly())
    ApplyToField();
}

void TDBViewForm::SetSearchActions(QAction *find, QAction *findNext, QAction *replace) {
  FFindAction = find;
  FFindNextAction = findNext;
  FReplaceAction = replace;
}

QString TDBViewForm::ChooseSaveFile() const {
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Save;
  request.Filter = GetFileFilter();
  return TFileDialogs::Choose(request);
}

QString TDBViewForm::ChooseOpenFile() const {
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Open;
  request.Filter = GetFileFilter();
  return TFileDialogs::Choose(request);
}

void TDBViewForm::WriteFileAndTell(const QString &fileName, const QByteArray &bytes) {
  QSaveFile file(fileName);
  // QSaveFile replaces the target only on commit, so a short write or a failed commit leaves an
  // existing file as it was, and no success message is shown.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw EQuenbyError(QStringLiteral("Cannot write the file %1: %2")
                           .arg(QDir::toNativeSeparators(fileName), file.errorString()),
                       TErrorKind::FileSystem);
  TMessages::ShowMessage(QStringLiteral("File %1 saved.").arg(QDir::toNativeSeparators(fileName)));
}

QByteArray TDBViewForm::ReadFile(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(QStringLiteral("Cannot read the file %1: %2")
                           .arg(QDir::toNativeSeparators(fileName), file.errorString()),
                       TErrorKind::FileSystem);
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EQuenbyError(QStringLiteral("Cannot read the file %1: %2")
                           .arg(QDir::toNativeSeparators(fileName), file.errorString()),
                       TErrorKind::FileSystem);
  // A null array becomes an empty non-null one, so an empty file is never taken for NULL further
  // down.
  return bytes.isNull() ? QByteArray("", 0) : bytes;
}

void TDBViewForm::SaveBlobToFile() {
  // A value whose read failed has nothing to save: Bytes() would give an empty NULL content.
  if (!FDataLink || FDataLink->ReadFailure())
    return;
  const QString fileName = ChooseSaveFile();
  if (fileName.isEmpty())
    return;
  WriteFileAndTell(fileName, FDataLink->Bytes());
}

bool TDBViewForm::LoadBlobFromFile() {
  if (ReadOnly())
    return false;
  const QString fileName = ChooseOpenFile();
  if (fileName.isEmpty())
    return false;
  // FDataLink is non-null here because ReadOnly() is true without a link; SetBytes enters edit
  // state and may still raise EQuenbyError.
  FDataLink->SetBytes(FieldBytesOfFile(fileName));
  return true;
}

QByteArray TDBViewForm::FieldBytesOfFile(const QString &fileName) const {
  const QByteArray bytes = ReadFile(fileName);
  // A bytea value is the file itself; a text column takes it as an import does.
  if (IsBinaryLob(FDataLink->FieldType()))
    return bytes;
  // QFileInfo::suffix takes what follows the last dot, e.g. "txt" for "notes.txt".
  return TextLobFileBytes(bytes, QFileInfo(fileName).suffix());
}
