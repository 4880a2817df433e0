#pragma once
// The hourglass cursor for the life of a scope; the previous cursor comes
// back however the scope is left, exception included.
//
//   THourglass wait;          // the whole application
//   THourglass wait(dialog);  // one window or control

#include <QCursor>
#include <QPointer>
#include <QWidget>

class THourglass {
public:
  THourglass();
  explicit THourglass(QWidget *widget);
  ~THourglass();
  THourglass(const THourglass &) = delete;
  THourglass &operator=(const THourglass &) = delete;

private:
  QPointer<QWidget> FWidget;
  bool FOverride = false;
  bool FHadCursor = false;
  QCursor FPrevious;
};
