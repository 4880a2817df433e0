/*
 * Checks the conversion between a QVariant and a byte stream. A null variant empties the stream,
 * byte arrays go both ways sharing one buffer (the same constData), and an empty stream becomes a
 * valid, non-null, empty QByteArray value rather than a null.
 */
#include "ui/viewers/VariantStreams.h"

#include <gtest/gtest.h>

TEST(VariantStreamsTest, NullGivesAnEmptyStream) {
  QByteArray stream("old bytes");
  VariantToStream(QVariant(), stream);
  EXPECT_TRUE(stream.isEmpty());
}

TEST(VariantStreamsTest, BytesSurviveBothWaysWithoutACopy) {
  QByteArray bytes("\x00\x01\xFF rest", 8);
  QByteArray stream;
  VariantToStream(QVariant(bytes), stream);
  EXPECT_EQ(stream, bytes);
  // The same data pointer shows that the stream shares the array's buffer rather than holding a
  // copy.
  EXPECT_EQ(stream.constData(), bytes.constData());
  const QVariant value = StreamToVariant(stream);
  EXPECT_EQ(value.toByteArray(), bytes);
  EXPECT_EQ(value.toByteArray().constData(), bytes.constData());
}

TEST(VariantStreamsTest, EmptyStreamGivesAnEmptyValueNotNull) {
  const QVariant value = StreamToVariant(QByteArray());
  EXPECT_TRUE(value.isValid());
  EXPECT_FALSE(value.isNull());
  // The value is a QByteArray that is valid and empty, never a null one.
  EXPECT_EQ(value.typeId(), QMetaType::QByteArray);
  EXPECT_FALSE(value.toByteArray().isNull());
  EXPECT_TRUE(value.toByteArray().isEmpty());
}
