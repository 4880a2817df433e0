/*
 * Decides what happens to a dataset row still in edit or insert before it is left. A row with no
 * typing and no changes is cancelled silently. Otherwise the user is asked to save, drop or keep
 * it, and while the connection is down a warning offers to copy the row's values to the clipboard
 * instead. The host's callbacks reach the grid: Typed tells whether an editor holds typed text,
 * FinishTyping keeps or drops that text, and Post saves the row. RowText writes the values as
 * lines, cut short for the box or whole for the clipboard.
 */
#include "ui/sql/UnsavedRow.h"

#include "platform/data/PgConnection.h"
#include "platform/data/PgDataSet.h"
#include "ui/toolkit/MessageService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringDecoder>
#include <QStringList>

namespace {

// How much of a value the box shows: a value of many lines or megabytes would
// make the box taller than the screen, and its buttons unreachable.
constexpr qsizetype ShownChars = 60;

// The value as text, or nothing when its bytes are not UTF-8 text.
std::optional<QString> DecodedText(const QByteArray &bytes) {
  // A leading byte-order mark is part of the value, never a hint to drop.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  QString text = utf8.decode(bytes);
  // Invalid UTF-8 or an embedded NUL makes the value count as binary: a lone 0xFF byte fails to
  // decode, and "a", NUL, "b" decodes but is still treated as binary.
  if (utf8.hasError() || text.contains(QChar(0)))
    return std::nullopt;
  return text;
}

QString ShownValue(const QByteArray &bytes, qint64 length) {
  const std::optional<QString> text = DecodedText(bytes);
  if (!text)
    return QStringLiteral("(%1 bytes of binary data)").arg(length);
  // Only the first line is kept, without the CR of a CRLF ending, and then cut to ShownChars. The
  // byte count is added when anything was dropped or when fewer bytes are held than the value's
  // length: "abc\ndef" of 7 bytes shows "abc... (7 bytes)".
  QString shown = text->section(u'\n', 0, 0);
  if (shown.endsWith(u'\r'))
    shown.chop(1);
  shown.truncate(ShownChars);
  return shown.size() < text->size() || length > bytes.size()
             ? shown + QStringLiteral("... (%1 bytes)").arg(length)
             : shown;
}

// Binary values as the server writes bytea, so that a copy keeps every byte.
QString WholeValue(const QByteArray &bytes, bool complete, qint64 length) {
  const std::optional<QString> text = DecodedText(bytes);
  // Binary values become \x followed by two hex digits per byte: bytes 01 FF give \x01ff.
  const QString value = text ? *text : QStringLiteral("\\x") + QString::fromLatin1(bytes.toHex());
  if (complete)
    return value;
  // A value held only in part says so, so the copy is not mistaken for the whole value.
  return value + QStringLiteral("... (the first %1 of %2 bytes; the rest was not read)")
                     .arg(bytes.size())
                     .arg(length);
}

} // namespace

TUnsavedRow::TUnsavedRow(TPgDataSet &data, const TPgConnection &shared, THost host)
    : FData(data), FShared(shared), FHost(std::move(host)) {}

bool TUnsavedRow::Editing() const {
  return FData.State() == TPgDataSet::dsEdit || FData.State() == TPgDataSet::dsInsert;
}

bool TUnsavedRow::Offline() const {
  return !FShared.Connected();
}

bool TUnsavedRow::Settle() {
  // There is nothing to ask when no editor holds typed text and the row is not in edit with
  // changes. An open editor is dropped and an edit without changes is cancelled, so the row is
  // left as it was.
  if (!FHost.Typed() && !(Editing() && FData.Modified())) {
    FHost.FinishTyping(false);
    if (Editing())
      FData.Cancel();
    return true;
  }
  if (Offline())
    return SettleUnpostable();
  switch (
      TMessages::ConfirmYesNoCancel(QString::fromLatin1(SaveQuestion), QStringLiteral("Save"))) {
  case TMsgAnswer::Yes:
    // Post's false (the server refused the row) is passed on, so the caller keeps the row.
    return FHost.Post();
  case TMsgAnswer::No:
    // The editor's text is dropped first, then the row is cancelled.
    FHost.FinishTyping(false);
    FData.Cancel();
    return true;
  default:
    return false;
  }
}

bool TUnsavedRow::SettleUnpostable() {
  // Typed text is committed to the row first, so both the box and the copy include what the user
  // typed.
  FHost.FinishTyping(true);
  TMessageRequest question;
  question.Icon = TMsgIcon::Warning;
  question.Text = QString::fromLatin1(SaveQuestion) +
                  QStringLiteral("\n\nThe connection to the database was lost, so this row "
                                 "cannot be saved. It holds:\n\n") +
                  RowText(false) +
                  QStringLiteral("\n\nCopy puts these values on the clipboard as text and drops "
                                 "the row; Discard drops it; Cancel keeps it as it is.");
  question.Buttons = TMsgButtons::YesNoCancel;
  question.ButtonTexts = {QStringLiteral("Copy"), QStringLiteral("Discard"),
                          QStringLiteral("Cancel")};
  const TMsgAnswer answer = TMessages::Ask(question);
  if (answer == TMsgAnswer::Cancel)
    return false;
  // Yes is the Copy button. The copy is made before Cancel, while the row still holds its values.
  if (answer == TMsgAnswer::Yes)
    QGuiApplication::clipboard()->setText(RowText(true));
  FData.Cancel();
  return true;
}

QString TUnsavedRow::RowText(bool whole) const {
  const qint64 row = FData.RecNo();
  QStringList lines;
  // A negative RecNo, meaning no current row, gives an empty text.
  for (int field = 0; row >= 0 && field < FData.FieldCount(); ++field) {
    // A null is written as the word NULL, so it stays distinct from an empty value.
    QString value = QStringLiteral("NULL");
    if (!FData.IsNull(row, field)) {
      const QByteArray bytes = FData.HeldValue(row, field);
      const qint64 length = FData.ValueLength(row, field);
      value = whole ? WholeValue(bytes, FData.IsComplete(row, field), length)
                    : ShownValue(bytes, length);
    }
    lines << FData.FieldName(field) + QStringLiteral(": ") + value;
  }
  return lines.join(u'\n');
}
