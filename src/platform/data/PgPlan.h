#pragma once
// The plan of a grid's statement, read once per open (EXPLAIN, which runs
// nothing but plans it), and every question the program asks of it: whether
// it changes or locks rows, may have effects when run again, and how often it
// reads a table. A statement the planner folds (an IMMUTABLE function) runs once
// more here than in psql, never more than that.

#include "platform/data/PgConnection.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class TPgPlan {
public:
  // readOnly: the plan is read in a read-only transaction that is then
  // rolled back (a Refresh), so a function the planner folds undoes what it
  // wrote; a plan whose making wrote anything is not known.
  TPgPlan(TPgConnection &connection, const QString &sql, bool readOnly = false);

  // The plan could be read; a statement the server refuses to plan has none.
  bool Known();
  // A data-modifying statement (INSERT ... RETURNING, a data-modifying WITH).
  bool ChangesData();
  // The statement locks the rows it reads (FOR UPDATE, FOR SHARE).
  bool LocksRows();
  // Running the statement again may change something (a write, a sequence,
  // a notification, a lock): a function it calls is volatile or the user's
  // own (whose label is the user's word, not a promise), or one of the user's
  // own may run unseen behind an operator, a cast, a domain's check, a
  // type's support or an index's comparison of a type it reads or makes
  // (resultTypes: the types of its fields). Functions of installed
  // extensions are taken at their label.
  bool MayHaveEffects(const QList<TPgOid> &resultTypes);
  // Why the statement's rows are not those of one reading of the table whose
  // family (the table first, then its partitions or child tables, each
  // "schema.name") is given; empty when they are. inherited: a child table
  // is read too.
  QString OneReading(const QStringList &family, bool &inherited);

private:
  struct TRead {
    QString Member; // "schema.name" of a table read
    QString Cte;    // the CTE whose plan reads it ("" for the statement's own plan)
  };

  void Read();
  qint64 Times(const QString &cte, int depth) const;

  TPgConnection &FConnection;
  QString FSql;
  bool FReadOnly = false;
  bool FRead = false;
  bool FKnown = false;
  QSet<QString> FNodeTypes;
  QSet<QString> FFunctions; // names of the functions its expressions call
  QSet<QString> FTypes;     // names of the types its casts give
  QSet<QString> FOperators; // the operators its expressions show
  std::optional<bool> FEffects;
  // Each CTE scanned, with the CTE whose plan holds the scan.
  QMultiHash<QString, QString> FCteScans;
  QList<TRead> FReads;
};
