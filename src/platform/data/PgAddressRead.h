#pragma once
// A plain read of a table without a usable key, in ranges of its row
// addresses (ctid, servers from version 14): every row of a range of blocks,
// in address order. Each row keeps its address and version (xmin and cmin,
// and a digest of the row for one the user's open transaction wrote),
// and each page the table's file (its relfilenode) as read, so that a whole
// value is read from that very row or refused: a rewrite (VACUUM FULL,
// CLUSTER, TRUNCATE) moves rows to a new file, rows written by one statement
// share their xmin, and a table emptied in place within the user's
// transaction is written again by later commands of it.

#include "platform/data/PgReadPath.h"

class TPgAddressRead : public TPgReadPath {
public:
  TPgAddressRead(TPgConnection &connection, const TPgResultShape &shape);

  std::vector<QByteArray> Fetch(qint64 rows) override;
  QByteArray Value(qint64 row, int field, const TPgHeldValue &held) override;
  bool CanRefresh() const override { return true; }
  void Close() noexcept override;

protected:
  qint64 CountRows() override;

private:
  qint64 TableBlocks();
  void Keep(const TPgResult &result);
  QByteArray FileOf(qint64 row) const;

  std::vector<QByteArray> FRowAddresses; // the address (ctid) of each row read
  std::vector<QByteArray> FRowVersions;  // and its version, "xmin/cmin/digest"
  // The table's file as each run of rows was read: (first row, relfilenode).
  std::vector<std::pair<qint64, QByteArray>> FFiles;
  qint64 FNextBlock = 0; // the first block of the next range
  qint64 FBlocks = -1;   // the table's blocks when last looked up
  qint64 FBlocksPerPage = 8;
};
