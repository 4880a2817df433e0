#pragma once
// Loads every file of a folder into a table, one statement per file: the
// file's content goes into the LOB column and a key taken from its name into
// the name column, inserting a row per file or updating the row whose key
// matches. The file's extension and folder can go into two further columns.
// Each file is its own transaction, so a file that fails leaves the others
// stored; it is counted, and the run goes on with the next one.

#include "conversion/LobConverter.h"
#include "conversion/LobImportRules.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/PgValue.h"

#include <QList>
#include <QString>
#include <memory>

class TDateFormatParser;
class TDBDictionary;
class TFolderScanner;
class TLobImportSession;

class TLobImporter : public TLobConverter {
public:
  explicit TLobImporter(TDBConnection *connection = nullptr);
  ~TLobImporter() override;

  // The task of the run; borrowed, set before Run.
  TLobImportSession *ImportSession = nullptr;

  // Known after the run opened: the field types of the LOB and name columns.
  TFieldType LobDataType = ftUnknown;
  TFieldType NameDataType = ftUnknown;
  // The date layout of the run's date keys, taken from the first key that
  // has one; empty until then.
  const QString &DateFormat() const { return FDateFormat; }

protected:
  // Checks the task, reads the column types and prepares the scanner.
  void Open() override;
  // Builds the statement and lists the files before the count.
  void BeginConvert() override;
  void Close() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  void CountTotal() override;

private:
  void CheckSettings() const;
  void CheckNoTransaction() const;
  void ReadColumnTypes();
  TImportColumns TakingPart() const;
  void ScanFolder();
  void ImportOneFile(const QString &path);
  TPgValue NameValue(const QString &fileName);
  TPgValue DateValue(const QString &key);
  TPgValue LobValue(const QString &path, const QString &extension);

  std::unique_ptr<TFolderScanner> Scanner;
  std::unique_ptr<TDBDictionary> Dictionary;
  std::unique_ptr<TDateFormatParser> DateParser;
  TImportStatement Statement;
  QString FDateFormat;
};
