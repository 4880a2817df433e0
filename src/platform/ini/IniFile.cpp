/*
 * Keeps an INI file as a vector of parsed lines, each with its original text, so that untouched
 * lines, comments and the line-break style are written back as they were. The constructor loads
 * and splits the file once. Reads then scan the lines through SectionRanges and FindKey, which
 * trim names and compare them without regard to case. Each write edits the lines and calls Save,
 * which rewrites the whole file through a temporary file and a rename. While an Update call is
 * open, Save only marks the change pending, and the outermost Update writes it at its end.
 */
#include "platform/ini/IniFile.h"

#include "platform/core/Exception.h"
#include "platform/core/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QString CrLf = QStringLiteral("\r\n");

bool SameName(const QString &a, const QString &b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// True the first time a name is met, whatever its letter case.
bool FirstOf(QSet<QString> &seen, const QString &name) {
  // Comparing the set's size before and after the insert tells a new name from a known one in a
  // single lookup. Case folding makes "Main" and "MAIN" the same name.
  const qsizetype before = seen.size();
  seen.insert(name.toCaseFolded());
  return seen.size() > before;
}

bool HasLineBreak(const QString &text) {
  return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// A value is one line: any line break becomes one blank, so that a value can
// never split a file into lines the reader would take for keys or sections.
QString CleanValue(const QString &value) {
  QString result = value;
  // CR LF is replaced first so that it turns into one blank: "a\r\nb" gives "a b", not two blanks.
  result.replace(CrLf, QStringLiteral(" "));
  result.replace(QLatin1Char('\r'), QLatin1Char(' '));
  result.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return TrimControls(result);
}

QString CheckedSection(const QString &section) {
  const QString name = TrimControls(section);
  // A ']' would end the header early and a line break would split it, so the file would read back
  // differently. Such names are refused instead of written.
  if (name.contains(QLatin1Char(']')) || HasLineBreak(name))
    throw EQuenbyError(QStringLiteral("Invalid INI section name \"%1\".").arg(section));
  return name;
}

QString CheckedKey(const QString &key) {
  const QString name = TrimControls(key);
  // A key starting with '[' would read back as a section, and one starting with ';' or '#' as a
  // comment. An '=' would split the name. Such keys are refused rather than written.
  const bool badStart = name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char(';')) ||
                        name.startsWith(QLatin1Char('#'));
  if (name.isEmpty() || badStart || name.contains(QLatin1Char('=')) || HasLineBreak(name))
    throw EQuenbyError(QStringLiteral("Invalid INI key name \"%1\".").arg(key));
  return name;
}

QString DetectLineBreak(const QString &text) {
  // The first line break in the text sets the style for the whole file: "a\nb\r\n" gives LF. Text
  // with no break at all gets CR LF, as a new file does.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('\n'))
      return QStringLiteral("\n");
    if (text.at(i) == QLatin1Char('\r'))
      return i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n') ? CrLf
                                                                        : QStringLiteral("\r");
  }
  return CrLf;
}

// Splits at CR LF, LF and CR alike; a final line break ends the last line
// rather than starting an empty one.
QStringList SplitLines(const QString &text) {
  QStringList lines;
  qsizetype start = 0;
  // "a\r\nb\n" gives ["a", "b"], "a\n\nb" keeps the empty middle line, and empty text gives no
  // lines.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
      continue;
    lines.append(text.mid(start, i - start));
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
      ++i;
    start = i + 1;
  }
  if (start < text.size())
    lines.append(text.mid(start));
  return lines;
}

bool ParseHex(const QString &text, qint64 &result) {
  QString digits;
  if (text.startsWith(QLatin1Char('$')))
    digits = text.mid(1);
  else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    digits = text.mid(2);
  else
    return false;
  bool ok = false;
  // "$1F" and "0x1F" both give 31. A sign after the prefix is refused, although toLongLong would
  // accept it.
  result = digits.toLongLong(&ok, 16);
  return ok && !digits.startsWith(QLatin1Char('-')) && !digits.startsWith(QLatin1Char('+'));
}

QString TemporaryName(const QFileInfo &target) {
  // The name is hidden and sits in the target's own folder, such as ".app.ini.k3x9f.tmp", so the
  // later rename stays within one file system.
  return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
         QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".tmp");
}

