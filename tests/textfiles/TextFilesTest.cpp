/*
 * Tests the text-file routines against bytes written into a temporary folder. It covers mark and
 * encoding detection, decoding with CR LF breaks, file-name helpers, folder and file creation,
 * line counting with its estimate past a scan limit, the block reader, and the first-lines and
 * preview helpers. Most tests run a table of cases through one loop. SCOPED_TRACE names the
 * failing case, and one file name is reused, so each WriteAll replaces the previous case's bytes.
 * The block reader tests compare its lines with SplitTextLines of the same text, so a multi-byte
 * character or CR LF split at a block edge shows as a mismatch.
 */
#include "platform/core/Exception.h"
#include "support/TestEnv.h"
#include "textfiles/BlockTextReader.h"
#include "textfiles/FileUtils.h"
#include "textfiles/TxtFileLineCounter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>

using testenv::TempDir;
using testenv::WriteAll;

namespace {

// Builds test bytes in the given encoding; with bom true the encoder writes the byte order mark
// first, so one text can be fed both with and without a mark.
QByteArray Encode(const QString &text, QStringConverter::Encoding encoding, bool bom) {
  QStringEncoder encoder(encoding,
                         bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  return encoder.encode(text);
}

// One file content with the mark name and encoding name that DetectBOM and DetectFileEncoding are
// expected to report for it.
struct TSniffCase {
  const char *label;
  QByteArray bytes;
  const char *bom;
  const char *encoding;
};

// Without a mark, the expected guesses are UTF-16 BE for zero bytes at even offsets and UTF-16 LE
// for zero bytes at odd offsets. Anything else comes out as UTF-8, even a truncated UTF-8 mark or
// accented single bytes.
TEST(FileEncoding, DetectsMarksAndGuessesWithoutThem) {
  const TSniffCase cases[] = {
      {"empty file", QByteArray(), BomEmpty, EncodingUtf8},
      {"one byte", QByteArray("A"), BomEmpty, EncodingUtf8},
      {"UTF-8 mark", QByteArray("\xEF\xBB\xBFtext"), BomUtf8, EncodingUtf8},
      {"UTF-8 mark cut short", QByteArray("\xEF\xBB"), BomEmpty, EncodingUtf8},
      {"UTF-16 LE mark alone", QByteArray("\xFF\xFE"), BomUnicodeLE, EncodingUnicode},
      {"UTF-16 BE mark", QByteArray("\xFE\xFF\x00\x41", 4), BomUnicodeBE, EncodingUnicodeBE},
      {"UTF-16 BE without mark", QByteArray("\x00\x41\x00\x42", 4), BomEmpty, EncodingUnicodeBE},
      {"UTF-16 LE without mark", QByteArray("\x41\x00\x42\x00", 4), BomEmpty, EncodingUnicode},
      {"plain ASCII", QByteArray("plain text"), BomEmpty, EncodingUtf8},
      {"ANSI", QByteArray("caf\xE9 cr\xE8me"), BomEmpty, EncodingUtf8},
  };
  TempDir dir;
  for (const TSniffCase &c : cases) {
    SCOPED_TRACE(c.label);
    const QString file = dir.File(QStringLiteral("sniff.txt"));
    WriteAll(file, c.bytes);
    EXPECT_EQ(DetectBOM(file), QLatin1String(c.bom));
    EXPECT_EQ(DetectFileEncoding(file), QLatin1String(c.encoding));
  }
  // A missing file makes DetectBOM throw rather than report an empty mark.
  EXPECT_THROW(DetectBOM(dir.File(QStringLiteral("missing.txt"))), EQuenbyError);
}

// ReadTextFile turns lone LF, lone CR and CR LF each into one CR LF and adds CR LF after the last
// line too; an empty file gives an empty string.
TEST(ReadTextFile, DecodesAndEndsEveryLineWithCrLf) {
  // The accented letter and the euro sign make the UTF-8 and UTF-16 cases hold multi-byte
  // sequences, and the last line has no break.
  const QString text = QStringLiteral("h\u00e9 \u20ac\nsecond\r\nthird");
  const QString crlf = QStringLiteral("h\u00e9 \u20ac\r\nsecond\r\nthird\r\n");
  const struct {
    const char *label;
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {"empty", QByteArray(), QString()},
      {"mixed breaks", QByteArray("a\r\nb\nc\rd"), QStringLiteral("a\r\nb\r\nc\r\nd\r\n")},
      {"empty lines kept", QByteArray("x\n\n"), QStringLiteral("x\r\n\r\n")},
      {"UTF-8 without mark", Encode(text, QStringConverter::Utf8, false), crlf},
      {"UTF-8 with mark", Encode(text, QStringConverter::Utf8, true), crlf},
      {"UTF-16 LE with mark", Encode(text, QStringConverter::Utf16LE, true), crlf},
      {"UTF-16 BE with mark", Encode(text, QStringConverter::Utf16BE, true), crlf},
      {"ANSI code page 1252", QByteArray("\x80 caf\xE9"), QStringLiteral("\u20ac caf\u00e9\r\n")},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString file = dir.File(QStringLiteral("read.txt"));
    WriteAll(file, c.bytes);
    EXPECT_EQ(ReadTextFile(file), c.expected);
  }
  EXPECT_THROW(ReadTextFile(dir.File(QStringLiteral("missing.txt"))), EQuenbyError);
}

// Only one leading dot is removed, so "..txt" keeps one; an empty string stays empty.
TEST(FileRoutines, NamesAndDots) {
  EXPECT_EQ(RemoveLeadingDot(QStringLiteral(".txt")), QStringLiteral("txt"));
  EXPECT_EQ(RemoveLeadingDot(QStringLiteral("txt")), QStringLiteral("txt"));
  EXPECT_EQ(RemoveLeadingDot(QStringLiteral("..txt")), QStringLiteral(".txt"));
  EXPECT_EQ(RemoveLeadingDot(QString()), QString());

  // Either slash or backslash ends the folder part, and only the last extension is dropped. So
  // "name.exe.exe" keeps "name.exe", the dot in "/a.b/c" is not taken, and a trailing separator
  // gives an empty name.
  const struct {
    const char *path;
    const char *expected;
  } names[] = {
      {"C:\\Tools\\app\\pgq.exe", "pgq"},
      {"/opt/x/name.exe.exe", "name.exe"},
      {"/opt/x/noext", "noext"},
      {"/a.b/c", "c"},
      {"plain.sh", "plain"},
      {"dir/", ""},
  };
  for (const auto &n : names)
    EXPECT_EQ(FileNameWithoutExt(QString::fromUtf8(n.path)), QString::fromUtf8(n.expected))
        << n.path;
}

// Valid UTF-8 is decoded, and each byte outside a valid sequence is shown as a backslash and three
// octal digits. For example, 0xE9 shows as \351. A backslash in the name is doubled, so a real
// "\351" in a name stays apart from an escaped byte. Overlong forms, surrogates and code points
// beyond U+10FFFF are escaped byte by byte. In the last case, a valid four-byte character after a
// bad byte is still decoded.
TEST(FileRoutines, ShownFileNameEscapesBytesThatAreNoUtf8AndBackslashes) {
  const struct {
    QByteArray local;
    QString shown;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\xC3\xA9 \xE6\x9D\xB1.txt", QString::fromUtf8("caf\u00e9 \u6771.txt")},
      {"caf\xE9.txt", "caf\\351.txt"},
      {"\xFF\xFE", "\\377\\376"},
      {"a\\351", "a\\\\351"}, // a backslash of the name itself doubled
      {"\\\xE9\\", "\\\\\\351\\\\"},
      {"\xC3", "\\303"},                            // a sequence cut short
      {"\xC0\xAF", "\\300\\257"},                   // an overlong "/"
      {"\xED\xA0\x80", "\\355\\240\\200"},          // a surrogate
      {"\xF4\x90\x80\x80", "\\364\\220\\200\\200"}, // beyond U+10FFFF
      {"\xE9\xF0\x9F\x98\x80", QString::fromUtf8("\\351\U0001F600")},
  };
  // The bytes are printed in hex on failure because they may not be valid text.
  for (const auto &c : cases)
    EXPECT_EQ(ShownFileName(c.local), c.shown) << c.local.toHex().toStdString();
}

// ForceFolders creates each missing level, accepts an existing path, takes backslashes as
// separators, and does not throw when a level cannot be made.
TEST(FileRoutines, ForceFoldersCreatesEveryLevelAndIgnoresFailures) {
  TempDir dir;
  ForceFolders(dir.Path() + "/out/2024/a");
  EXPECT_TRUE(QFileInfo(dir.Path() + "/out/2024/a").isDir());
  ForceFolders(dir.Path() + "/out/2024/a"); // already there
  ForceFolders(dir.Path() + "/out\\by-field\\b");
  EXPECT_TRUE(QFileInfo(dir.Path() + "/out/by-field/b").isDir());

  // A plain file named like a folder level makes "below" impossible to create; the call must
  // return quietly and leave nothing there.
  WriteAll(dir.File("blocker"), "x");
  EXPECT_NO_THROW(ForceFolders(dir.Path() + "/blocker/below"));
  EXPECT_FALSE(QFileInfo(dir.Path() + "/blocker/below").exists());
}

TEST(FileRoutines, WriteTextFileAndTryCreateFile) {
  TempDir dir;
  const QString file = dir.File("w.txt");
  WriteTextFile(QStringLiteral("long text \u00e9"), file);
  // Writing a shorter text over a longer one checks that the file is truncated, not overwritten in
  // place.
  WriteTextFile(QStringLiteral("short"), file);
  EXPECT_EQ(testenv::ReadAll(file), QByteArray("short"));
  // An empty file name is skipped without an exception.
  EXPECT_NO_THROW(WriteTextFile(QStringLiteral("ignored"), QString()));

  // TryCreateFile reports success as an empty string and empties the existing file; on failure it
  // returns a non-empty message, while WriteTextFile throws for the same path.
  EXPECT_EQ(TryCreateFile(file), QString());
  EXPECT_EQ(QFileInfo(file).size(), 0);
  EXPECT_FALSE(TryCreateFile(dir.Path() + "/no/such/folder/x.txt").isEmpty());
  EXPECT_THROW(WriteTextFile(QStringLiteral("x"), dir.Path() + "/no/such/folder/x.txt"),
               EQuenbyError);
}

// A final line counts whether or not a break ends it, and a lone CR, a lone LF and CR LF each end
// one line. "a\r\r\nb" is three lines. NUL padding after the last break adds none. UTF-16 files
// are counted by characters, so their zero bytes split nothing. Every small file is counted
// exactly.
TEST(CountLines, EveryKindOfLineBreak) {
  const struct {
    const char *label;
    QByteArray bytes;
    qint64 count;
  } cases[] = {
      {"empty", QByteArray(), 0},
      {"LF, no final break", QByteArray("a\nb\nc"), 3},
      {"LF, final break", QByteArray("a\nb\nc\n"), 3},
      {"CR LF", QByteArray("a\r\nb\r\nc\r\n"), 3},
      {"CR alone", QByteArray("a\rb\rc"), 3},
      {"CR alone, final break", QByteArray("a\rb\rc\r"), 3},
      {"CR then CR LF", QByteArray("a\r\r\nb"), 3},
      {"empty middle line", QByteArray("a\r\n\r\nb"), 3},
      {"a single break", QByteArray("\n"), 1},
      {"one character", QByteArray("x"), 1},
      {"NUL padding after a break", QByteArray("a\nb\n\0", 5), 2},
      {"UTF-16 LE", Encode(QStringLiteral("a\nb\nc"), QStringConverter::Utf16LE, true), 3},
      {"UTF-16 LE final break", Encode(QStringLiteral("a\nb\n"), QStringConverter::Utf16LE, true),
       2},
      {"UTF-16 BE CR LF", Encode(QStringLiteral("a\r\nb\r\nc"), QStringConverter::Utf16BE, true),
       3},
      {"UTF-16 BE CR", Encode(QStringLiteral("a\rb\r"), QStringConverter::Utf16BE, true), 2},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString file = dir.File("count.txt");
    WriteAll(file, c.bytes);
    const TCountLineResult r = CountFileLines(file);
    EXPECT_EQ(r.Count, c.count);
    EXPECT_FALSE(r.Estimated);
  }
}

TEST(CountLines, CrLfAcrossTheChunkBoundaryIsOneBreak) {
  TempDir dir;
  const QString file = dir.File("big.txt");
  // With chunk size N, N-1 letters put the CR on the last byte of the first chunk and the LF on
  // the first byte of the next; counting them apart would give 3.
  WriteAll(file, QByteArray(TTxtFileLineCounter::ChunkSize8 - 1, 'x') + "\r\ny");
  EXPECT_EQ(CountFileLines(file).Count, 2);
}

// The expected values fit the breaks in the scanned part, scaled by file size over the limit and
// rounded to thousands. In the last case, 2000 breaks in a 4800-byte file give 2000 × 4800 / 4096
// ≈ 2344, which rounds to 2000.
TEST(CountLines, BeyondTheScanLimitIsEstimatedInThousands) {
  constexpr qint64 limit = 4096;
  const struct {
    qint64 size;
    int breaksInScan;
    qint64 expected;
  } cases[] = {
      {2 * limit, 1250, 2000}, // 2.5 thousands: ties go to the even number
      {2 * limit, 1750, 4000}, // 3.5 thousands
      {2 * limit, 1, 1},       // rounds to nothing: at least one line
      {limit * 300 / 256, 2000, 2000},
  };
  TempDir dir;
  for (const auto &c : cases) {
    QByteArray bytes(c.size, 'x');
    // Breaks go at offsets 1, 3, 5 and so on, so even 2000 breaks end at byte 3999, inside the
    // 4096-byte scan.
    for (int i = 0; i < c.breaksInScan; ++i)
      bytes[i * 2 + 1] = '\n';
    const QString file = dir.File("estimate.txt");
    WriteAll(file, bytes);
    // The counter is called with a small limit so the estimate path runs on files of a few
    // kilobytes.
    const TCountLineResult r = TTxtFileLineCounter::CountLines(file, limit);
    EXPECT_TRUE(r.Estimated);
    EXPECT_EQ(r.Count, c.expected) << c.breaksInScan;
  }
}

// ---- block reader ------------------------------------------------------------

QString MixedText() {
  // Mixes CR LF, LF, lone CR and empty lines with two-, three- and four-byte UTF-8 characters
  // (surrogate pairs in UTF-16) and has no final break.
  return QStringLiteral("first line \u00e9\u00e8\r\n"
                        "\u20ac\u20ac\u20ac euro\n"
                        "\n"
                        "emoji \U0001F600\U0001F600 end\r"
                        "a line that is clearly longer than the small blocks \u00fc\u00fc\u00fc\r\n"
                        "\r\n"
                        "last \u4e2d\u6587");
}

struct TEncodingCase {
  const char *label;
  QStringConverter::Encoding encoding;
  bool bom;
  // With a mark the reader is told to detect the encoding itself; without one the name is given.
  const char *name; // what the reader is told
};

const TEncodingCase EncodingCases[] = {
    {"UTF-8", QStringConverter::Utf8, false, EncodingUtf8},
    {"UTF-8 with mark", QStringConverter::Utf8, true, EncodingAutoDetect},
    {"UTF-16 LE", QStringConverter::Utf16LE, true, EncodingAutoDetect},
    {"UTF-16 BE", QStringConverter::Utf16BE, true, EncodingAutoDetect},
    {"UTF-16 LE without mark", QStringConverter::Utf16LE, false, EncodingUnicode},
};

// The 1000-line cap makes a reader that never reaches the end fail the comparison instead of
// hanging the test.
QStringList ReadAllLines(const QString &file, qint64 blockSize, qint64 memoryLimit,
                         const QString &encoding) {
  TBlockTextReader reader(blockSize, memoryLimit);
  reader.OpenTextFile(file);
  reader.SetEncodingName(encoding);
  QStringList lines;
  while (reader.HasNextLine() && lines.size() < 1000)
    lines.append(reader.ReadLine());
  return lines;
}

TEST(BlockTextReader, EveryBlockSizeGivesWholeLinesAndCharacters) {
  const QStringList expected = SplitTextLines(MixedText());
  TempDir dir;
  for (const TEncodingCase &c : EncodingCases) {
    const QString file = dir.File("mixed.txt");
    WriteAll(file, Encode(MixedText(), c.encoding, c.bom));
    const qint64 size = QFileInfo(file).size();
    // Block sizes run from one byte to one more than the file, so a block edge falls inside every
    // character and every break. Each size runs with both memory limits.
    for (qint64 block = 1; block <= size + 1; ++block) {
      for (const qint64 memoryLimit : {TBlockTextReader::MemoryCopyLimit, qint64(0)}) {
        SCOPED_TRACE(QStringLiteral("%1, block %2, memory limit %3")
                         .arg(QLatin1String(c.label))
                         .arg(block)
                         .arg(memoryLimit)
                         .toStdString());
        EXPECT_EQ(ReadAllLines(file, block, memoryLimit, QLatin1String(c.name)), expected);
      }
    }
  }
}

// The euro sign is three bytes in UTF-8. In "break before", 6 + (block - 8) bytes end at block -
// 2, so the first euro spans bytes block - 2 to block.
TEST(BlockTextReader, MultiByteCharacterOnTheDefaultBlockBoundary) {
  const qint64 block = TBlockTextReader::DefaultBlockSize;
  const QString euro = QStringLiteral("\u20ac");
  const struct {
    const char *label;
    QString text;
  } cases[] = {
      // No break in the first block: the long line is carried over whole.
      {"long line", QString(block - 1, QLatin1Char('a')) + euro + "\nsecond"},
      // A break early in the block: the block ends there instead.
      {"break before", "short\n" + QString(block - 8, QLatin1Char('b')) + euro + euro + "\ntail"},
      // CR LF split by the boundary stays one break.
      {"CR LF split", QString(block - 1, QLatin1Char('c')) + "\r\nnext"},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString file = dir.File("boundary.txt");
    WriteAll(file, c.text.toUtf8());
    EXPECT_EQ(ReadAllLines(file, block, TBlockTextReader::MemoryCopyLimit,
                           QLatin1String(EncodingAutoDetect)),
              SplitTextLines(c.text));
  }
}

// Uses a four-byte block; a plain ASCII file is reported as UTF-8 once opened.
TEST(BlockTextReader, EndOfFileAndSeek) {
  TempDir dir;
  const QString file = dir.File("three.txt");
  WriteAll(file, "one\ntwo\nthree\n");
  TBlockTextReader reader(4);
  reader.OpenTextFile(file);
  EXPECT_EQ(reader.EncodingName(), QLatin1String(EncodingUtf8));
  QStringList lines;
  while (reader.HasNextLine())
    lines.append(reader.ReadLine());
  EXPECT_EQ(lines, QStringList({"one", "two", "three"}));
  // Past the end, ReadLine gives an empty string and HasNextLine stays false.
  EXPECT_EQ(reader.ReadLine(), QString());
  EXPECT_FALSE(reader.HasNextLine());

  // SeekTo takes a byte offset: "one\n" is four bytes, so offset 4 is where "two" starts, and
  // CurrentLine repeats the line just read.
  reader.SeekTo(4);
  EXPECT_EQ(reader.ReadLine(), QStringLiteral("two"));
  EXPECT_EQ(reader.CurrentLine(), QStringLiteral("two"));

  // Opening a missing file throws even on a reader that already has a file open.
  EXPECT_THROW(reader.OpenTextFile(dir.File("missing.txt")), EQuenbyError);
}

// The UTF-8 mark is skipped, trailing spaces, tabs and control characters are trimmed, and each
// line ends with CR LF. Asking for more lines than exist gives all of them. UTF-16 BE without a
// mark is still decoded.
TEST(ReadFirstLines, TrimsAndSkipsTheMark) {
  TempDir dir;
  const QString file = dir.File("first.txt");
  WriteAll(file, "\xEF\xBB\xBFline one  \t\r\nline two\x01\nline three\n");
  EXPECT_EQ(ReadFirstLines(file, 2), QStringLiteral("line one\r\nline two\r\n"));
  EXPECT_EQ(ReadFirstLines(file, 10), QStringLiteral("line one\r\nline two\r\nline three\r\n"));

  const QString utf16 = dir.File("utf16.txt");
  WriteAll(utf16,
           Encode(QStringLiteral("\u00e9t\u00e9\nhiver\n"), QStringConverter::Utf16BE, false));
  EXPECT_EQ(ReadFirstLines(utf16, 1), QStringLiteral("\u00e9t\u00e9\r\n"));
}

TEST(PreviewTextFile, WholeFileOrFirstLines) {
  TempDir dir;
  const QString small = dir.File("job.sh");
  WriteAll(small, "#!/bin/sh\ncd '/opt'\n'/opt/PGQuenby' 'task=a.elt'\n");
  const QString whole =
      QStringLiteral("#!/bin/sh\r\ncd '/opt'\r\n'/opt/PGQuenby' 'task=a.elt'\r\n");
  // For this small file the whole text comes back with the path as caption, whatever line count is
  // asked, zero included.
  for (const qint64 n : {qint64(0), qint64(3), qint64(10)}) {
    const TTextFilePreview p = PreviewTextFile(small, n);
    EXPECT_EQ(p.Caption, small) << n;
    EXPECT_EQ(p.Text, whole) << n;
  }

  const QString big = dir.File("big.txt");
  QByteArray bytes;
  QString firstTen;
  // Builds the 1000-line file and, alongside it, the first ten lines as the preview should show
  // them.
  for (int i = 1; i <= 1000; ++i) {
    bytes += "line " + QByteArray::number(i) + "\n";
    if (i <= 10)
      firstTen += QStringLiteral("line %1\r\n").arg(i);
  }
  WriteAll(big, bytes);
  const TTextFilePreview p = PreviewTextFile(big, 10);
  // For a large file the caption names the count, and the text ends with an empty line and "...".
  EXPECT_EQ(p.Caption, "The first 10 lines of " + big);
  EXPECT_EQ(p.Text, firstTen + "\r\n\r\n...\r\n");
}

} // namespace
