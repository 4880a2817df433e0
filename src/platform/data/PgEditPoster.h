#pragma once
// Learns whether a grid's result can be edited, and posts its edits: each
// post one statement on the shared connection, matching the key and the
// values, as read, of the columns it changes, so that it reaches only the row
// the user saw and refuses one another session changed or deleted since.

#include "platform/data/PgResultShape.h"
#include "platform/data/PgRowStore.h"

#include <map>

class TPgEditPoster {
public:
  // shape and rows are the dataset's; shared posts the edits.
  TPgEditPoster(TPgConnection &shared, TPgResultShape &shape, const TPgRowStore &rows);

  // Fills the shape's table, key and columns from the fields' origins, or its
  // read-only reason. reading is the connection the rows are read on.
  void Learn(TPgConnection &reading, const QString &sql);
  void Clear();

  // The whole value of a long field of the row, read by the row's key; a post
  // of that field then compares the value the user saw, not only its start.
  QByteArray ValueByKey(TPgConnection &reading, qint64 row, int field);
  // Forgets whole values read: rows moved.
  void RowsMoved() { FWholeHashes.clear(); }

  // What the server holds after the post (defaults, triggers, a new key), as
  // the row's cells. Each raises the server's refusal, or that the row was
  // changed or deleted since it was read.
  std::vector<TPgHeldValue> Update(qint64 row, const std::vector<TPgHeldValue> &values,
                                   const std::vector<bool> &changed);
  std::vector<TPgHeldValue> Insert(qint64 row, const std::vector<TPgHeldValue> &values,
                                   const std::vector<bool> &changed);
  void Delete(qint64 row);

private:
  void LearnTable(TPgConnection &reading, const QString &sql, TPgOid table);
  void CheckOneReading(TPgConnection &reading, const QString &sql, const QStringList &family);
  void LearnEquality(TPgConnection &reading);
  TPgValue HeldParam(int field, const TPgPackedCell &cell) const;
  static TPgValue ParamOf(int field, const TPgResultShape &shape, const TPgHeldValue &value);
  QString KeyCondition(qint64 row, QList<TPgValue> &params) const;
  QString Matching(qint64 row, const std::vector<int> &fields, QList<TPgValue> &params) const;
  QString ReturningList() const;
  std::vector<TPgHeldValue> Returned(qint64 row, const TPgResult &result) const;
  [[noreturn]] static void RefuseChanged();

  TPgConnection &FShared;
  TPgResultShape &FShape;
  const TPgRowStore &FRows;
  // MD5 of whole values read by ValueByKey, by row and field.
  std::map<std::pair<qint64, int>, QByteArray> FWholeHashes;
};