// A new file beside the target, created for its owner only when it can hold a
// password, so that no other user can open it even for a moment.
bool OpenTemporary(QFile &file, const QFileInfo &target, bool ownerOnly) {
  const auto openMode = QIODevice::WriteOnly | QIODevice::NewOnly;
  // NewOnly fails when the name already exists, so a clash with another temporary file just draws
  // a new random name. If open fails for any other reason, the name does not exist afterwards, and
  // the loop stops at once. After eight clashes it gives up.
  for (int attempt = 0; attempt < 8; ++attempt) {
    file.setFileName(TemporaryName(target));
    const bool opened =
        ownerOnly ? file.open(openMode, QFile::ReadOwner | QFile::WriteOwner) : file.open(openMode);
    if (opened)
      return true;
    if (!QFileInfo::exists(file.fileName()))
      return false;
  }
  return false;
}

// Written beside the file and renamed over it: a reader sees the old file or
// the new one. There is no flush to the disk: a settings or task file written
// key by key would otherwise wait for the disk once per key.
void ReplaceFile(const QString &name, const QByteArray &data, bool ownerOnly) {
  // A link stays a link: what it points to is replaced.
  const QFileInfo link(name);
  const QString fileName = link.isSymLink() ? link.symLinkTarget() : name;
  const QFileInfo target(fileName);
  QFile file;
  if (!OpenTemporary(file, target, ownerOnly))
    throw EQuenbyError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
  // An existing target's permissions are copied to the temporary file, so the rename leaves them
  // as they were. A private file keeps the owner-only mode it was created with.
  bool ok = ownerOnly || !target.exists() || file.setPermissions(QFile(fileName).permissions());
  ok = ok && file.write(data) == data.size() && file.flush();
  QString error = file.errorString();
  file.close();
  // The rename runs only if every earlier step worked. On any failure the temporary file is
  // removed, so none is left beside the target.
  if (ok && std::rename(QFile::encodeName(file.fileName()).constData(),
                        QFile::encodeName(fileName).constData()) != 0) {
    error = QString::fromLocal8Bit(std::strerror(errno));
    ok = false;
  }
  if (!ok) {
    file.remove();
    throw EQuenbyError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, error));
  }
}

} // namespace

TIniFile::TIniFile(QString fileName, TIniFileMode mode)
    : FFileName(std::move(fileName)), FMode(mode), FLineBreak(CrLf) {
  Load();
}

void TIniFile::SetPrivate(bool isPrivate) {
  FMode = isPrivate ? TIniFileMode::Private : TIniFileMode::Normal;
}

void TIniFile::Load() {
  QFile file(FFileName);
  if (!file.exists())
    return;
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(QStringLiteral("Cannot read \"%1\": %2").arg(FFileName, file.errorString()));
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EQuenbyError(QStringLiteral("Cannot read \"%1\": %2").arg(FFileName, file.errorString()));
  // The Utf8Bom prefix is dropped before decoding, and WriteFile does not write it back.
  if (data.startsWith(Utf8Bom))
    data.remove(0, Utf8Bom.size());
  const QString text = QString::fromUtf8(data);
  FLineBreak = DetectLineBreak(text);
  // Parsed lines are appended to FLines, which is still empty when the constructor calls Load.
  for (const QString &line : SplitLines(text))
    FLines.push_back(ParseLine(line));
}

TIniFile::TLine TIniFile::ParseLine(const QString &text) {
  TLine line;
  line.text = text;
  // Each line keeps its text, so comments, blank lines and lines that are neither sections nor
  // keys are written back unchanged. Only kind, name and value come from the trimmed form.
  const QString trimmed = TrimControls(text);
  if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
    return line;
  if (trimmed.startsWith(QLatin1Char('['))) {
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    // A '[' with no ']' after it leaves the line as Other, and the line is not tried as a key
    // either.
    if (close > 0) {
      line.kind = TLineKind::Section;
      line.name = TrimControls(trimmed.mid(1, close - 1));
    }
    return line;
  }
  const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
  // equals > 0 needs at least one character before '=', so "=x" and a line with no '=' stay Other.
  const QString key = equals > 0 ? TrimControls(trimmed.left(equals)) : QString();
  if (!key.isEmpty()) {
    line.kind = TLineKind::Key;
    line.name = key;
    line.value = TrimControls(trimmed.mid(equals + 1));
  }
  return line;
}

