/*
 * Helpers the LOB converters share: the dictionary for a connection, a row count where the
 * dictionary can give one, a check that a named field holds LOB data, and a loop that writes a
 * whole byte range to an open file. Each failure raises EQuenbyError with a message.
 */
#include "conversion/LobOutput.h"

#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "db/UniDBDictionary.h"
#include "platform/core/Exception.h"
#include "platform/data/PgReader.h"

#include <QFileDevice>

std::unique_ptr<TDBDictionary> LobDictionary(TDBConnection &connection) {
  std::unique_ptr<TDBDictionary> dictionary = TDBObjectFactory::CreateDBDictionary(connection);
  if (!dictionary)
    throw EQuenbyError(QStringLiteral("There is no dictionary for the database type \"%1\".")
                           .arg(connection.ProviderName()));
  return dictionary;
}

qint64 CountLobRows(TDBDictionary &dictionary, const QString &sql) {
  auto *counting = dynamic_cast<TUniDBDictionary *>(&dictionary);
  // A result of -1 marks a dictionary that cannot count, so it is not mistaken for a real count of
  // zero.
  return counting ? counting->GetRecordCount(sql) : -1;
}

int BindLobField(const TPgReader &reader, const QString &name) {
  const int field = reader.FieldByName(name);
  if (!IsLob(reader.FieldType(field)))
    throw EQuenbyError(QStringLiteral("Field \"%1\" is not a LOB field.").arg(name));
  return field;
}

void WriteLobBytes(QFileDevice &file, QByteArrayView bytes) {
  while (!bytes.isEmpty()) {
    const qint64 written = file.write(bytes.data(), bytes.size());
    if (written <= 0)
      throw EQuenbyError(QStringLiteral("Cannot write to file \"%1\": %2")
                             .arg(file.fileName(), file.errorString()));
    // A short write keeps the unwritten rest. For example, 10 bytes taken 4 at a time leave 6 for
    // the next pass.
    bytes = bytes.sliced(written);
  }
}
