#pragma once
// Every message box, confirmation and error box of the program goes through
// TMessages, so that one place decides how a box looks and a test can answer
// it: a test installs a TMessageRecorder, which records each box and answers
// at once instead of blocking on a modal window.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class TMsgAnswer { Ok, Cancel, Yes, No };

struct TMessageRequest {
  TMsgIcon Icon = TMsgIcon::None;
  QString Caption; // empty: the application's name
  QString Text;
  TMsgButtons Buttons = TMsgButtons::Ok;
  // Captions of the buttons in their order (Yes, No, Cancel ...), where the
  // standard words would not say what a button does; empty: the standard ones.
  QStringList ButtonTexts;
};

class TMessages {
public:
  using TResponder = std::function<TMsgAnswer(const TMessageRequest &)>;

  // The plain message box: the text and an OK button.
  static void ShowMessage(const QString &text);
  static void ShowInformation(const QString &text, const QString &caption = QString());
  static void ShowWarning(const QString &text, const QString &caption = QString());
  static void ShowError(const QString &text, const QString &caption = QString());
  // True when the user answers OK (resp. Yes); closing the box is Cancel (No).
  static bool ConfirmOkCancel(const QString &text, const QString &caption = QString());
  static bool ConfirmYesNo(const QString &text, const QString &caption = QString());
  // Yes, No or Cancel; closing the box is Cancel.
  static TMsgAnswer ConfirmYesNoCancel(const QString &text, const QString &caption = QString());
  // Any box; the answer is one of its buttons (Cancel, or No for a Yes/No box,
  // when it is closed without one).
  static TMsgAnswer Ask(const TMessageRequest &request);

  // Replaces whoever answers the boxes (none: a real modal box); returns the
  // previous responder.
  static TResponder SetResponder(TResponder responder);
};

// For tests: records every box and answers without showing anything. Answers
// queued with Answer are given in order; when none is left, DefaultAnswer is
// given when the box has that button, otherwise its first button.
class TMessageRecorder {
public:
  explicit TMessageRecorder(TMsgAnswer defaultAnswer = TMsgAnswer::Ok);
  ~TMessageRecorder();
  TMessageRecorder(const TMessageRecorder &) = delete;
  TMessageRecorder &operator=(const TMessageRecorder &) = delete;

  void Answer(TMsgAnswer answer) { FAnswers.append(answer); }
  void SetDefaultAnswer(TMsgAnswer answer) { FDefault = answer; }
  const QList<TMessageRequest> &Requests() const { return FRequests; }
  QStringList Texts() const;
  // The text of the last box, empty when none was shown.
  QString LastText() const;
  void Clear() { FRequests.clear(); }

private:
  TMsgAnswer Respond(const TMessageRequest &request);

  QList<TMessageRequest> FRequests;
  QList<TMsgAnswer> FAnswers;
  TMsgAnswer FDefault;
  TMessages::TResponder FPrevious;
};