void TIniFile::ForceFolder() const {
  const QString folder = QFileInfo(FFileName).absolutePath();
  if (QFileInfo(folder).isDir())
    return;
  bool ok = true;
  // Each missing level is made separately with mode 0700, outermost first, because the walk upward
  // prepends. For /a/b/c with only /a present, /a/b is made before /a/b/c.
  if (FMode == TIniFileMode::Private) {
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path); path = QFileInfo(path).absolutePath())
      missing.prepend(path);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString &path : missing)
      ok = ok && QDir().mkdir(path, ownerOnly);
  } else {
    ok = QDir().mkpath(folder);
  }
  // This isDir check also catches a path that exists as a plain file, which the private branch
  // would otherwise pass as having nothing missing.
  if (!ok || !QFileInfo(folder).isDir())
    throw EQuenbyError(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
}

void TIniFile::Save() {
  // Inside Update the write is only marked pending; the call that brings the depth back to 0 saves
  // it.
  if (FUpdateDepth > 0) {
    FUpdatePending = true;
    return;
  }
  FUpdatePending = false;
  WriteFile();
}

void TIniFile::WriteFile() const {
  ForceFolder();
  QString text;
  for (const TLine &line : FLines)
    text += line.text + FLineBreak;
  ReplaceFile(FFileName, text.toUtf8(), FMode == TIniFileMode::Private);
}

void TIniFile::Update(const std::function<void()> &writes) {
  // FUpdateDepth counts nested Update calls. It is decremented on both the normal and the throwing
  // path, so a throw leaves it balanced and later writes save as usual.
  ++FUpdateDepth;
  try {
    writes();
  } catch (...) {
    if (--FUpdateDepth == 0 && FUpdatePending) {
      try {
        Save();
      } catch (...) {
        // The writes' own failure is the one to report.
      }
    }
    throw;
  }
  if (--FUpdateDepth == 0 && FUpdatePending)
    Save();
}

// A section name can appear more than once. Each header with that name opens a range that runs to
// the next header of any name. With headers [A] at 0, [B] at 2 and [a] at 3 in five lines, "a"
// gives {0,2} and {3,5}.
std::vector<TIniFile::TRange> TIniFile::SectionRanges(const QString &section) const {
  const QString name = TrimControls(section);
  std::vector<TRange> ranges;
  const int count = static_cast<int>(FLines.size());
  for (int i = 0; i < count; ++i) {
    if (FLines[i].kind != TLineKind::Section)
      continue;
    // Any header closes the open range, whether its name matches or not.
    if (!ranges.empty() && ranges.back().end < 0)
      ranges.back().end = i;
    if (SameName(FLines[i].name, name))
      ranges.push_back({i, -1});
  }
  if (!ranges.empty() && ranges.back().end < 0)
    ranges.back().end = count;
  return ranges;
}

int TIniFile::FindKey(const QString &section, const QString &key) const {
  const QString name = TrimControls(key);
  // The first matching key in file order wins across all ranges of the section, so a duplicate of
  // the key later in the file is never read.
  for (const TRange &range : SectionRanges(section))
    for (int i = range.header + 1; i < range.end; ++i)
      if (FLines[i].kind == TLineKind::Key && SameName(FLines[i].name, name))
        return i;
  return -1;
}

