/*
 * Routes every desktop open through one function-local responder: when one is installed, OpenUrl
 * hands it the address and returns its answer; otherwise QDesktopServices opens it. A
 * TDesktopRecorder swaps itself in when built and puts the previous responder back when destroyed,
 * so nested recorders unwind in reverse order.
 */
#include "ui/toolkit/DesktopService.h"

#include <QDesktopServices>

namespace {

TDesktop::TResponder &Responder() {
  static TDesktop::TResponder responder;
  return responder;
}

} // namespace

bool TDesktop::OpenUrl(const QUrl &url) {
  if (Responder())
    return Responder()(url);
  return QDesktopServices::openUrl(url);
}

bool TDesktop::OpenFile(const QString &path) {
  return OpenUrl(QUrl::fromLocalFile(path));
}

TDesktop::TResponder TDesktop::SetResponder(TResponder responder) {
  TResponder previous = std::move(Responder());
  Responder() = std::move(responder);
  return previous;
}

TDesktopRecorder::TDesktopRecorder(bool answer) {
  // The lambda captures this, so the recorder must outlive every OpenUrl call made while it is
  // installed.
  FPrevious = TDesktop::SetResponder([this, answer](const QUrl &url) {
    FUrls.append(url);
    return answer;
  });
}

TDesktopRecorder::~TDesktopRecorder() {
  TDesktop::SetResponder(std::move(FPrevious));
}
