/*
 * Paints a byte range as hex dump lines and scrolls by whole lines. OpenBuffer and OpenData set
 * FData and FSize. UpdateScrollBars then sizes the vertical bar in lines and the horizontal one in
 * pixels from LineWidthChars. paintEvent asks LineText for the lines from TopLine down, and any
 * change of size, font or data reruns UpdateScrollBars.
 */
#include "platform/widgets/HexView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <limits>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
// Blanks between offset and hex, and between hex and ASCII columns.
constexpr int ColumnGap = 2;
// A byte in hex is two digits and a blank; the middle of the line gets one more.
constexpr int HexColumnChars = THexView::BytesPerLine * 3 + 1;

QChar AsciiOf(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar('.');
}

} // namespace

THexView::THexView(QWidget *parent) : QAbstractScrollArea(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
  UpdateScrollBars();
}

void THexView::OpenBuffer(const QByteArray &bytes) {
  // FShared holds a reference to the buffer, so FData stays valid until other bytes are opened.
  FShared = bytes;
  FData = FShared.constData();
  FSize = FShared.size();
  UpdateScrollBars();
  ScrollToLine(0);
  viewport()->update();
}

void THexView::OpenData(const char *data, qint64 size) {
  FShared.clear();
  // A null pointer or a size of 0 or less gives an empty view with FData null.
  FData = size > 0 ? data : nullptr;
  FSize = FData ? size : 0;
  UpdateScrollBars();
  ScrollToLine(0);
  viewport()->update();
}

void THexView::Close() {
  OpenData(nullptr, 0);
}

qint64 THexView::LineCount() const {
  // Rounds up: 17 bytes make 2 lines, 0 bytes make none.
  return (FSize + BytesPerLine - 1) / BytesPerLine;
}

int THexView::OffsetDigits() const {
  // At least 8 digits, plus one for each hex digit the last offset FSize-1 needs beyond that:
  // 0x100000001 bytes end at offset 0x100000000 and get 9. With FSize 0 the shifted -1 stays
  // negative, so the result is 8.
  int digits = 8;
  while (digits < 16 && (FSize - 1) >> (digits * 4) > 0)
    ++digits;
  return digits;
}

int THexView::LineWidthChars() const {
  // One blank less before the ASCII column, since every hex byte already ends with a blank; with 8
  // offset digits the line is 8+2+49+1+16 = 76 chars.
  return OffsetDigits() + ColumnGap + HexColumnChars + ColumnGap - 1 + BytesPerLine;
}

QString THexView::LineText(qint64 line) const {
  if (line < 0 || line >= LineCount())
    return QString();
  const qint64 start = line * BytesPerLine;
  const int count = static_cast<int>(std::min<qint64>(BytesPerLine, FSize - start));
  const auto *bytes = reinterpret_cast<const unsigned char *>(FData + start);
  QString text = QString::number(start, 16).toUpper().rightJustified(OffsetDigits(), '0');
  text.reserve(LineWidthChars());
  text += QString(ColumnGap, ' ');
  for (int i = 0; i < BytesPerLine; ++i) {
    // This is the extra blank that HexColumnChars counts, before byte 8.
    if (i == BytesPerLine / 2)
      text += ' ';
    if (i < count) {
      text += QChar(HexDigits[bytes[i] >> 4]);
      text += QChar(HexDigits[bytes[i] & 0xF]);
    } else {
      // A short last line is padded so its ASCII column lines up with the others.
      text += "  ";
    }
    text += ' ';
  }
  text += QString(ColumnGap - 1, ' ');
  for (int i = 0; i < count; ++i)
    text += AsciiOf(bytes[i]);
  return text;
}

qint64 THexView::TopLine() const {
  return verticalScrollBar()->value();
}

void THexView::ScrollToLine(qint64 line) {
  verticalScrollBar()->setValue(
      static_cast<int>(std::clamp<qint64>(line, 0, std::numeric_limits<int>::max())));
}

int THexView::VisibleLines() const {
  // At least 1, so a viewport smaller than a line still pages and scrolls.
  return std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
}

// The scroll bar counts lines; a value over 32 GiB would need more lines than
// it can count, and no field of the server holds one.
void THexView::UpdateScrollBars() {
  const qint64 lines = LineCount();
  // The top line can go only so far that the last page is full: 100 lines with 30 visible give a
  // range of 0 to 70.
  const qint64 last = std::max<qint64>(0, lines - VisibleLines());
  verticalScrollBar()->setRange(
      0, static_cast<int>(std::min<qint64>(last, std::numeric_limits<int>::max())));
  verticalScrollBar()->setPageStep(VisibleLines());
  verticalScrollBar()->setSingleStep(1);
  const int width = fontMetrics().horizontalAdvance(QString(LineWidthChars(), '0'));
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance('0'));
}

void THexView::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().base());
  if (FSize == 0)
    return;
  painter.setPen(palette().text().color());
  const int lineHeight = fontMetrics().lineSpacing();
  const int x = -horizontalScrollBar()->value();
  const qint64 top = TopLine();
  // One more line than fits, so a partly visible line at the bottom is painted too.
  const qint64 last = std::min(LineCount(), top + VisibleLines() + 1);
  // drawText takes the baseline, so the first line sits one ascent below the top.
  int y = fontMetrics().ascent();
  for (qint64 line = top; line < last; ++line, y += lineHeight)
    painter.drawText(x, y, LineText(line));
}

void THexView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void THexView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange)
    UpdateScrollBars();
}

void THexView::keyPressEvent(QKeyEvent *event) {
  if (event->modifiers() & Qt::ControlModifier) {
    if (event->key() == Qt::Key_Home) {
      ScrollToLine(0);
      return;
    }
    if (event->key() == Qt::Key_End) {
      verticalScrollBar()->setValue(verticalScrollBar()->maximum());
      return;
    }
  }
  QAbstractScrollArea::keyPressEvent(event);
}
