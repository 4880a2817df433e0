#pragma once
// A statement no cursor holds (INSERT ... RETURNING, SHOW, EXECUTE, a
// data-modifying WITH, a locking read outside a transaction), or one without
// rows: it runs once and is read forward to its end, as psql reads it. Its
// rows are tied to nothing that could find them again.

#include "platform/data/PgReadPath.h"

class TPgForwardRead : public TPgReadPath {
public:
  // Runs sql now; with withRows its rows are kept to be fetched.
  TPgForwardRead(TPgConnection &connection, const TPgResultShape &shape, const QString &sql,
                 bool withRows);

  std::vector<QByteArray> Fetch(qint64 rows) override;
  bool Ended() const override { return false; }
  bool CanRefresh() const override { return false; }
  void Close() noexcept override { FWhole.clear(); }

protected:
  qint64 CountRows() override;

private:
  std::vector<QByteArray> FWhole; // the rows read, not yet handed on
};
