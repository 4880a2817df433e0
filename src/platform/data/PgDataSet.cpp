#include "platform/data/PgDataSet.h"

#include "platform/data/PgRow.h"
#include "platform/data/PgScript.h"

#include <algorithm>

TPgDataSet::TPgDataSet(TPgConnection &connection, QObject *parent)
    : QObject(parent), FConnection(connection), FFetcher(connection, FShape),
      FPoster(connection, FShape, FRows), FReads(connection, FPoster, FRows, *this) {
  FPoster.SetCanRefresh([this] { return CanRefresh(); });
  FFetcher.SetValueByKey([this](qint64 row, int field) { return FPoster.ValueByKey(row, field); });
  FPoster.SetHeldByTransaction([this](qint64 row) { return FReads.Holds(row); });
  connect(&FReads, &TPgRollbackReads::HeldChanged, this, &TPgDataSet::UncommittedChanged);
}

TPgDataSet::~TPgDataSet() {
  blockSignals(true);
  Close();
}

const TPgColumn &TPgDataSet::Field(int field) const {
  if (field < 0 || field >= FieldCount())
    throw EQuenbyError(QStringLiteral("The result has no field number %1.").arg(field));
  return FShape.Fields[size_t(field)];
}

int TPgDataSet::FieldIndex(const QString &name) const {
  return pgrow::FieldIndex(FieldCount(), name, [this](int i) -> const QString & {
    return FShape.Fields[size_t(i)].Name;
  });
}

bool TPgDataSet::FieldReadOnly(int field) const {
  Field(field);
  return !CanModify() || FShape.ColumnNames[size_t(field)].isEmpty();
}

QString TPgDataSet::TableName() const {
  return FShape.Table.value_or(QString());
}

// --- opening and closing ---------------------------------------------------

void TPgDataSet::Open(const QString &sql) {
  OpenStatement(sql, false);
}

void TPgDataSet::OpenStatement(const QString &sql, bool onlyReads) {
  Close();
  const QStringList statements = TPgScript::Split(sql);
  if (statements.isEmpty())
    throw EQuenbyError(QStringLiteral("There is no statement to run."));
  if (statements.size() > 1)
    throw EQuenbyError(QStringLiteral("The text holds %1 statements; a query runs one statement "
                                      "only (run the text as a script).")
                           .arg(statements.size()));
  emit AboutToReset();
  // The first rows belong to the reset, not to an insertion of their own.
  FResetting = true;
  try {
    FSql = statements.first();
    FSession = FConnection.SessionNumber();
    FReads.Clear();
    FFetcher.Begin(FSql, onlyReads);
    FFetcher.Choose(onlyReads);
    FRows.Reset(FShape.StoredFieldCount());
    FState = dsBrowse;
    FetchMore();
  } catch (...) {
    FResetting = false;
    Clear();
    emit Reset();
    throw;
  }
  FResetting = false;
  FCurrent = FRows.IsEmpty() ? -1 : 0;
  FBof = true;
  FEof = FRows.IsEmpty();
  emit Reset();
  emit StateChanged();
  emit CurrentChanged(FCurrent);
}

void TPgDataSet::Clear() {
  FFetcher.End();
  FPoster.Clear();
  FShape.Clear();
  FRows.Reset(0);
  FState = dsInactive;
  FCountAdjust = 0;
  FEndTold = false;
  FReads.Clear();
  FCurrent = -1;
  FBof = FEof = true;
  FEdit = {};
}

void TPgDataSet::Close() {
  if (FState == dsInactive && FShape.Fields.empty())
    return;
  emit AboutToReset();
  Clear();
  emit Reset();
  emit StateChanged();
  emit CurrentChanged(-1);
}

bool TPgDataSet::CanRefresh() const {
  return FFetcher.CanRefresh();
}

void TPgDataSet::Refresh() {
  CheckActive();
  if (!FFetcher.CanRefresh())
    PgRefuseRefresh();
  CheckBrowseMode();
  const QString sql = FSql;
  const qint64 row = FCurrent;
  // A run refused or failed keeps the rows shown and the read they came
  // from (rows share their bytes: the copy costs no memory).
  TPgResultShape shape = FShape;
  TPgRowStore rows = FRows;
  const qint64 adjust = FCountAdjust;
  const bool endTold = FEndTold;
  TPgRollbackReads::TSaved reads = FReads.Save();
  FFetcher.Park();
  try {
    OpenStatement(sql, true);
  } catch (const EQuenbyError &) {
    emit AboutToReset();
    FShape = std::move(shape);
    FRows = std::move(rows);
    FCountAdjust = adjust;
    FEndTold = endTold;
    FReads.Restore(std::move(reads));
    FFetcher.Unpark();
    FState = dsBrowse;
    FCurrent = row;
    FBof = FEof = false;
    emit Reset();
    emit StateChanged();
    emit CurrentChanged(FCurrent);
    throw;
  }
  FFetcher.DropParked();
  if (row > 0)
    MoveTo(row);
}

