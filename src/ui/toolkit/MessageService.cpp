/*
 * Maps a TMessageRequest either to an installed responder or to a modal QMessageBox under the
 * active window. The show and confirm helpers only build requests and go through Ask, so a
 * recorder sees each of them. AnswersOf fixes each button set's order, and that order drives the
 * button texts, the default (first) button and the recorder's fallback. EscapeAnswer gives the
 * result of closing the box without a button. TMessageRecorder records requests, hands out queued
 * answers and clamps each one to a button the box has.
 */
#include "ui/toolkit/MessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

TMessages::TResponder &Responder() {
  static TMessages::TResponder responder;
  return responder;
}

QList<TMsgAnswer> AnswersOf(TMsgButtons buttons) {
  switch (buttons) {
  case TMsgButtons::Ok:
    return {TMsgAnswer::Ok};
  case TMsgButtons::OkCancel:
    return {TMsgAnswer::Ok, TMsgAnswer::Cancel};
  case TMsgButtons::YesNo:
    return {TMsgAnswer::Yes, TMsgAnswer::No};
  case TMsgButtons::YesNoCancel:
    return {TMsgAnswer::Yes, TMsgAnswer::No, TMsgAnswer::Cancel};
  }
  // Reached only for a value outside the four enum cases.
  return {TMsgAnswer::Ok};
}

// The answer of a box closed without a button.
TMsgAnswer EscapeAnswer(TMsgButtons buttons) {
  // YesNo has no Cancel button, so closing it maps to No; OkCancel and YesNoCancel fall to Cancel.
  switch (buttons) {
  case TMsgButtons::Ok:
    return TMsgAnswer::Ok;
  case TMsgButtons::YesNo:
    return TMsgAnswer::No;
  default:
    return TMsgAnswer::Cancel;
  }
}

QMessageBox::StandardButton StandardButtonOf(TMsgAnswer answer) {
  switch (answer) {
  case TMsgAnswer::Ok:
    return QMessageBox::Ok;
  case TMsgAnswer::Cancel:
    return QMessageBox::Cancel;
  case TMsgAnswer::Yes:
    return QMessageBox::Yes;
  case TMsgAnswer::No:
    return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon QtIconOf(TMsgIcon icon) {
  switch (icon) {
  case TMsgIcon::Information:
    return QMessageBox::Information;
  case TMsgIcon::Warning:
    return QMessageBox::Warning;
  case TMsgIcon::Error:
    return QMessageBox::Critical;
  case TMsgIcon::Question:
    return QMessageBox::Question;
  case TMsgIcon::None:
    break;
  }
  return QMessageBox::NoIcon;
}

TMsgAnswer ShowModalBox(const TMessageRequest &request) {
  QMessageBox box(QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setIcon(QtIconOf(request.Icon));
  box.setWindowTitle(request.Caption.isEmpty() ? QApplication::applicationName() : request.Caption);
  box.setText(request.Text);
  const QList<TMsgAnswer> answers = AnswersOf(request.Buttons);
  QMessageBox::StandardButtons buttons;
  for (TMsgAnswer answer : answers)
    buttons |= StandardButtonOf(answer);
  box.setStandardButtons(buttons);
  // Texts beyond the box's buttons are ignored, and buttons without a text keep the standard word:
  // YesNo with "Save", "Discard", "Later" relabels only Yes and No.
  for (int i = 0; i < answers.size() && i < request.ButtonTexts.size(); ++i)
    box.button(StandardButtonOf(answers.at(i)))->setText(request.ButtonTexts.at(i));
  box.setDefaultButton(StandardButtonOf(answers.first()));
  box.setEscapeButton(StandardButtonOf(EscapeAnswer(request.Buttons)));
  // exec returns the value of the standard button that ended the box, which is matched back to an
  // answer below; a result matching no button falls back to EscapeAnswer.
  const int result = box.exec();
  for (TMsgAnswer answer : answers)
    if (result == StandardButtonOf(answer))
      return answer;
  return EscapeAnswer(request.Buttons);
}

void Show(TMsgIcon icon, const QString &text, const QString &caption) {
  // The braces follow TMessageRequest's field order: Icon, Caption, Text, Buttons, ButtonTexts.
  TMessages::Ask({icon, caption, text, TMsgButtons::Ok, {}});
}

} // namespace

void TMessages::ShowMessage(const QString &text) {
  Show(TMsgIcon::None, text, QString());
}

void TMessages::ShowInformation(const QString &text, const QString &caption) {
  Show(TMsgIcon::Information, text, caption);
}

void TMessages::ShowWarning(const QString &text, const QString &caption) {
  Show(TMsgIcon::Warning, text, caption);
}

void TMessages::ShowError(const QString &text, const QString &caption) {
  Show(TMsgIcon::Error, text, caption);
}

bool TMessages::ConfirmOkCancel(const QString &text, const QString &caption) {
  return Ask({TMsgIcon::Question, caption, text, TMsgButtons::OkCancel, {}}) == TMsgAnswer::Ok;
}

bool TMessages::ConfirmYesNo(const QString &text, const QString &caption) {
  return Ask({TMsgIcon::Question, caption, text, TMsgButtons::YesNo, {}}) == TMsgAnswer::Yes;
}

TMsgAnswer TMessages::ConfirmYesNoCancel(const QString &text, const QString &caption) {
  return Ask({TMsgIcon::Question, caption, text, TMsgButtons::YesNoCancel, {}});
}

TMsgAnswer TMessages::Ask(const TMessageRequest &request) {
  if (Responder())
    return Responder()(request);
  return ShowModalBox(request);
}

TMessages::TResponder TMessages::SetResponder(TResponder responder) {
  TResponder previous = std::move(Responder());
  Responder() = std::move(responder);
  return previous;
}

TMessageRecorder::TMessageRecorder(TMsgAnswer defaultAnswer) : FDefault(defaultAnswer) {
  // The responder captures this, so the recorder must outlive every box raised while it is
  // installed.
  FPrevious = TMessages::SetResponder([this](const TMessageRequest &r) { return Respond(r); });
}

TMessageRecorder::~TMessageRecorder() {
  TMessages::SetResponder(std::move(FPrevious));
}

QStringList TMessageRecorder::Texts() const {
  QStringList texts;
  for (const TMessageRequest &request : FRequests)
    texts << request.Text;
  return texts;
}

QString TMessageRecorder::LastText() const {
  return FRequests.isEmpty() ? QString() : FRequests.last().Text;
}

TMsgAnswer TMessageRecorder::Respond(const TMessageRequest &request) {
  FRequests.append(request);
  const QList<TMsgAnswer> possible = AnswersOf(request.Buttons);
  // Queued answers are used first, in order; the default applies only once the queue is empty.
  TMsgAnswer answer = FAnswers.isEmpty() ? FDefault : FAnswers.takeFirst();
  // An answer the box cannot give becomes its first button, so Yes queued for an OkCancel box
  // returns Ok.
  return possible.contains(answer) ? answer : possible.first();
}
