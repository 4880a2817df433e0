#pragma once
// What the exporter and the merger share: the dictionary they ask, bound to
// the converter's own connection; the row count taken before the rows are
// read (the connection runs nothing else while they stream); the check that
// the chosen field holds LOBs; and appending a value to the merge's file.

#include <QByteArrayView>
#include <QString>
#include <memory>

class QFileDevice;
class TDBConnection;
class TDBDictionary;
class TPgReader;

// The dictionary of the connection's database type. Raises EQuenbyError when
// the type has none.
std::unique_ptr<TDBDictionary> LobDictionary(TDBConnection &connection);

// The number of rows the statement gives; -1 when it cannot be counted, so
// that the run reads to the end instead of stopping at a wrong total.
qint64 CountLobRows(TDBDictionary &dictionary, const QString &sql);

// The index of the named field of the result, which must be a binary or text
// LOB. Raises EQuenbyError when it is missing or of another type.
int BindLobField(const TPgReader &reader, const QString &name);

// Appends the value and what follows it (the merge's CR LF) to the open
// file, straight from the caller's buffers and in one system call where the
// system takes them whole. A write that fails is taken back, so the file
// holds whole values only, and raises EQuenbyError naming the file and the
// system's reason, of the kind FileSystem: it ends the run.
void AppendLobBytes(QFileDevice &file, QByteArrayView bytes, QByteArrayView tail = {});
