#pragma once
// The field names of any statement, split into LOB and name fields. The
// statement is described by the server, never run: a DELETE changes nothing
// and a select over a large LOB table fetches no row.

#include "db/FieldTypesInfo.h"

class TDBConnection;

class TQueryFieldTypesInfo : public TFieldTypesInfo {
public:
  // The connection to describe statements on (borrowed).
  void SetConnection(TDBConnection *connection) { FConnection = connection; }
  // Fills the three lists from the statement's result fields; a statement
  // without a result set leaves them empty. Failures of the server (a missing
  // table, a statement it rejects) raise with its message.
  void LoadFromSql(const QString &sql);

private:
  TDBConnection *FConnection = nullptr;
};