// --- fetching --------------------------------------------------------------

void TPgDataSet::AppendRows(std::vector<QByteArray> &&rows) {
  if (rows.empty())
    return;
  const qint64 first = FetchedCount();
  if (!FResetting)
    emit AboutToInsertRows(first, first + qint64(rows.size()) - 1);
  FRows.Append(std::move(rows));
  if (!FResetting)
    emit RowsInserted();
}

bool TPgDataSet::MoreRowsCanCome() const {
  return Active() && !AllFetched() && !FFetcher.Lost() && !FFetcher.Busy();
}

// Once the session is gone the lost connection has been told; rows that
// ended with a transaction of a session still there are told by a fetch.
bool TPgDataSet::CanFetchMore() const {
  if (MoreRowsCanCome())
    return true;
  return Active() && !AllFetched() && !FFetcher.Busy() && !FEndTold &&
         FConnection.SessionNumber() == FSession && FConnection.Connected();
}

// The end is announced once, when a fetch after the open learns it: a
// keyless read learns it on a fetch that brings no rows. Asked for rows
// after it was told, a fetch says why again.
qint64 TPgDataSet::FetchMore(qint64 rows) {
  CheckActive();
  if (AllFetched() || rows <= 0)
    return 0;
  std::vector<QByteArray> fetched;
  try {
    fetched = FFetcher.Fetch(rows);
  } catch (const EQuenbyError &) {
    const bool told = FEndTold;
    FEndTold = told || FFetcher.Lost();
    if (FEndTold && !told && !FResetting)
      emit EndReached();
    throw;
  }
  const qint64 count = qint64(fetched.size());
  // A pending insert stays the last row when it was appended.
  const bool insertAtEnd = FState == dsInsert && FCurrent == FetchedCount() - 1;
  if (insertAtEnd && count > 0) {
    emit AboutToRemoveRows(FCurrent, FCurrent);
    QByteArray pending = FRows.TakeLast();
    emit RowsRemoved();
    AppendRows(std::move(fetched));
    emit AboutToInsertRows(FetchedCount(), FetchedCount());
    FRows.PushBack(std::move(pending));
    FCurrent = FetchedCount() - 1;
    emit RowsInserted();
    emit CurrentChanged(FCurrent);
  } else {
    AppendRows(std::move(fetched));
  }
  if (FEof && !FRows.IsEmpty() && FCurrent < FetchedCount() - 1)
    FEof = false;
  if (AllFetched() && !FResetting)
    emit EndReached();
  return count;
}

void TPgDataSet::FetchAll() {
  while (!NoMoreRows())
    FetchMore(std::max<qint64>(DefaultFetchRows, FetchedCount()));
}

qint64 TPgDataSet::RecordCount() {
  CheckActive();
  if (NoMoreRows())
    return FetchedCount() - (FState == dsInsert ? 1 : 0);
  qint64 count = -1;
  try {
    count = FFetcher.Count();
  } catch (const EQuenbyError &) {
    // The failure that ended the rows is said by whoever asked.
    FEndTold = FFetcher.Lost();
    throw;
  }
  return count < 0 ? -1 : count + FCountAdjust;
}

// --- navigation ------------------------------------------------------------

void TPgDataSet::SetCurrent(qint64 row) {
  if (row == FCurrent)
    return;
  FCurrent = row;
  emit CurrentChanged(row);
}

void TPgDataSet::MoveTo(qint64 row) {
  CheckActive();
  CheckIdle();
  if (row == FCurrent && FState != dsBrowse)
    return;
  // An insert left without a value is dropped, and the rows after it move up.
  if (FState == dsInsert && !Modified() && row > FCurrent)
    --row;
  CheckBrowseMode();
  while (row >= FetchedCount() && !NoMoreRows())
    FetchMore();
  FBof = row < 0;
  FEof = row >= FetchedCount();
  if (FRows.IsEmpty())
    return;
  SetCurrent(std::clamp<qint64>(row, 0, FetchedCount() - 1));
}

void TPgDataSet::First() {
  MoveTo(0);
  FBof = true;
}

void TPgDataSet::Prior() {
  MoveTo(FCurrent - 1);
}

void TPgDataSet::Next() {
  MoveTo(FCurrent + 1);
}

void TPgDataSet::Last() {
  CheckActive();
  CheckIdle();
  CheckBrowseMode();
  try {
    FetchAll();
  } catch (const EQuenbyError &) {
    if (FEndTold)
      MoveToLast();
    throw;
  }
  MoveToLast();
}

void TPgDataSet::MoveToLast() {
  MoveTo(FetchedCount() - 1);
  FEof = true;
}

