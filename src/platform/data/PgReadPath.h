#pragma once
// One way of reading the rows of a grid's statement, chosen once at open
// (TPgFetcher chooses): keyed pages, ranges of row addresses, a cursor, or a
// forward read. Each reads on the shared connection and holds only its own
// state; the rows it gives are packed cells of the shape's fields.

#include "platform/data/PgResultShape.h"

#include <QByteArray>
#include <optional>
#include <vector>

class TPgReadPath {
public:
  virtual ~TPgReadPath() = default;
  TPgReadPath(const TPgReadPath &) = delete;
  TPgReadPath &operator=(const TPgReadPath &) = delete;

  // Up to about rows more rows, packed; AllFetched() once none are left.
  virtual std::vector<QByteArray> Fetch(qint64 rows) = 0;
  bool AllFetched() const { return FAllFetched; }
  // The number of rows, asked once. A count that fails raises why, then and
  // every later time: the rows' number stays unknown. A Stop raises and
  // leaves it to be asked again.
  qint64 Count();
  // The whole value of a field of a row read; held is what the row holds.
  virtual QByteArray Value(qint64 row, int field, const TPgHeldValue &held);
  // No more rows can come: the session they were read in is gone, what
  // held them ended, or what they are read from can no longer be read. The
  // rows read stay.
  virtual bool Ended() const;
  // Raises why no more rows can come, when none can.
  void CheckReadable() const;
  // What a page or count that failed after the first page raises. When the
  // server says what the rows are read from is gone or no longer the
  // user's to read, no later page can succeed: the read ends there, with
  // why. Anything else (a timeout, a lock wait, a Stop, a lost connection)
  // may pass, and leaves the rows to be asked for again.
  EQuenbyError EndIfUnreadable(const EQuenbyError &error);
  // The whole value of a row, read in a unit that first makes sure the name
  // the rows are read by still names their table; read gives the value.
  QByteArray ValueOfSameTable(const QString &name, const std::function<QByteArray()> &read);
  // Reading again runs nothing that changes data: the one answer the
  // fetcher, the dataset, the poster's advice and the window go by.
  virtual bool CanRefresh() const = 0;
  // Closes what the read left on the server; never throws.
  virtual void Close() noexcept {}

protected:
  TPgReadPath(TPgConnection &connection, const TPgResultShape &shape);

  virtual qint64 CountRows() = 0;
  // A count that failed: what it means for the rows still to come.
  virtual void CountFailed(const EQuenbyError &) {}
  // Why no more rows come, once neither the session nor FNoMoreRows says.
  virtual QString EndedReason() const;
  // A grid scrolled far keeps asking: pages grow with what was read, so a
  // scroll to the end costs a few hundred statements, not one per 200 rows.
  qint64 PageRows(qint64 rows) const;
  // The first page is the user's statement, read under the settings just
  // learned; a later one is the program's own, read as a unit under the
  // read's settings, whatever the user set meanwhile.
  // Those pages, counts and value reads are read by the table's name: each
  // first makes sure, in its unit, that the name still names the table the
  // rows came from, or the read ends there, with why.
  void ReadPage(const std::function<void()> &work, const QString &name = QString());
  // The rows of a result read by the shape's prefixed select list.
  std::vector<QByteArray> Pack(const TPgResult &result);
  // The count of a plain read's table: reading it again runs nothing but reads.
  qint64 CountTable(const QString &table);
  bool SessionGone() const;

  TPgConnection &FConnection;
  const TPgResultShape &FShape;
  const quint64 FSession;    // the session the rows are read in
  QString FNoMoreRows;       // why no more rows can come, once known
  bool FEndedByStop = false; // a Stop of the count ended them
  bool FAllFetched = false;
  qint64 FReadCount = 0; // rows read so far

private:
  void KeepToTable(const QString &name);
  EQuenbyError EndWith(const QString &why);

  std::optional<qint64> FCount;
  std::optional<EQuenbyError> FCountError;
};

// Inside a unit: whether name still names the table the shape learned. The
// check reads the name as a statement does, so the table it finds stays
// locked until the unit ends: what the unit reads or writes by the name
// after it reaches that table. A name that names nothing raises the
// server's word for it.
bool PgSameTable(TPgConnection &connection, const TPgResultShape &shape, const QString &name);

// Refuses what would reach another table than the one the rows were read
// from; what says what was not done, refreshable as for PgRefuseGoneRow.
[[noreturn]] void PgRefuseReplaced(const QString &name, const QString &what, bool refreshable);
inline QString PgNotReadElsewhere() {
  return QStringLiteral("the value shown was not read from another table.");
}

// Refuses a Refresh whose run could change something; why is the server's word.
[[noreturn]] void PgRefuseRefresh(const QString &why = QString());

// Refuses the whole value of a row no longer as it was read, in the one
// wording every reader of whole values gives; refreshable: Refresh can read
// the rows anew (else running the statement again does).
[[noreturn]] void PgRefuseGoneRow(bool refreshable);

// The one value a statement reads of one row, in binary; refused as gone
// (PgRefuseGoneRow) when no row, or more than one, answers. settings: those
// the row was read under, where the statement compares what they print
// (none where the caller's unit has set them already).
QByteArray PgWholeValue(TPgConnection &connection, const TPgSettings &settings, const QString &sql,
                        const QList<TPgValue> &params, bool refreshable);
