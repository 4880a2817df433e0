/*
 * Shows a decoded picture scaled either by a fixed percentage or by a factor fitted to the
 * viewport. Loading keeps the raw bytes and the reader's format beside the pixmap. Every setting
 * change, load and resize goes through Relayout, which sizes the scroll bars from ShownSize, and
 * paintEvent draws the pixmap into ImageRect.
 */
#include "platform/widgets/ImageBox.h"

#include "platform/core/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>

TImageBox::TImageBox(QWidget *parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  Relayout();
}

void TImageBox::LoadFromData(const QByteArray &bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Applies orientation metadata such as EXIF rotation while reading.
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  const QImage image = reader.read();
  // Nothing has been changed yet, so a failed read leaves the shown picture, bytes and format as
  // they were.
  if (image.isNull())
    throw EQuenbyError(QStringLiteral("The value is no picture: %1.").arg(reader.errorString()));
  FPixmap = QPixmap::fromImage(image);
  FData = bytes;
  FFormat = format;
  Relayout();
}

void TImageBox::LoadFromFile(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(
        QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  LoadFromData(file.readAll());
}

void TImageBox::SaveToFile(const QString &fileName) const {
  QSaveFile file(fileName);
  // QSaveFile writes to a temporary file that commit puts in place, so a failed or short write
  // leaves an existing file as it was; commit runs only after the whole write.
  if (!file.open(QIODevice::WriteOnly) || file.write(FData) != FData.size() || !file.commit())
    throw EQuenbyError(
        QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, file.errorString()));
}

void TImageBox::Clear() {
  FPixmap = QPixmap();
  FData.clear();
  FFormat.clear();
  Relayout();
}

double TImageBox::FittedFactor() const {
  const QSize image = FPixmap.size();
  const QSize room = viewport()->size();
  // An empty picture or viewport gives 1.0, so nothing divides by zero.
  if (image.isEmpty() || room.isEmpty())
    return 1.0;
  const double byWidth = double(room.width()) / image.width();
  const double byHeight = double(room.height()) / image.height();
  // The smaller ratio fits the whole picture: 800x600 in a 400x400 viewport gives 0.5 by width and
  // about 0.67 by height, so 0.5. FitWidth wins when both fit flags are set.
  double factor = std::min(byWidth, byHeight);
  if (FFitWidth)
    factor = byWidth;
  else if (FFitHeight)
    factor = byHeight;
  if (FFitOnlyBig)
    factor = std::min(factor, 1.0);
  return factor;
}

double TImageBox::Factor() const {
  return FFitToWindow ? FittedFactor() : FScale / 100.0;
}

int TImageBox::ImageScale() const {
  return static_cast<int>(std::lround(Factor() * 100));
}

void TImageBox::SetImageScale(int percent) {
  if (percent <= 0)
    return;
  FScale = std::clamp(percent, MinScale, MaxScale);
  FFitToWindow = false;
  Relayout();
}

void TImageBox::SetFitToWindow(bool on) {
  FFitToWindow = on;
  Relayout();
}

void TImageBox::SetFitOnlyBig(bool on) {
  FFitOnlyBig = on;
  Relayout();
}

void TImageBox::SetFitWidth(bool on) {
  FFitWidth = on;
  Relayout();
}

void TImageBox::SetFitHeight(bool on) {
  FFitHeight = on;
  Relayout();
}

void TImageBox::SetCentered(bool on) {
  FCentered = on;
  Relayout();
}

QSize TImageBox::ShownSize() const {
  if (FPixmap.isNull())
    return QSize();
  const double factor = Factor();
  // Each side is at least one pixel, however small the factor.
  return QSize(std::max(1L, std::lround(FPixmap.width() * factor)),
               std::max(1L, std::lround(FPixmap.height() * factor)));
}

QRect TImageBox::ImageRect() const {
  const QSize shown = ShownSize();
  const QSize room = viewport()->size();
  QPoint origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  // Centering applies only along an axis where the picture is smaller than the viewport; there the
  // scroll range is 0 anyway.
  if (FCentered) {
    if (shown.width() < room.width())
      origin.setX((room.width() - shown.width()) / 2);
    if (shown.height() < room.height())
      origin.setY((room.height() - shown.height()) / 2);
  }
  return QRect(origin, shown);
}

void TImageBox::Relayout() {
  const QSize shown = ShownSize();
  const QSize room = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, shown.width() - room.width()));
  verticalScrollBar()->setRange(0, std::max(0, shown.height() - room.height()));
  horizontalScrollBar()->setPageStep(room.width());
  verticalScrollBar()->setPageStep(room.height());
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
  viewport()->update();
}

void TImageBox::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().window());
  if (FPixmap.isNull())
    return;
  // Smoothing applies only when shrinking, so enlarged pixels stay sharp.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, Factor() < 1.0);
  painter.drawPixmap(ImageRect(), FPixmap);
}

void TImageBox::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  Relayout();
}