// --- values ----------------------------------------------------------------

void TPgDataSet::CheckActive() const {
  if (FState == dsInactive)
    throw EQuenbyError(QStringLiteral("The dataset is not open."));
}

void TPgDataSet::CheckCell(qint64 row, int field) const {
  CheckActive();
  Field(field);
  if (row < 0 || row >= FetchedCount())
    throw EQuenbyError(QStringLiteral("The dataset has no row number %1.").arg(row + 1));
}

const TPgHeldValue *TPgDataSet::EditedCell(qint64 row, int field) const {
  if (row != FCurrent || FState == dsBrowse || !FEdit.Changed[size_t(field)])
    return nullptr;
  return &FEdit.Values[size_t(field)];
}

bool TPgDataSet::IsNull(qint64 row, int field) const {
  CheckCell(row, field);
  if (const TPgHeldValue *edited = EditedCell(row, field))
    return edited->Null;
  return FRows.Cell(row, field).Null;
}

bool TPgDataSet::IsComplete(qint64 row, int field) const {
  CheckCell(row, field);
  return EditedCell(row, field) || FRows.Cell(row, field).Length < 0;
}

qint64 TPgDataSet::ValueLength(qint64 row, int field) const {
  CheckCell(row, field);
  if (const TPgHeldValue *edited = EditedCell(row, field))
    return edited->Null ? 0 : edited->Data.size();
  const TPgPackedCell cell = FRows.Cell(row, field);
  return cell.Null ? 0 : cell.Length >= 0 ? cell.Length : cell.Data.size();
}

QByteArray TPgDataSet::HeldValue(qint64 row, int field) const {
  CheckCell(row, field);
  if (const TPgHeldValue *edited = EditedCell(row, field))
    return edited->Data;
  return FRows.Cell(row, field).Data.toByteArray();
}

QByteArray TPgDataSet::Value(qint64 row, int field) {
  if (IsComplete(row, field))
    return HeldValue(row, field);
  return FFetcher.Value(row, field, FRows.Held(row, field));
}

// --- editing ---------------------------------------------------------------

void TPgDataSet::CheckEditable() const {
  CheckActive();
  if (!CanModify())
    throw EQuenbyError(ReadOnlyReason());
}

void TPgDataSet::CheckCurrent() const {
  if (FCurrent < 0 || FCurrent >= FetchedCount())
    throw EQuenbyError(QStringLiteral("There is no current row."));
}

// Nested events run while a statement waits: nothing may change the rows or
// the edit under a post whose answer is still to come.
void TPgDataSet::CheckIdle() const {
  if (FPosting || FPoster.Busy())
    throw EQuenbyError(TPgConnection::BusyMessage());
}

void TPgDataSet::SetState(TState state) {
  if (state == FState)
    return;
  FState = state;
  emit StateChanged();
}

// A new row has no base: nothing of it was read.
void TPgDataSet::BeginEdit(bool inserting) {
  FEdit.Values.assign(size_t(FieldCount()), TPgHeldValue());
  FEdit.Changed.assign(size_t(FieldCount()), false);
  FEdit.Base = inserting ? std::vector<TPgHeldValue>() : HeldRow(FCurrent);
}

bool TPgDataSet::Modified() const {
  return FState != dsBrowse && FState != dsInactive &&
         std::find(FEdit.Changed.cbegin(), FEdit.Changed.cend(), true) != FEdit.Changed.cend();
}

void TPgDataSet::CheckBrowseMode() {
  if (FState != dsEdit && FState != dsInsert)
    return;
  if (Modified())
    Post();
  else
    Cancel();
}

void TPgDataSet::Edit() {
  CheckEditable();
  CheckIdle();
  if (FState != dsBrowse)
    return;
  FReads.ReadAgain();
  CheckCurrent();
  BeginEdit(false);
  SetState(dsEdit);
}

void TPgDataSet::InsertAt(qint64 row) {
  FPoster.RowsMoved();
  FReads.Moved(row, 1);
  emit AboutToInsertRows(row, row);
  FRows.Insert(row, std::vector<TPgHeldValue>(size_t(FShape.StoredFieldCount())));
  emit RowsInserted();
  BeginEdit(true);
  FState = dsInsert;
  FCurrent = -2; // so that the new row is always announced as current
  SetCurrent(row);
  emit StateChanged();
}

void TPgDataSet::Insert() {
  CheckEditable();
  CheckIdle();
  CheckBrowseMode();
  InsertAt(std::max<qint64>(FCurrent, 0));
}

void TPgDataSet::Append() {
  CheckEditable();
  CheckIdle();
  CheckBrowseMode();
  FetchAll();
  InsertAt(FetchedCount());
}

