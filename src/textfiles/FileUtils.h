#pragma once
// Small file routines shared by the converters and the task dialogs, and the
// encoding sniffing behind the text preview: byte-order marks, a guess for
// files without one, decoding, and the reading of a file's first lines.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Encoding names used by the readers.
inline constexpr char EncodingUtf8[] = "UTF-8";
inline constexpr char EncodingUnicode[] = "Unicode"; // UTF-16 little-endian
inline constexpr char EncodingUnicodeBE[] = "Unicode Big Endian";
inline constexpr char EncodingAutoDetect[] = "Auto Detect";

// Byte-order-mark names.
inline constexpr char BomUtf8[] = "UTF8_BOM";
inline constexpr char BomUnicodeLE[] = "UNICODE_LE_BOM";
inline constexpr char BomUnicodeBE[] = "UNICODE_BE_BOM";
inline constexpr char BomEmpty[] = "EMPTY_BOM";

// Creates or truncates the file and writes the text as UTF-8, unchanged.
// Does nothing for an empty file name. Throws EQuenbyError on I/O failure.
void WriteTextFile(const QString &text, const QString &fileName);

// WriteTextFile with an empty text; "" on success, else the error message.
QString TryCreateFile(const QString &fileName);

// The whole file decoded (byte-order mark, else the guess of
// GuessEncodingWithoutBOM), every line followed by CR LF whatever line breaks
// the file had. Throws EQuenbyError when the file cannot be read.
QString ReadTextFile(const QString &fileName);

// The file's bytes, all of them. Throws EQuenbyError when the file cannot be read.
QByteArray ReadWholeFile(const QString &fileName);

// The whole file decoded as ReadTextFile decodes it, its byte-order mark
// removed and every other character kept, line ends included: the text of a
// script as its author wrote it, string literals spanning lines unchanged.
QString ReadScriptFile(const QString &fileName);

// The text without its first character when that is ".".
QString RemoveLeadingDot(const QString &text);

// Creates every missing folder of the path. Both "/" and "\" separate folders,
// so a "\" taken from a field value still nests. Failures are ignored: the
// later file write reports them.
void ForceFolders(const QString &path);

// The file-name part of the path without the text from its last "." on.
QString FileNameWithoutExt(const QString &path);

// A file or folder name as the system holds it (bytes, UTF-8 by convention
// but not by rule) shown as text the way "ls -b" shows it in a UTF-8 locale:
// valid UTF-8 decoded, and every byte that is not part of it (a Latin-1 "\xE9"
// of an old archive) as a backslash and three octal digits ("caf\351.txt"),
// and a backslash of the name itself doubled ("caf\\351.txt" for a file
// literally named so). Two names are never shown as one text.
QString ShownFileName(const QByteArray &localName);

// BomUtf8, BomUnicodeLE, BomUnicodeBE or BomEmpty. Throws EQuenbyError when
// the file cannot be opened.
QString DetectBOM(const QString &fileName);
QString DetectBOMOfBytes(const QByteArray &head);

// The encoding name of a byte-order-mark name; EncodingUtf8 for anything else.
QString BOMToEncodingName(const QString &bomName);

// A guess from the first four bytes: zero bytes in the odd or even places
// mean UTF-16. Throws EQuenbyError when the file cannot be opened.
QString GuessEncodingWithoutBOM(const QString &fileName);
QString GuessEncodingOfBytes(const QByteArray &head);

// The byte-order mark's encoding, else the guess.
QString DetectFileEncoding(const QString &fileName);

// Decodes bytes in the named encoding. A U+FEFF at the start is kept (the
// callers decide whether it is a mark). UTF-8 that is not valid UTF-8 is read
// as the Windows ANSI code page 1252, so that no byte of a legacy file is lost.
QString DecodeText(const QByteArray &bytes, const QString &encodingName);

// Bytes read as UTF-8 wherever they are valid UTF-8, each other byte (a
// stray byte) as the Windows-1252 character it stands for: a file that is
// UTF-8 but for a stray byte keeps its characters, and one with no valid
// multi-byte sequence at all is Windows-1252 throughout.
struct TLenientUtf8 {
  QString Text;
  qsizetype StrayBytes = 0;
  qsizetype FirstStray = -1;  // offset of the first stray byte
  QList<qsizetype> StrayText; // where each stray byte's character stands in Text
  bool MultiByte = false;     // some valid sequence of more than one byte
};
TLenientUtf8 DecodeLenientUtf8(const QByteArray &bytes);

// How many bytes, from the start, DecodeLenientUtf8 read into the first
// chars characters (UTF-16 units) of its text.
qsizetype LenientUtf8BytesOf(const QByteArray &bytes, qsizetype chars);

// Windows-1252 of text as DecodeLenientUtf8 reads it back: the index of the
// first character it cannot hold in bad (else -1).
QByteArray EncodeWindows1252(const QString &text, qsizetype &bad);

// Splits at CR LF, LF or CR. A break at the very end adds no empty line, and
// an empty text has no lines.
QStringList SplitTextLines(const QString &text);

// The text without trailing blanks and control characters.
QString TrimRightControls(const QString &text);

// Reads at most n lines with a TBlockTextReader in the given encoding into
// target (cleared first), each without trailing blanks and control characters.
void ReadLinesWithReader(const QString &fileName, qint64 n, QStringList &target,
                         const QString &encodingName);

// The first n lines in the file's detected encoding, each followed by CR LF.
QString ReadFirstLines(const QString &fileName, qint64 n);

// What the text preview shows for a file: all of it under the file name, or,
// when n is positive and below the file's line count, the first n lines and a
// trailing "..." under "The first <n> lines of <file>".
struct TTextFilePreview {
  QString Caption;
  QString Text;
};
TTextFilePreview PreviewTextFile(const QString &fileName, qint64 n);
