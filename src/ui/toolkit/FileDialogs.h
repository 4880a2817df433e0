#pragma once
// Every file and folder chooser goes through TFileDialogs, so that a test can
// answer it: a TFileDialogRecorder records each request and gives the queued
// answers without showing a window.
//
// Filters are written as pairs of description and patterns separated by "|",
// "Sql file (*.sql)|*.sql|All (*.*)|*.*", the form task files and sessions
// keep them in.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

enum class TFileDialogKind { Open, Save, Folder };

struct TFileDialogRequest {
  TFileDialogKind Kind = TFileDialogKind::Open;
  QString Caption;
  QString InitialDir;
  QString FileName;
  QString Filter;
  QString DefaultExt; // with or without the leading "."
};

class TFileDialogs {
public:
  // The chosen file or folder; empty when the user cancelled.
  using TResponder = std::function<QString(const TFileDialogRequest &)>;

  static QString Choose(const TFileDialogRequest &request);
  static TResponder SetResponder(TResponder responder);
  // The "|" filter as the name filters of a Qt file dialog; "*.*" means every
  // file, with or without a dot.
  static QStringList NameFilters(const QString &filter);
};

class TFileDialogRecorder {
public:
  TFileDialogRecorder();
  ~TFileDialogRecorder();
  TFileDialogRecorder(const TFileDialogRecorder &) = delete;
  TFileDialogRecorder &operator=(const TFileDialogRecorder &) = delete;

  // Queued answers, given in order; an empty answer (or none left) cancels.
  void Answer(const QString &path) { FAnswers.append(path); }
  const QList<TFileDialogRequest> &Requests() const { return FRequests; }

private:
  QList<TFileDialogRequest> FRequests;
  QStringList FAnswers;
  TFileDialogs::TResponder FPrevious;
};
