#pragma once
// The link between a field editor and one field of the current row of a
// dataset: what the viewers read the value through and write it back with.
// The value is read whole once per row and kept until the row, its values or
// the dataset change, so choosing a page and showing it read a large value
// from the server once. A read that failed or was stopped is kept the same
// way: the field is then read-only, since nothing the user never saw may
// replace it, and the failure is told once, not at every page.

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/data/PgDataSet.h"
#include "ui/viewers/ViewerContent.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class TFieldDataLink : public QObject {
  Q_OBJECT

public:
  explicit TFieldDataLink(QObject *parent = nullptr);

  TPgDataSet *DataSource() const { return FDataSource; }
  void SetDataSource(TPgDataSet *dataSet);
  const QString &FieldName() const { return FFieldName; }
  void SetFieldName(const QString &name);
  // The flag its owner sets; ReadOnly() also asks the dataset.
  bool ReadOnlyFlag() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }

  // The field's position in the dataset; -1 without a dataset or such a field.
  int FieldIndex() const;
  bool HasField() const { return FieldIndex() >= 0; }
  TFieldType FieldType() const;
  // Read-only by the flag, because the dataset or the field cannot be
  // modified, or because the value could not be read; asked anew each time,
  // as the dataset may have been reopened.
  bool ReadOnly() const;
  // The dataset is being edited and the field can be modified.
  bool Editing() const;
  // The pending edit holds changes.
  bool Modified() const;
  // The current row; -1 when there is none.
  qint64 RecNo() const;

  // Reads the current row's value unless it was read or tried already; false
  // when the read failed or was stopped (ReadFailure says why).
  bool ReadValue();
  struct TReadFailure {
    QString Message;
    // Stopped: the user's Stop ended the read, nothing to report.
    TErrorKind Kind = TErrorKind::General;
  };
  // Why the current row's value was not read; none when it was, or was not
  // tried yet.
  const std::optional<TReadFailure> &ReadFailure() const { return FFailure; }
  // "The value was not read: ..." once a read failed; empty otherwise.
  QString NotReadText() const;

  // The whole value of the current row's field; an empty NULL when its read
  // failed, which the field, then read-only, never takes.
  TFieldContent Content();
  bool IsNull() { return Content().IsNull; }
  QByteArray Bytes() { return Content().Bytes; }
  // A leading byte-order mark is part of the value, kept as the text's first character.
  QString Text() { return Utf8Text(Content().Bytes); }

  // Puts the dataset into edit state; raises EQuenbyError when read-only.
  void Edit();
  // Each enters edit state; an empty value is stored as such, never as NULL.
  void SetBytes(const QByteArray &bytes);
  void SetText(const QString &text) { SetBytes(text.toUtf8()); }
  void SetNull();

private:
  void CheckField() const;
  void Forget() {
    FCache.reset();
    FFailure.reset();
  }

  QPointer<TPgDataSet> FDataSource;
  QString FFieldName;
  bool FReadOnly = false;
  std::optional<TFieldContent> FCache;
  std::optional<TReadFailure> FFailure;
  bool FReading = false;
};
