#pragma once
// Reads a text file line by line in blocks, so that a very large file is never
// loaded whole. Blocks end after a line break whenever the block holds one;
// a line longer than a block is carried over and joined, and a block is never
// cut inside a character, so every line comes back whole.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>

class QFile;

class TBlockTextReader {
public:
  static constexpr qint64 DefaultBlockSize = 4194304;  // 4 MiB
  static constexpr qint64 MemoryCopyLimit = 104857600; // files below are read from memory

  // Files smaller than memoryCopyLimit bytes are copied into memory when opened.
  explicit TBlockTextReader(qint64 blockSize = DefaultBlockSize,
                            qint64 memoryCopyLimit = MemoryCopyLimit);
  ~TBlockTextReader();
  TBlockTextReader(const TBlockTextReader &) = delete;
  TBlockTextReader &operator=(const TBlockTextReader &) = delete;

  // Opens the file (throws EQuenbyError when it cannot), takes its byte-order
  // mark and sets the encoding to "Auto Detect".
  void OpenTextFile(const QString &fileName);
  // "" or "Auto Detect" take the byte-order mark's encoding; any other name is
  // kept as given and decoded as UTF-16 for "Unicode" and "Unicode Big Endian",
  // as UTF-8 otherwise.
  void SetEncodingName(const QString &name);
  // Positions the reader at a byte offset; lines read so far are dropped.
  void SeekTo(qint64 offset);
  bool HasNextLine() const;
  // The next line without its line break; empty past the end.
  const QString &ReadLine();

  const QString &FileName() const { return FFileName; }
  const QString &EncodingName() const { return FEncodingName; }
  const QString &BOMName() const { return FBOMName; }
  const QString &CurrentLine() const { return FCurrentLine; }
  qint64 FileSize() const { return FFileSize; }

private:
  void LoadBlock();
  qint64 BlockEnd(const QByteArray &buf, qint64 start, qint64 want, bool &cut) const;
  qint64 LineBreakEnd(const QByteArray &buf, qint64 start, qint64 want) const;
  qint64 CharBoundary(const QByteArray &buf, qint64 start, qint64 want) const;
  int UnitSize() const;
  quint16 UnitAt(const QByteArray &buf, qsizetype index) const;

  qint64 FBlockSize;
  qint64 FMemoryCopyLimit;
  QString FFileName;
  QString FCurrentLine;
  std::unique_ptr<QFile> FFileStream;
  std::unique_ptr<QIODevice> FMemoryStream; // the copy of a small file
  QIODevice *FSource = nullptr;
  qint64 FFileSize = 0;
  QStringList FLines;
  QString FCarry; // the start of a line longer than the blocks read so far
  bool FLineCut = false;
  qsizetype FLineIndex = 0;
  QString FEncodingName;
  QString FBOMName;
};
