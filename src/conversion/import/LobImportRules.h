#pragma once
// What an import makes of one file before it reaches the database: the key
// its name gives, the folder text stored beside it, the bytes a text column
// receives, and the statement with its parameter order. Kept apart from the
// importer's loop so that each rule can be read and checked on its own.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

// The key a file name gives: the whole name when it holds no "."; otherwise
// the part before the first ".", unless the name column is not numeric and the
// extension is to be kept, which gives the whole name again.
QString ImportKeyOfName(const QString &fileName, bool numericNameColumn, bool includeNameExt);

// The key for a numeric name column: every "_" removed (1_000 gives 1000).
// Raises "\"<key>\" can not insert to field \"<field>\"" when the rest is no
// whole number that fits in 64 bits.
QString NumericImportKey(const QString &key, const QString &nameField);

// The folder to scan, as the run uses it: cleaned, and without a trailing
// separator (the root stays "/"), so that "in/" and "in" give the same files
// and the same stored folder texts.
QString CleanLoadFolder(const QString &folder);

// The folder text stored for a file: its folder without a trailing separator,
// or with lastComponentOnly the last component of that folder alone.
QString ImportFolderValue(const QString &filePath, bool lastComponentOnly);

// The UTF-8 text a text column receives from a file's bytes, with nothing
// rewritten: a UTF-8 byte-order mark is dropped, a UTF-16 file (by its mark,
// or by the zero bytes of its first characters) is decoded, and a byte that is
// no valid UTF-8 is read alone as Windows code page 1252 so that none is lost,
// every valid UTF-8 character staying what it is (a file with no multi-byte
// UTF-8 at all is so Windows-1252 throughout).
// Line breaks stay as they are; an empty file gives an empty text.
QByteArray TextLobBytes(const QByteArray &fileBytes);

// What TextLobBytes read a file as.
enum class TTextFileCoding { Utf8, Utf8WithStrayBytes, Utf16LE, Utf16BE, Windows1252 };

// TextLobBytes, and what the file was read as, for a reader that must say
// when a file was not UTF-8.
struct TTextLob {
  QByteArray Utf8;
  TTextFileCoding Coding = TTextFileCoding::Utf8;
};
TTextLob ReadTextLob(const QByteArray &fileBytes);

// What a text column receives from a file with that extension: an RTF file
// byte for byte, as its own control words say how to read it; any other file
// as TextLobBytes reads it.
QByteArray TextLobFileBytes(const QByteArray &fileBytes, const QString &extension);
TTextLob TextLobOfFile(const QByteArray &fileBytes, const QString &extension);

// What a run's log says of a file read as TTextFileCoding::Utf8WithStrayBytes.
QString StrayBytesNote(const QString &path);

// The largest value an import stores from one file. The server takes no
// value of 1 GiB or more (counted with its 4-byte header), and no message of
// that size either, which holds the row's other values too: a file beyond
// that would end the connection, and every file of the run with it. A
// mebibyte less leaves room for the other values and the headers.
inline constexpr qint64 MaxImportValueBytes = 1024LL * 1024 * 1024 - 1024 * 1024;

// The whole content of the file that localPath names; shownPath names it in
// messages. A file of more than maxBytes bytes is refused before any of it is
// read, with its size and the limit. Raises EQuenbyError.
QByteArray ReadFileBytes(const QByteArray &localPath, const QString &shownPath,
                         qint64 maxBytes = MaxImportValueBytes);

// Raises EQuenbyError with the size and the limit when the text a file gives
// (which may be longer than its bytes, once decoded from UTF-16 or code page
// 1252) is too large for one value.
void CheckImportTextSize(qint64 textBytes, qint64 maxBytes = MaxImportValueBytes);

// The values one file gives, and where each goes in the statement.
enum class TImportSlot { Name, Lob, Extension, Folder };

// The statement of a run and the order of its positional parameters; an
// insert of several rows takes them again for each row, row after row.
struct TImportStatement {
  QString Sql;
  QList<TImportSlot> Params;
};

// The columns an import writes; Extension and Folder are empty when they do
// not take part.
struct TImportColumns {
  QString Name;
  QString Lob;
  QString Extension;
  QString Folder;
};

// The insert (update false) of rows files, or the update of one, with
// positional parameters ($1, $2...) so that no column name has to stand as a
// parameter name. quote quotes an identifier; table is the qualified table name.
TImportStatement BuildImportStatement(const TImportColumns &columns, const QString &table,
                                      bool update,
                                      const std::function<QString(const QString &)> &quote,
                                      int rows = 1);