void TPgDataSet::Cancel() {
  if (FState == dsEdit || FState == dsInsert)
    CheckIdle();
  if (FState == dsInsert) {
    const qint64 row = FCurrent;
    FState = dsBrowse;
    emit AboutToRemoveRows(row, row);
    FRows.Erase(row);
    FPoster.RowsMoved();
    FReads.Moved(row, -1);
    emit RowsRemoved();
    FCurrent = -2;
    SetCurrent(FRows.IsEmpty() ? -1 : std::min(row, FetchedCount() - 1));
    emit StateChanged();
  } else if (FState == dsEdit) {
    FState = dsBrowse;
    emit RowChanged(FCurrent);
    emit StateChanged();
    if (FReads.Undone(FCurrent))
      TakeAway(FCurrent);
  }
  FEdit = {};
}

void TPgDataSet::SetValue(int field, const QByteArray &value) {
  CheckCell(FCurrent, field);
  CheckIdle();
  if (FieldReadOnly(field))
    throw EQuenbyError(QStringLiteral("The field \"%1\" cannot be modified: %2")
                           .arg(FieldName(field),
                                CanModify()
                                    ? QStringLiteral("it is not a column of %1.").arg(TableName())
                                    : ReadOnlyReason()));
  Edit();
  TPgHeldValue &cell = FEdit.Values[size_t(field)];
  cell.Data = value;
  cell.Null = false;
  FEdit.Changed[size_t(field)] = true;
  emit RowChanged(FCurrent);
}

void TPgDataSet::SetNull(int field) {
  SetValue(field, {});
  FEdit.Values[size_t(field)].Null = true;
  emit RowChanged(FCurrent);
}

void TPgDataSet::Post() {
  CheckActive();
  if (FState == dsBrowse)
    return;
  CheckIdle();
  if (FState == dsEdit && !Modified()) {
    Cancel();
    return;
  }
  // A new row has no base, but the rows an undo left are read again before
  // it is written too, as before any write.
  CheckBase(FEdit.Base, QStringLiteral("post again to write what you typed"));
  // A refusal leaves the state and the pending values as they are.
  const bool inserting = FState == dsInsert;
  const qint64 row = FCurrent;
  const bool last = row == FetchedCount() - 1;
  const bool tentative = InUserTransaction();
  const std::vector<TPgHeldValue> before =
      tentative && !inserting && !FReads.Holds(row) ? HeldRow(row) : std::vector<TPgHeldValue>();
  std::vector<TPgHeldValue> cells;
  FPosting = true;
  try {
    cells = inserting ? FPoster.Insert(row, FEdit.Values, FEdit.Changed)
                      : FPoster.Update(row, FEdit.Values, FEdit.Changed);
  } catch (...) {
    FPosting = false;
    throw;
  }
  FPosting = false;
  if (!Active())
    return; // closed meanwhile: the change is made, its row is gone
  // The answer goes to the row it was sent for; a new row kept last stays last
  // when rows arrived meanwhile.
  const qint64 target = inserting && last ? FetchedCount() - 1 : row;
  FRows.Replace(target, cells);
  // A new row is found again, after an undo of later posts to it, as its
  // insert made it.
  if (tentative)
    FReads.Posted(target, inserting ? cells : before, inserting);
  if (inserting)
    ++FCountAdjust;
  FState = dsBrowse;
  FEdit = {};
  emit RowChanged(target);
  emit StateChanged();
}

void TPgDataSet::Delete() {
  CheckEditable();
  // A row no other statement made leaves the grid, and only it.
  if (FState == dsInsert || (FState == dsEdit && FReads.Undone(FCurrent))) {
    Cancel();
    return;
  }
  CheckIdle();
  // The row in edit was based on what it showed when the edit began.
  std::vector<TPgHeldValue> base = FState == dsEdit ? FEdit.Base
                                   : FCurrent >= 0 && FCurrent < FetchedCount()
                                       ? HeldRow(FCurrent)
                                       : std::vector<TPgHeldValue>();
  Cancel();
  CheckBase(base, QStringLiteral("delete it again to delete it as it is"));
  CheckCurrent();
  const qint64 row = FCurrent;
  const bool tentative = InUserTransaction();
  std::vector<TPgHeldValue> shown = tentative ? HeldRow(row) : std::vector<TPgHeldValue>();
  FPosting = true;
  try {
    FPoster.Delete(row);
  } catch (...) {
    FPosting = false;
    throw;
  }
  FPosting = false;
  if (!Active())
    return;
  emit AboutToRemoveRows(row, row);
  FRows.Erase(row);
  if (tentative)
    FReads.Deleted(row, std::move(shown));
  else
    FReads.Moved(row, -1);
  emit RowsRemoved();
  --FCountAdjust;
  if (row >= FetchedCount() && MoreRowsCanCome())
    FetchMore();
  FCurrent = -2;
  SetCurrent(FRows.IsEmpty() ? -1 : std::min(row, FetchedCount() - 1));
}
