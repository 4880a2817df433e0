#pragma once
// An INI file with typed reads and writes, as settings and task files have
// always been kept: sections and keys matched without regard to case, order,
// comments and foreign sections kept, and every write on disk at once.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

enum class TIniFileMode {
  Normal,
  // The file can hold stored passwords: it is written readable by its owner
  // only (0600), and folders created for it are 0700.
  Private,
};

class TIniFile {
public:
  // Reads the file now; a missing file reads as empty. An existing file that
  // cannot be read raises EQuenbyError, so that a later write cannot wipe it.
  explicit TIniFile(QString fileName, TIniFileMode mode = TIniFileMode::Normal);

  const QString &FileName() const { return FFileName; }
  void SetPrivate(bool isPrivate);

  QString ReadString(const QString &section, const QString &key,
                     const QString &defaultValue = QString()) const;
  bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
  int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
  qint64 ReadInt64(const QString &section, const QString &key, qint64 defaultValue) const;

  // Each write replaces the file at once (temporary file, then rename).
  // Nothing waits for the disk: an interrupted write leaves the old file or
  // the new one, never a part of either.
  void WriteString(const QString &section, const QString &key, const QString &value);
  void WriteBool(const QString &section, const QString &key, bool value);
  void WriteInteger(const QString &section, const QString &key, int value);
  void WriteInt64(const QString &section, const QString &key, qint64 value);

  bool SectionExists(const QString &section) const;
  bool ValueExists(const QString &section, const QString &key) const;
  QStringList ReadSections() const;
  // Key names of the section, in file order.
  QStringList ReadSection(const QString &section) const;
  // "Key=value" for every key of the section, in file order.
  QStringList ReadSectionValues(const QString &section) const;

  void EraseSection(const QString &section);
  void DeleteKey(const QString &section, const QString &key);

  // Runs writes as one: the file is replaced once when they end instead of
  // after each of them. Calls nest; the outermost one writes. When the writes
  // throw, what they changed is still written, as single writes would have
  // left it, and the exception goes on.
  void Update(const std::function<void()> &writes);

private:
  enum class TLineKind { Other, Section, Key };
  struct TLine {
    TLineKind kind = TLineKind::Other;
    QString text;  // the line as it stands in the file
    QString name;  // section or key name
    QString value; // key lines only
  };
  struct TRange {
    int header; // index of the section's header line
    int end;    // one past its last line
  };

  void Load();
  void Save();
  void WriteFile() const;
  void ForceFolder() const;
  static TLine ParseLine(const QString &text);
  std::vector<TRange> SectionRanges(const QString &section) const;
  int FindKey(const QString &section, const QString &key) const;
  void AddKey(const QString &section, const QString &key, const QString &value);

  QString FFileName;
  TIniFileMode FMode;
  QString FLineBreak;
  std::vector<TLine> FLines;
  int FUpdateDepth = 0;
  bool FUpdatePending = false;
};
