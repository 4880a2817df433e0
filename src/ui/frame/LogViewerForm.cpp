/*
 * Builds a dialog filled edge to edge by one read-only, unwrapped text view with a vertical scroll
 * bar always shown; it shows nothing until LoadLog is called.
 */
#include "ui/frame/LogViewerForm.h"

#include "app/DebugHelper.h"
#include "ui/toolkit/ControlUtils.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TLogViewerForm::TLogViewerForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TLogViewerForm"));
  setWindowTitle(QStringLiteral("Log"));
  resize(584, 362);
  memLog = Named(new QPlainTextEdit(this), QStringLiteral("memLog"));
  memLog->setReadOnly(true);
  memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memLog);
}

void TLogViewerForm::LoadLog() {
  // Replaces the whole text on each call, so calling it again shows the log as it is at that
  // moment.
  memLog->setPlainText(TDebugHelper::GetLog());
}
