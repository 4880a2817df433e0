#pragma once
// The export: writes the LOB value of every row of an export task's
// statement into a file of its own, named from a field or the row number,
// with an extension from a field or a fixed one, optionally in sub-folders of
// blocks of rows or of a field's values (naming rules: LobFileNames.h).
//
// The rows stream forward only; a value goes to its file straight from the
// row it came in, on the writer's thread while the next rows arrive.

#include "conversion/export/LobRowConverter.h"

#include <QString>
#include <memory>

class TDBDictionary;
class TLobExportSession;

class TLobExporter : public TLobRowConverter {
public:
  // connection as for TLobConverter: none means the application's.
  explicit TLobExporter(TDBConnection *connection = nullptr);
  ~TLobExporter() override;

  // The task of the run; borrowed, set before Run.
  TLobExportSession *ExportSession = nullptr;

protected:
  // Counts the rows, runs the statement and binds the fields by name. A
  // missing field, a LOB field of another type or a failing statement ends
  // the run here.
  void Open() override;
  void Close() override;
  bool HasNext() override;
  // Takes the current row's name, extension and sub-folder values.
  void Next() override;
  // Queues the current row's file; a failure counts that row only, with the
  // context "Serial: " and the row number.
  void ConvertOneRecord() override;

private:
  void BindFields();
  void QueueLobFile();
  QString TargetFolder();

  std::unique_ptr<TDBDictionary> Dictionary;
  // The row Next took is still the reader's current one; the reader moves on
  // when the loop asks for the next.
  bool MovePending = false;

  int NameFieldRef = -1;
  int ExtFieldRef = -1;
  int SubFieldRef = -1;
  QString NameValue;
  QString ExtValue;
  QString SubValue;
  // The sub-folder the previous row's file went to, made already.
  QString MadeFolder;
};
