/*
 * Links an editor to one cell of a TPgDataSet's current row, reading the value once and caching
 * either the value or the failure. Every dataset signal that can change the row or its values
 * calls Forget, and so does any change of dataset or field name. ReadOnly, Editing and Modified
 * are worked out on each call from the flag, the read state and the dataset. Writes go through
 * Edit, which refuses a field that was not read or cannot be changed.
 */
#include "ui/viewers/FieldDataLink.h"

#include "platform/core/Exception.h"

TFieldDataLink::TFieldDataLink(QObject *parent) : QObject(parent) {}

void TFieldDataLink::SetDataSource(TPgDataSet *dataSet) {
  if (FDataSource == dataSet)
    return;
  // Drops every connection from the old dataset to this link, so the old dataset can no longer
  // clear the cache.
  if (FDataSource)
    disconnect(FDataSource, nullptr, this, nullptr);
  FDataSource = dataSet;
  Forget();
  if (!dataSet)
    return;
  for (auto signal : {&TPgDataSet::Reset, &TPgDataSet::RowsInserted, &TPgDataSet::RowsRemoved,
                      &TPgDataSet::StateChanged})
    connect(dataSet, signal, this, [this] { Forget(); });
  connect(dataSet, &TPgDataSet::RowChanged, this, [this] { Forget(); });
  connect(dataSet, &TPgDataSet::CurrentChanged, this, [this] { Forget(); });
}

void TFieldDataLink::SetFieldName(const QString &name) {
  FFieldName = name;
  Forget();
}

int TFieldDataLink::FieldIndex() const {
  if (!FDataSource || !FDataSource->Active() || FFieldName.isEmpty())
    return -1;
  return FDataSource->FieldIndex(FFieldName);
}

TFieldType TFieldDataLink::FieldType() const {
  const int field = FieldIndex();
  return field < 0 ? ftUnknown : FDataSource->FieldType(field);
}

bool TFieldDataLink::ReadOnly() const {
  const int field = FieldIndex();
  // field < 0 is tested before FDataSource is used, since FieldIndex is -1 without a dataset.
  // FReading keeps the field read-only while its read runs, and FFailure keeps it read-only for
  // the rest of the row.
  return FReadOnly || field < 0 || FFailure || FReading || !FDataSource->CanModify() ||
         FDataSource->FieldReadOnly(field);
}

bool TFieldDataLink::Editing() const {
  if (ReadOnly())
    return false;
  const TPgDataSet::TState state = FDataSource->State();
  return state == TPgDataSet::dsEdit || state == TPgDataSet::dsInsert;
}

bool TFieldDataLink::Modified() const {
  return Editing() && FDataSource->Modified();
}

qint64 TFieldDataLink::RecNo() const {
  return FDataSource && FDataSource->Active() ? FDataSource->RecNo() : -1;
}

void TFieldDataLink::CheckField() const {
  if (FieldIndex() < 0)
    throw EQuenbyError(QStringLiteral("The field \"%1\" is not in the dataset.").arg(FFieldName));
}

bool TFieldDataLink::ReadValue() {
  const int field = FieldIndex();
  const qint64 row = RecNo();
  // With no field or row, or once cached or failed, nothing is read. A missing field yields true
  // with no cache, which Content turns into NULL.
  if (field < 0 || row < 0 || FCache || FFailure)
    return !FFailure;
  // Asked again from an event while the read waits: not read yet.
  if (FReading)
    return false;
  FReading = true;
  // The guard clears FReading on every exit, including an exception other than EQuenbyError
  // leaving the try.
  struct TDone {
    bool &Reading;
    ~TDone() { Reading = false; }
  } done{FReading};
  const TFieldType type = FDataSource->FieldType(field);
  try {
    FCache = FDataSource->IsNull(row, field)
                 ? TFieldContent::Null(type)
                 : TFieldContent::Of(type, FDataSource->Value(row, field));
  } catch (const EQuenbyError &error) {
    // Only EQuenbyError is kept as a failure; the cache stays empty, so Content gives NULL.
    FFailure = TReadFailure{error.Message(), error.Kind()};
  }
  return !FFailure;
}

QString TFieldDataLink::NotReadText() const {
  if (!FFailure)
    return QString();
  if (FFailure->Kind == TErrorKind::Stopped)
    return QStringLiteral("The value was not read: the read was stopped.");
  // The reason goes on the sentence: a message of the program's own starts
  // as a sentence of its own would ("The row ..."), a word such as "SQL" stays.
  QString reason = FFailure->Message;
  // For example, "The row was deleted" becomes "the row was deleted", while "SQL error" keeps its
  // "S" because its second letter is upper case.
  if (reason.size() > 1 && reason.at(0).isUpper() && reason.at(1).isLower())
    reason[0] = reason.at(0).toLower();
  return QStringLiteral("The value was not read: %1").arg(reason);
}

TFieldContent TFieldDataLink::Content() {
  if (!ReadValue() || !FCache)
    return TFieldContent::Null(FieldType());
  return *FCache;
}

void TFieldDataLink::Edit() {
  CheckField();
  // A failed read is reported with its own reason, not with the generic read-only message that
  // ReadOnly would otherwise lead to.
  if (FFailure)
    throw EQuenbyError(NotReadText());
  if (ReadOnly())
    throw EQuenbyError(
        QStringLiteral("The field \"%1\" is read-only and cannot be changed.").arg(FFieldName));
  FDataSource->Edit();
}

void TFieldDataLink::SetBytes(const QByteArray &bytes) {
  Edit();
  // A null QByteArray would read as NULL further down.
  FDataSource->SetValue(FieldIndex(), bytes.isNull() ? QByteArray("", 0) : bytes);
}

void TFieldDataLink::SetNull() {
  Edit();
  FDataSource->SetNull(FieldIndex());
}
