#pragma once
// The base of the two conversions that write a table's LOB values to files,
// the export and the merge: the rows are counted before they stream (the
// connection runs nothing else while they do), then read one at a time.

#include "conversion/loop/LobConverter.h"

#include <QString>

class TDBDictionary;

class TLobRowConverter : public TLobConverter {
public:
  using TLobConverter::TLobConverter;

protected:
  // Counts the statement's rows for the progress display (-1 when they cannot
  // be counted), then runs it; no row is read yet. A failing statement raises.
  void OpenRows(TDBDictionary &dictionary, const QString &sql);
  void Close() override;
  void CountTotal() override;

  qint64 RecordCount = -1;
  // The reader holds a row not yet converted.
  bool HasRow = false;
  int LobFieldRef = -1;
};
