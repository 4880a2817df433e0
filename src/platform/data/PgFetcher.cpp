#include "platform/data/PgFetcher.h"

#include "platform/data/PgAddressRead.h"
#include "platform/data/PgCursorRead.h"
#include "platform/data/PgForwardRead.h"
#include "platform/data/PgKeyedRead.h"
#include "platform/data/PgShapeReader.h"

#include <libpq-fe.h>

TPgFetcher::TPgFetcher(TPgConnection &shared, TPgResultShape &shape)
    : FShared(shared), FShape(shape) {}

TPgFetcher::~TPgFetcher() {
  End();
  DropParked();
}

void TPgFetcher::Begin(const QString &sql, bool onlyReads) {
  End();
  if (!FShared.Connected())
    throw EQuenbyError(QStringLiteral("Not connected to a database."), TErrorKind::ConnectionLost);
  FSql = sql;
  const TPgStatementInfo info = FShared.Describe(FSql);
  FShape.Fields.assign(info.Columns.cbegin(), info.Columns.cend());
  FPlan = std::make_unique<TPgPlan>(FShared, FSql, onlyReads);
  PgLearnShape(FShared, FSql, FShape, *FPlan);
}

void TPgFetcher::Choose(bool onlyReads) {
  if (onlyReads && (FShape.Fields.empty() || !Cursorable()))
    PgRefuseRefresh();
  if (FShape.Fields.empty()) {
    // A statement without a result (an update, a utility statement) runs once.
    FPath = std::make_unique<TPgForwardRead>(FShared, FShape, FSql, false);
    return;
  }
  if (!FShape.RowSecurity && PgPlainRead(FSql).hasMatch() && ChoosePlain())
    return;
  const QString query = HoldTableOids();
  FShape.KeySends = FShape.CanModify() && FShape.ExactKeys();
  // What a cursor cannot hold (a data-modifying WITH, FOR UPDATE) the plan
  // tells first: inside the user's transaction a failed DECLARE would abort it.
  if (Cursorable() && !FPlan->ChangesData() && !FPlan->LocksRows()) {
    FPath = TPgCursorRead::Declare(FShared, FShape, query, *FPlan, onlyReads);
    if (FPath)
      return;
  }
  if (onlyReads)
    PgRefuseRefresh();
  FShape.RowTableOid = false;
  FShape.KeySends = false;
  FShape.Table.reset();
  FShape.KeyFields.clear();
  if (FShape.ReadOnlyReason.isEmpty())
    FShape.ReadOnlyReason = QStringLiteral("The rows of this statement cannot be edited.");
  FPath = std::make_unique<TPgForwardRead>(FShared, FShape, FSql, true);
}

// Pages of a plain read need a table keyed by its key alone (an inheritance
// parent's children may repeat its keys) whose key has a binary form that
// reads back (the next page starts after the last key read, which its text
// under the session's settings may not give back) or, by row address, a
// table the shape found readable so (see PhysicalSource).
bool TPgFetcher::ChoosePlain() {
  if (FShape.CanModify() && FShape.AllColumns() && !FShape.Inherited && FShape.ExactKeys()) {
    FShape.KeySends = true;
    FPath = std::make_unique<TPgKeyedRead>(FShared, FShape);
    return true;
  }
  // Reading a range of row addresses needs a server of version 14 or later.
  if (!FShape.PhysicalSource.isEmpty() && PQserverVersion(FShared.Handle()) >= 140000) {
    FPath = std::make_unique<TPgAddressRead>(FShared, FShape);
    return true;
  }
  return false;
}

// An editable plain read of an inheritance parent reads each row's tableoid
// too, so that a post reaches the table the row came from even where a child
// holds a row of the same values. Returns what the cursor reads.
QString TPgFetcher::HoldTableOids() {
  if (!FShape.CanModify() || !FShape.Inherited)
    return FSql;
  const QRegularExpressionMatch plain = PgPlainRead(FSql);
  if (!plain.hasMatch())
    return FSql;
  FShape.RowTableOid = true;
  return QStringLiteral("SELECT %1, tableoid FROM %2").arg(plain.captured(1), plain.captured(2));
}

// A cursor holds a query only; anything else is run the other way at once.
bool TPgFetcher::Cursorable() const {
  static const QStringList queries{QStringLiteral("select"), QStringLiteral("values"),
                                   QStringLiteral("table"), QStringLiteral("with")};
  return queries.contains(PgFirstWord(FSql));
}

void TPgFetcher::End() noexcept {
  FPath.reset();
  FPlan.reset();
  FSql.clear();
}

void TPgFetcher::Park() {
  DropParked();
  FParked = {std::move(FSql), std::move(FPlan), std::move(FPath)};
  End();
}

void TPgFetcher::Unpark() {
  End();
  FSql = std::move(FParked.Sql);
  FPlan = std::move(FParked.Plan);
  FPath = std::move(FParked.Path);
  FParked = {};
}

void TPgFetcher::DropParked() noexcept {
  FParked = {};
}

bool TPgFetcher::CanRefresh() const {
  return FPath && FPath->CanRefresh();
}

void TPgFetcher::CheckReadable() const {
  if (FPath)
    FPath->CheckReadable();
}

std::vector<QByteArray> TPgFetcher::Fetch(qint64 rows) {
  if (!FPath)
    return {};
  try {
    return FPath->Fetch(rows);
  } catch (const EQuenbyError &error) {
    throw FPath->EndIfUnreadable(error);
  }
}

qint64 TPgFetcher::Count() {
  return FPath ? FPath->Count() : -1;
}

QByteArray TPgFetcher::Value(qint64 row, int field, const TPgHeldValue &held) {
  if (!FPath)
    PgRefuseGoneRow(false);
  FPath->CheckReadable();
  if (FShape.CanModify() && FValueByKey)
    return FValueByKey(row, field);
  return FPath->Value(row, field, held);
}
