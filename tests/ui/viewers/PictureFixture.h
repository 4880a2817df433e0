#pragma once
// A small picture encoded in a format the picture readers know, for the tests
// that tell a value's kind by its bytes and for the editor's picture page.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace viewertest {

inline QByteArray Picture(const char *format, int quality = -1) {
  QImage image(48, 32, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, quality));
  return bytes;
}

} // namespace viewertest
