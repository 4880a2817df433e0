#pragma once
// Counts the lines of a text file without loading it: UTF-16 files are
// counted whole, 8-bit files up to a scan limit and extrapolated beyond it.

#include <QString>

struct TCountLineResult {
  qint64 Count = 0;
  bool Estimated = false; // extrapolated from the start of the file
};

class TTxtFileLineCounter {
public:
  static constexpr qint64 ScanLimit = 268435456;  // 256 MiB of 8-bit text
  static constexpr qint64 ChunkSize8 = 4194304;   // 4 MiB
  static constexpr qint64 ChunkSize16 = 67108864; // 64 MiB

  // A line ends at LF, CR LF or a CR on its own; a last line without a break
  // counts too. An estimate is rounded to thousands. Throws EQuenbyError when
  // the file cannot be opened.
  static TCountLineResult CountLines(const QString &fileName, qint64 scanLimit = ScanLimit);
};

TCountLineResult CountFileLines(const QString &fileName);
