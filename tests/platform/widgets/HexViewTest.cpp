/*
 * Tests for the hex dump widget. Each line shows an offset, sixteen bytes in hex split into two
 * groups of eight, and an ASCII column with dots for unprintable bytes. The widget either shares a
 * QByteArray or shows memory owned by the caller in place. Its offset column widens once offsets
 * need more than eight hex digits.
 */
#include "platform/widgets/HexView.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/mman.h>

TEST(HexViewTest, LinesOfAKnownBuffer) {
  THexView view;
  view.OpenBuffer(QByteArray("Hello world\n\x00\x01\x02\x03\x7F\x80\xFFZ", 20));
  ASSERT_EQ(view.LineCount(), 2);
  EXPECT_EQ(view.LineText(0),
            "00000000  48 65 6C 6C 6F 20 77 6F  72 6C 64 0A 00 01 02 03  Hello world.....");
  // Four bytes take 11 characters of the 48-character hex column; the other 37, plus the two-space
  // gap, give the 39 blanks before the ASCII text.
  EXPECT_EQ(view.LineText(1), "00000010  7F 80 FF 5A" + QString(39, ' ') + "...Z");
  // The first dump line is 76 characters (8 + 2 + 48 + 2 + 16), and the second is 64 because its
  // ASCII column holds 4 characters instead of 16.
  EXPECT_EQ(view.LineText(0).size(), view.LineText(1).size() + 12)
      << "the ASCII column starts at the same place on a short last line";
  EXPECT_EQ(view.LineText(2), "");
  EXPECT_EQ(view.LineText(-1), "");
}

TEST(HexViewTest, EmptyAndClosedShowNothing) {
  THexView view;
  EXPECT_EQ(view.LineCount(), 0);
  view.OpenBuffer(QByteArray(17, 'a'));
  EXPECT_EQ(view.LineCount(), 2);
  view.Close();
  EXPECT_EQ(view.LineCount(), 0);
  EXPECT_EQ(view.Data(), nullptr);
  EXPECT_EQ(view.LineText(0), "");
  view.resize(300, 200);
  EXPECT_FALSE(view.grab().isNull());
}

TEST(HexViewTest, BorrowedBytesAreShownInPlace) {
  const char bytes[] = {'\x10', '\x20', '\x41'};
  THexView view;
  view.OpenData(bytes, sizeof bytes);
  EXPECT_EQ(view.Data(), bytes);
  EXPECT_EQ(view.LineText(0), "00000000  10 20 41" + QString(42, ' ') + ". A");
}

TEST(HexViewTest, OffsetsWidenPastFourGiB) {
  // Untouched anonymous pages cost no memory: only the lines read are paged in.
  const qint64 size = 0x100000011LL;
  // Anonymous mappings read as zero bytes, so every hex value this view shows is 00.
  void *pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  THexView view;
  view.OpenData(static_cast<const char *>(pages), size);
  EXPECT_TRUE(view.LineText(0).startsWith("000000000  00 "));
  // 0x100000011 bytes make 0x10000002 lines. The last line holds one byte at offset 0x100000010,
  // which needs nine digits, and the first line is padded to the same width.
  EXPECT_EQ(view.LineText(view.LineCount() - 1), "100000010  00" + QString(48, ' ') + ".");
  view.Close();
  munmap(pages, size);
}

TEST(HexViewTest, HundredMiBValueIsSharedNotCopiedAndScrollsToItsEnd) {
  const qint64 size = 100LL * 1024 * 1024;
  QByteArray value(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; i += 4096)
    value[i] = static_cast<char>(i / 4096);
  value[size - 1] = 'Z';
  // The value's pages were all written above, so they are already counted here; a copy would add
  // roughly another 100 MiB.
  const qint64 before = testenv::ResidentBytes();

  THexView view;
  view.resize(640, 480);
  view.OpenBuffer(value);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(view.Data(), value.constData());
  EXPECT_EQ(view.LineCount(), size / 16);

  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
  EXPECT_GT(view.TopLine(), view.LineCount() - 100);
  EXPECT_FALSE(view.grab().isNull());
  EXPECT_TRUE(view.LineText(view.LineCount() - 1).endsWith('Z'));
  EXPECT_EQ(view.LineText(256).left(24), "00001000  01 00 00 00 00");
  EXPECT_LT(testenv::ResidentBytes() - before, 20LL * 1024 * 1024)
      << "showing the value must not copy it";
}
