/*
 * Routes file and folder choosers through an installed responder. Without one, it opens a modal
 * QFileDialog built from the request and parented to the active window. NameFilters turns the
 * "|"-separated description and pattern pairs into Qt name filters, which ShowModalDialog applies
 * for Open and Save but not for Folder. TFileDialogRecorder installs a responder that records each
 * request and pops queued answers, and it restores the previous responder when destroyed.
 */
#include "ui/toolkit/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace {

TFileDialogs::TResponder &Responder() {
  static TFileDialogs::TResponder responder;
  return responder;
}

QString ShowModalDialog(const TFileDialogRequest &request) {
  QFileDialog dialog(QApplication::activeWindow(), request.Caption, request.InitialDir);
  dialog.setObjectName(QStringLiteral("FileDialog"));
  switch (request.Kind) {
  case TFileDialogKind::Open:
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    break;
  case TFileDialogKind::Save:
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    break;
  // Folder keeps the dialog's default accept mode, and ShowDirsOnly hides files from the list.
  case TFileDialogKind::Folder:
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    break;
  }
  if (request.Kind != TFileDialogKind::Folder) {
    const QStringList filters = TFileDialogs::NameFilters(request.Filter);
    if (!filters.isEmpty())
      dialog.setNameFilters(filters);
    QString ext = request.DefaultExt;
    // Qt's default suffix is written without the dot, so ".sql" becomes "sql"; an empty suffix
    // adds nothing to typed names.
    if (ext.startsWith(u'.'))
      ext.remove(0, 1);
    dialog.setDefaultSuffix(ext);
    if (!request.FileName.isEmpty())
      dialog.selectFile(request.FileName);
  }
  // Both a cancel and an accepted dialog with no selection return the empty string, which callers
  // read as cancel.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QString();
  return dialog.selectedFiles().first();
}

} // namespace

QString TFileDialogs::Choose(const TFileDialogRequest &request) {
  if (Responder())
    return Responder()(request);
  return ShowModalDialog(request);
}

TFileDialogs::TResponder TFileDialogs::SetResponder(TResponder responder) {
  TResponder previous = std::move(Responder());
  Responder() = std::move(responder);
  return previous;
}

QStringList TFileDialogs::NameFilters(const QString &filter) {
  const QStringList parts = filter.split(u'|');
  QStringList result;
  // Pairs are read two at a time, and a trailing description with no patterns is dropped. Example:
  // "Sql file (*.sql)|*.sql|All (*.*)|*.*" gives "Sql file (*.sql)" and "All (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts.at(i).trimmed();
    const int paren = description.indexOf(u'(');
    // The check is paren > 0 so that a description starting with "(" is kept whole instead of
    // being cut to nothing.
    if (paren > 0)
      description = description.left(paren).trimmed();
    QStringList patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
    for (QString &pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*"))
        pattern = QStringLiteral("*");
    }
    result << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return result;
}

TFileDialogRecorder::TFileDialogRecorder() {
  FPrevious = TFileDialogs::SetResponder([this](const TFileDialogRequest &request) {
    FRequests.append(request);
    return FAnswers.isEmpty() ? QString() : FAnswers.takeFirst();
  });
}

TFileDialogRecorder::~TFileDialogRecorder() {
  TFileDialogs::SetResponder(std::move(FPrevious));
}
