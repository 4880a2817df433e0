/*
 * Shows text read-only in a modal dialog with no wrapping and scroll bars always shown.
 * ShowTextFile reads a preview of a file, whole or its first n lines, and shows it under the
 * caption the preview supplies.
 */
#include "ui/frame/TextViewerForm.h"

#include "textfiles/FileUtils.h"
#include "ui/toolkit/ControlUtils.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TTextViewerForm::TTextViewerForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TextViewerForm"));
  setWindowTitle(QStringLiteral("Text"));
  memLog = Named(new QPlainTextEdit(this), "memLog");
  memLog->setReadOnly(true);
  memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memLog);
  resize(584, 362);
}

void TTextViewerForm::SetTitle(const QString &caption) {
  setWindowTitle(caption);
}

void TTextViewerForm::ShowText(const QString &text) {
  QString lines = text;
  // Windows line ends become single newlines before the text goes into the editor.
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  memLog->setPlainText(lines);
  // Blocks until the user closes the window.
  exec();
}

void ShowTextFile(const QString &fileName, qint64 n) {
  const TTextFilePreview preview = PreviewTextFile(fileName, n);
  TTextViewerForm form;
  form.SetTitle(preview.Caption);
  form.ShowText(preview.Text);
}
