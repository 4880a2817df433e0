#pragma once
// A plain read of a table keyed by its primary key alone whose every key
// has a binary form (TPgResultShape::ExactKeys), in pages ordered by the key: each page one short
// statement after the last key read, so a table of any size costs its first page to open and no
// lock stays between pages outside a transaction.

#include "platform/data/PgReadPath.h"

class TPgKeyedRead : public TPgReadPath {
public:
  TPgKeyedRead(TPgConnection &connection, const TPgResultShape &shape);

  std::vector<QByteArray> Fetch(qint64 rows) override;
  bool CanRefresh() const override { return true; }

protected:
  qint64 CountRows() override;

private:
  QString After() const;

  QList<TPgValue> FLastKey; // the key of the last row read, in binary
};