QString TIniFile::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue) const {
  const int index = FindKey(section, key);
  return index < 0 ? defaultValue : FLines[index].value;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const {
  const QString value = ReadString(section, key);
  // Only a value that starts with '1' reads true; any other non-empty value, such as "0", reads
  // false.
  return value.isEmpty() ? defaultValue : value.at(0) == QLatin1Char('1');
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const {
  // The default is passed down, so a missing or unreadable key also lands here. A value outside
  // int, such as 3000000000, gives the default rather than a cut-down number.
  const qint64 value = ReadInt64(section, key, defaultValue);
  const bool fits =
      value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
  return fits ? static_cast<int>(value) : defaultValue;
}

qint64 TIniFile::ReadInt64(const QString &section, const QString &key, qint64 defaultValue) const {
  const QString text = ReadString(section, key);
  bool ok = false;
  // Decimal is tried before hex, so "10" is 10 and "$10" is 16.
  const qint64 value = text.toLongLong(&ok, 10);
  if (ok)
    return value;
  qint64 hex = 0;
  return ParseHex(text, hex) ? hex : defaultValue;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
  // Section and key are checked and trimmed before any change, so a refused name leaves FLines and
  // the file untouched.
  const QString sectionName = CheckedSection(section);
  const QString keyName = CheckedKey(key);
  const QString cleaned = CleanValue(value);
  const int index = FindKey(sectionName, keyName);
  if (index < 0) {
    AddKey(sectionName, keyName, cleaned);
  } else {
    TLine &line = FLines[index];
    line.value = cleaned;
    // The line is rebuilt as name=value with the name as spelled in the file, so the old spacing
    // around '=' is lost. Later duplicates of the key stay as they are.
    line.text = line.name + QLatin1Char('=') + cleaned;
  }
  Save();
}

void TIniFile::AddKey(const QString &section, const QString &key, const QString &value) {
  // A new key line is written as key=value, with no blanks around the '='.
  const TLine keyLine{TLineKind::Key, key + QLatin1Char('=') + value, key, value};
  const std::vector<TRange> ranges = SectionRanges(section);
  // A missing section goes at the end of the file, after a blank line unless the file already ends
  // with one.
  if (ranges.empty()) {
    if (!FLines.empty() && !TrimControls(FLines.back().text).isEmpty())
      FLines.push_back(TLine{});
    FLines.push_back(
        {TLineKind::Section, QLatin1Char('[') + section + QLatin1Char(']'), section, {}});
    FLines.push_back(keyLine);
    return;
  }
  // After the section's last key, so that blank lines and comments that lead
  // into the next section stay where they are.
  int insertAt = ranges.front().header + 1;
  // In a section with no keys yet, the key goes right after the header. Only the first range of a
  // repeated section receives it.
  for (int i = insertAt; i < ranges.front().end; ++i)
    if (FLines[i].kind == TLineKind::Key)
      insertAt = i + 1;
  FLines.insert(FLines.begin() + insertAt, keyLine);
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteInt64(const QString &section, const QString &key, qint64 value) {
  WriteString(section, key, QString::number(value));
}

bool TIniFile::SectionExists(const QString &section) const {
  const QString name = TrimControls(section);
  // This is true even for a section with no keys, where ValueExists finds nothing.
  return std::any_of(FLines.begin(), FLines.end(), [&](const TLine &line) {
    return line.kind == TLineKind::Section && SameName(line.name, name);
  });
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
  return FindKey(section, key) >= 0;
}

// Names are told apart by their case-folded form in a set: a file of many
// sections or keys must not take time that grows with their square.
QStringList TIniFile::ReadSections() const {
  QStringList names;
  QSet<QString> seen;
  seen.reserve(static_cast<qsizetype>(FLines.size()));
  for (const TLine &line : FLines)
    if (line.kind == TLineKind::Section && FirstOf(seen, line.name))
      names.append(line.name);
  return names;
}

// Keys are collected from every range of a repeated section, and duplicates are dropped as in
// ReadSections, so the first spelling met is the one listed.
QStringList TIniFile::ReadSection(const QString &section) const {
  QStringList names;
  QSet<QString> seen;
  for (const TRange &range : SectionRanges(section))
    for (int i = range.header + 1; i < range.end; ++i)
      if (FLines[i].kind == TLineKind::Key && FirstOf(seen, FLines[i].name))
        names.append(FLines[i].name);
  return names;
}

// The value of a key is that of its first line, as ReadString reads it.
QStringList TIniFile::ReadSectionValues(const QString &section) const {
  QStringList values;
  QSet<QString> seen;
  for (const TRange &range : SectionRanges(section))
    for (int i = range.header + 1; i < range.end; ++i)
      if (FLines[i].kind == TLineKind::Key && FirstOf(seen, FLines[i].name))
        values.append(FLines[i].name + QLatin1Char('=') + FLines[i].value);
  return values;
}

void TIniFile::EraseSection(const QString &section) {
  const std::vector<TRange> ranges = SectionRanges(section);
  // Ranges are erased last to first, so erasing one does not move the indices of those before it.
  // Comments and blank lines up to the next header go with the section.
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
    FLines.erase(FLines.begin() + it->header, FLines.begin() + it->end);
  if (!ranges.empty())
    Save();
}

void TIniFile::DeleteKey(const QString &section, const QString &key) {
  const QString name = TrimControls(key);
  bool changed = false;
  const std::vector<TRange> ranges = SectionRanges(section);
  // Walking backwards removes every duplicate of the key without shifting lines still to be
  // visited.
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
    for (int i = it->end - 1; i > it->header; --i)
      if (FLines[i].kind == TLineKind::Key && SameName(FLines[i].name, name)) {
        FLines.erase(FLines.begin() + i);
        changed = true;
      }
  // The file is rewritten only when a line was actually removed.
  if (changed)
    Save();
}
