#pragma once
// Reads the DB2 server's version, which decides whether a statement can be
// wrapped to count its rows. Lives for one question.

#include <QString>

class TDBConnection;

class TDB2RecordCounter {
public:
  void SetConnection(TDBConnection *connection) { FConnection = connection; }
  // Reads "select VERSIONNUMBER from sysibm.sysversions"; any failure leaves
  // the version empty.
  void LoadVersion();
  bool IsVersion6();
  const QString &VersionNumber() const { return FVersionNumber; }

private:
  TDBConnection *FConnection = nullptr;
  QString FVersionNumber;
};
