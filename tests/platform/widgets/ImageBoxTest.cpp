/*
 * Tests for the picture widget in a viewport of 200 by 100 pixels: scaling to fit the window and
 * its options, manual zoom and its limits, centring, and loading and saving. Pictures come from
 * Encoded, which paints a white image, fills its left half with one colour and encodes it in the
 * given format. The box keeps the loaded bytes as given, so saving writes them back unchanged and
 * the format is read from the content.
 */
#include "platform/widgets/ImageBox.h"
#include "platform/core/Exception.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QByteArray Encoded(const QSize &size, const char *format, int quality = -1) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), QColor(200, 30, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A quality of -1 leaves the encoder's default, and EXPECT_TRUE reports a failure if Qt cannot
  // write the format.
  EXPECT_TRUE(image.save(&buffer, format, quality));
  return bytes;
}

// A box whose viewport is exactly 200 by 100 pixels.
struct TBoxFixture : ::testing::Test {
  TImageBox Box;
  void SetUp() override {
    // With no scroll bars the viewport is the whole 200 by 100 widget, and the expected scales
    // below depend on that.
    Box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Box.resize(200, 100);
    Box.show();
  }
};

} // namespace

TEST_F(TBoxFixture, FitsPicturesToTheWindow) {
  Box.LoadFromData(Encoded({400, 100}, "PNG"));
  ASSERT_EQ(Box.ImageSize(), QSize(400, 100));
  const struct {
    const char *Name;
    bool Width, Height, OnlyBig;
    int Scale;
  } cases[] = {
      {"whole picture", false, false, false, 50},
      {"fit width", true, false, false, 50},
      {"fit height", false, true, false, 100},
      {"only big, picture is big", false, false, true, 50},
  };
  // Each case sets every option, so no case depends on the one before it. For the 400 by 100
  // picture, fitting the width gives 200/400 = 50%, fitting the height gives 100/100 = 100%, and
  // fitting both takes the smaller, 50%.
  for (const auto &c : cases) {
    Box.SetFitToWindow(true);
    Box.SetFitWidth(c.Width);
    Box.SetFitHeight(c.Height);
    Box.SetFitOnlyBig(c.OnlyBig);
    EXPECT_EQ(Box.ImageScale(), c.Scale) << c.Name;
  }
}

TEST_F(TBoxFixture, SmallPictureGrowsUnlessOnlyBigOnesFit) {
  Box.LoadFromData(Encoded({50, 20}, "PNG"));
  Box.SetFitToWindow(true);
  // Fitting both ways gives min(200/50, 100/20) = 4, so the picture is enlarged to 400%.
  EXPECT_EQ(Box.ImageScale(), 400);
  Box.SetFitOnlyBig(true);
  EXPECT_EQ(Box.ImageScale(), 100);
  // Centring places the unscaled picture at ((200-50)/2, (100-20)/2) = (75, 40).
  EXPECT_EQ(Box.ImageRect(), QRect(75, 40, 50, 20)) << "centred";
  Box.SetCentered(false);
  EXPECT_EQ(Box.ImageRect().topLeft(), QPoint(0, 0));
}

TEST_F(TBoxFixture, ZoomSetsTheScaleAndStopsFitting) {
  Box.LoadFromData(Encoded({400, 100}, "JPEG"));
  EXPECT_EQ(Box.ImageFormat(), "jpeg");
  Box.SetFitToWindow(true);
  // Fitting gave 50%, so this asks for 150%, and the 400 by 100 picture becomes 600 by 150.
  Box.SetImageScale(Box.ImageScale() + 100);
  EXPECT_FALSE(Box.FitToWindow());
  EXPECT_EQ(Box.ImageScale(), 150);
  EXPECT_EQ(Box.ImageRect().size(), QSize(600, 150));
  Box.SetImageScale(100);
  Box.SetImageScale(Box.ImageScale() - 100);
  EXPECT_EQ(Box.ImageScale(), 100) << "a scale of 0 is ignored";
  Box.SetImageScale(-50);
  EXPECT_EQ(Box.ImageScale(), 100);
  Box.SetImageScale(1000000);
  EXPECT_EQ(Box.ImageScale(), TImageBox::MaxScale);
  EXPECT_FALSE(Box.grab().isNull());
}

TEST_F(TBoxFixture, KeepsTheLoadedBytesUnchanged) {
  const QByteArray jpeg = Encoded({120, 80}, "JPEG", 35);
  Box.LoadFromData(jpeg);
  // The pointer is the same, so the box keeps the given bytes rather than a re-encoded copy.
  EXPECT_EQ(Box.ImageData().constData(), jpeg.constData());

  testenv::TempDir dir;
  testenv::WriteAll(dir.File("in.gif"), Encoded({30, 30}, "PNG"));
  Box.LoadFromFile(dir.File("in.gif"));
  EXPECT_EQ(Box.ImageFormat(), "png") << "the format comes from the bytes, not the name";
  // The .jpg name does not make the box re-encode: the saved file must match the PNG bytes that
  // were loaded.
  Box.SaveToFile(dir.File("out.jpg"));
  EXPECT_EQ(testenv::ReadAll(dir.File("out.jpg")), testenv::ReadAll(dir.File("in.gif")));
}

TEST_F(TBoxFixture, ReadsTheInstalledFormats) {
  for (const char *format : {"TIFF", "WEBP", "BMP"}) {
    Box.LoadFromData(Encoded({16, 8}, format));
    EXPECT_EQ(Box.ImageSize(), QSize(16, 8)) << format;
  }
  // Qt writes no GIF: a 1 by 1 picture made by hand.
  const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01"
                       "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                       "D\x01\x00;",
                       43);
  Box.LoadFromData(gif);
  EXPECT_EQ(Box.ImageFormat(), "gif");
  EXPECT_EQ(Box.ImageSize(), QSize(1, 1));
  EXPECT_EQ(Box.ImageData(), gif);
}

TEST_F(TBoxFixture, NoPictureRaisesAndKeepsThePreviousOne) {
  const QByteArray png = Encoded({10, 10}, "PNG");
  Box.LoadFromData(png);
  EXPECT_THROW(Box.LoadFromData(testenv::RandomBytes(1000, 3)), EQuenbyError);
  EXPECT_THROW(Box.LoadFromData(png.left(png.size() / 2)), EQuenbyError);
  EXPECT_TRUE(Box.HasImage());
  EXPECT_EQ(Box.ImageData(), png);
  EXPECT_THROW(Box.LoadFromFile("/nonexistent/picture.png"), EQuenbyError);
  Box.Clear();
  EXPECT_FALSE(Box.HasImage());
  EXPECT_TRUE(Box.ImageData().isEmpty());
}

TEST_F(TBoxFixture, SaveFailureRaises) {
  Box.LoadFromData(Encoded({10, 10}, "PNG"));
  EXPECT_THROW(Box.SaveToFile("/nonexistent/folder/out.png"), EQuenbyError);
}
