#pragma once
// A whole (small) result held in memory: catalog queries and the like, read by
// row and by column name or index, NULL-aware. Large results that may hold LOBs
// are read with TPgReader instead.

#include "platform/data/FieldTypes.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct pg_result;

class TPgResult {
public:
  TPgResult() = default;
  explicit TPgResult(pg_result *result); // takes ownership

  pg_result *Handle() const { return FResult.get(); }
  int RowCount() const;
  int FieldCount() const;
  QString FieldName(int column) const;
  TPgOid FieldOid(int column) const;
  // -1 when the result has no such column; names match exactly first, then
  // without regard to case.
  int FieldIndex(const QString &name) const;
  // As FieldIndex, but a missing column is an error.
  int Column(const QString &name) const;

  bool IsNull(int row, int column) const;
  // The value's text form as the server sent it (empty for NULL).
  QByteArray Bytes(int row, int column) const;
  QString String(int row, int column) const;
  QString String(int row, const QString &name) const { return String(row, Column(name)); }
  qint64 Int64(int row, int column) const;
  // The server's "t" / "f"; NULL reads false.
  bool Boolean(int row, int column) const;

  // Rows changed by an INSERT, UPDATE, DELETE, MERGE, SELECT or COPY; 0 otherwise.
  qint64 AffectedRows() const;
  // The server's tag of what ran: "INSERT 0 1", "COMMIT", or "ROLLBACK" for the
  // commit of an aborted transaction.
  QString CommandTag() const;

private:
  struct TClear {
    void operator()(pg_result *result) const;
  };
  void CheckColumn(int column) const;
  void CheckCell(int row, int column) const;

  std::unique_ptr<pg_result, TClear> FResult;
};
