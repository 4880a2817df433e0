#pragma once
// A read-only hexadecimal view of a value: offset, sixteen bytes in hex and
// the same bytes as ASCII on each line. The view never copies the value: it
// shares a QByteArray or borrows a pointer its owner keeps alive, and paints
// only the lines in sight, so a value of hundreds of MiB scrolls at once.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

class THexView : public QAbstractScrollArea {
  Q_OBJECT
public:
  static constexpr int BytesPerLine = 16;

  explicit THexView(QWidget *parent = nullptr);

  // Shows the bytes, sharing them with the caller.
  void OpenBuffer(const QByteArray &bytes);
  // Shows size bytes at data; the caller keeps them alive and unchanged until
  // the view is closed or given other bytes.
  void OpenData(const char *data, qint64 size);
  // Shows nothing and lets go of the bytes.
  void Close();

  const char *Data() const { return FData; }
  qint64 DataSize() const { return FSize; }
  qint64 LineCount() const;
  // The text of line (from 0) as painted; empty past the last line.
  QString LineText(qint64 line) const;
  qint64 TopLine() const;
  void ScrollToLine(qint64 line);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  int OffsetDigits() const;
  int LineWidthChars() const;
  int VisibleLines() const;
  void UpdateScrollBars();

  QByteArray FShared;
  const char *FData = nullptr;
  qint64 FSize = 0;
};
