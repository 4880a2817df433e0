#include "conversion/export/LobMerger.h"

#include "conversion/export/LobOutput.h"
#include "db/DBConnection.h"
#include "db/DBDictionary.h"
#include "platform/core/Exception.h"
#include "platform/data/PgReader.h"

#include <QFile>

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");
const QLatin1String WhereWord("where");

// "where" as a word of its own: a condition on a column named "whereabouts"
// still gets its " where ".
bool StartsWithWhere(const QString &trimmedCondition) {
  const QString lower = trimmedCondition.toLower();
  if (!lower.startsWith(WhereWord))
    return false;
  if (lower.size() == WhereWord.size())
    return true;
  const QChar next = lower.at(WhereWord.size());
  return !next.isLetterOrNumber() && next != QLatin1Char('_') && next != QLatin1Char('$');
}

} // namespace

TLobMerger::TLobMerger(TDBConnection *connection) : TLobRowConverter(connection) {}

TLobMerger::~TLobMerger() {
  // The writer appends to the file this object owns.
  FinishWrites();
}

QString TLobMerger::Statement(const TDBDictionary &dictionary) const {
  QString sql = QStringLiteral("select ") + dictionary.QuoteName(FLobField) +
                QStringLiteral(" from ") + dictionary.GetQualifiedTableName(FSchema, FTable);
  const QString condition = FWhere.trimmed();
  if (condition.isEmpty())
    return sql;
  return sql + (StartsWithWhere(condition) ? QStringLiteral(" ") : QStringLiteral(" where ")) +
         FWhere;
}

void TLobMerger::Open() {
  Position = 0;
  HasRow = RowAhead = false;
  const std::unique_ptr<TDBDictionary> dictionary = LobDictionary(Connection());
  const QString sql = Statement(*dictionary);
  OpenRows(*dictionary, sql);
  if (Stopped())
    return;
  LobFieldRef = BindLobField(*Query, FLobField);
  HasRow = Query->Next();
  // A Stop while the count or the first row was awaited leaves the file as it
  // was: an earlier file of that name is not replaced by an empty one.
  if (Stopped()) {
    HasRow = false;
    return;
  }

  OutputStream = std::make_unique<QFile>(FFileName);
  if (!OutputStream->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    throw EQuenbyError(QStringLiteral("Cannot create file \"%1\": %2")
                           .arg(FFileName, OutputStream->errorString()));
  RowAhead = HasRow;
  if (HasRow)
    QueueCurrentLob();
}

qint64 TLobMerger::PendingRecords() const {
  return TLobRowConverter::PendingRecords() - (RowAhead ? 1 : 0);
}

void TLobMerger::Close() {
  // The writer appends to the file until it ends.
  FinishWrites();
  OutputStream.reset();
  TLobRowConverter::Close();
}

bool TLobMerger::HasNext() {
  return HasRow;
}

void TLobMerger::Next() {
  HasRow = false;
  MakeRoom();
  HasRow = Query->Next();
  RowAhead = RowAhead && HasRow;
  ++Position;
}

void TLobMerger::ConvertOneRecord() {
  if (!HasRow)
    return;
  QueueCurrentLob();
}

void TLobMerger::QueueCurrentLob() {
  const qint64 serial = Position + 1;
  try {
    TPgKeptValue value = Query->Keep(LobFieldRef);
    const qint64 bytes = value.View().size();
    QueueWrite(serial, bytes, [value = std::move(value), file = OutputStream.get()] {
      if (!value.IsNull())
        AppendLobBytes(*file, value.View(), CrLf);
    });
  } catch (...) {
    QueueFailure(serial);
  }
}
