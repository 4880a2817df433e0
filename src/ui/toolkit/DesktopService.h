#pragma once
// Every web page and file the program opens in the desktop (browser, default
// application) goes through TDesktop. A test installs a TDesktopRecorder,
// which records the addresses instead of starting anything.

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class TDesktop {
public:
  using TResponder = std::function<bool(const QUrl &)>;

  // True when the desktop took the address.
  static bool OpenUrl(const QUrl &url);
  static bool OpenFile(const QString &path);
  static TResponder SetResponder(TResponder responder);
};

class TDesktopRecorder {
public:
  explicit TDesktopRecorder(bool answer = true);
  ~TDesktopRecorder();
  TDesktopRecorder(const TDesktopRecorder &) = delete;
  TDesktopRecorder &operator=(const TDesktopRecorder &) = delete;

  const QList<QUrl> &Urls() const { return FUrls; }

private:
  QList<QUrl> FUrls;
  TDesktop::TResponder FPrevious;
};
