#pragma once
// Forward-only reading of a result that may hold LOBs, one row in memory at a
// time whatever the result's size:
//
//   TPgReader reader(connection, "SELECT id, data FROM t WHERE kind = $1",
//                    {TPgValue::Text(kind)});
//   const int data = reader.FieldByName("data");
//   while (reader.Next())
//     file.write(reader.View(data)); // raw bytes of bytea, UTF-8 of text
//
// libpq's single-row mode on the prepared statement: it reads any statement
// that returns rows (INSERT ... RETURNING, SHOW), where a cursor takes only
// SELECT/VALUES and must open a transaction. Its price: the connection runs
// nothing else until the reader ends (it says so with an error), so counts and
// lookups go before; and stopping early cancels the statement on the server so
// the unread rows are not sent. Inside the caller's transaction block a cancel
// would abort the transaction, so there the unread rows are received and
// dropped instead. The measurements behind this choice are in
// bench/RESULTS.md ("The streaming reader").
//
// The result comes in binary format when every field is of a type whose binary
// form this class turns into the server's own text (bytea, the text types, json,
// jsonb, xml, integers, bool, uuid): bytea then arrives as raw bytes, without hex
// text. Otherwise the whole result comes as text and bytea is decoded from hex.

#include "platform/data/PgConnection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <vector>

// A value of a reader's row that stays readable after the reader moved on:
// it keeps the row (or the bytes decoded from it) alive while it lives, so
// that it can be written out on another thread as the next row arrives.
class TPgKeptValue {
public:
  bool IsNull() const { return FNull; }
  QByteArrayView View() const { return FView; }

private:
  friend class TPgReader;
  std::shared_ptr<const TPgResult> FRow;
  QByteArray FDecoded;
  QByteArrayView FView;
  bool FNull = true;
};

class TPgReader : public TPgConnection::TFocus {
public:
  // Runs the statement; the fields are known at once, the first row comes with Next().
  TPgReader(TPgConnection &connection, const QString &sql, const QList<TPgValue> &params = {});
  ~TPgReader();
  TPgReader(const TPgReader &) = delete;
  TPgReader &operator=(const TPgReader &) = delete;

  // Moves to the next row; false at the end (and the reader is then closed).
  bool Next();
  // Ends the reading; unread rows are dropped and the connection is free again.
  void Close();
  // True until the last row was read past or the reader was closed.
  bool Active() const { return FActive; }
  // Rows read so far; the current row's number counted from 1.
  qint64 RowNumber() const { return FRowNumber; }
  bool BinaryTransfer() const { return FBinary; }

  int FieldCount() const { return int(FColumns.size()); }
  const QList<TPgColumn> &Columns() const { return FColumns; }
  QString FieldName(int field) const;
  TFieldType FieldType(int field) const;
  // -1 when there is none; an exact match first, then one without regard to case.
  int FieldIndex(const QString &name) const;
  // As FieldIndex, but a missing field is an error.
  int FieldByName(const QString &name) const;

  // Values of the current row. Bytes are the raw bytes of a bytea value and the
  // UTF-8 text of any other; strings show bytea as "\x" and hexadecimal digits.
  bool IsNull(int field) const;
  // Without a copy where possible; valid until Next() or Close().
  QByteArrayView View(int field) const;
  QByteArray AsBytes(int field) const;
  QString AsString(int field) const;
  // The current row's value, without a copy, valid as long as the result lives.
  TPgKeptValue Keep(int field) const;

  // Takes in what the server sends for the coming rows, without making rows
  // of it yet, until wakeFd becomes readable: the next row arrives while the
  // caller's other thread is still busy with the previous one. About budget
  // bytes at most are taken in, so that memory stays bounded when the other
  // thread is slow (counted with what earlier calls took in and no row was
  // made of yet); beyond that, or when nothing can be read, it only waits.
  // Only a TCP socket tells what libpq took in; over any other nothing is
  // read ahead.
  // A failed read shows at the next Next().
  void ReceiveUntil(int wakeFd, qint64 budget);

private:
  enum TDecode { dText, dSkipVersion, dInt2, dInt4, dInt8, dOid, dBool, dUuid, dHexBytea };

  static bool BinaryDecodeOf(TPgOid oid, TDecode &decode);
  void Start(const QString &sql, const QList<TPgValue> &params);
  void CheckRow(int field) const;
  void CheckShape(pg_result *row);
  QByteArray Decoded(int field) const;
  void Finish();
  void Abandon();
  void Drain();
  void Detach() override { Close(); }

  pg_conn *FConn;
  QList<TPgColumn> FColumns;
  std::vector<TDecode> FDecode;
  bool FBinary = false;
  bool FActive = false;
  bool FCancelAllowed = false;
  qint64 FRowNumber = 0;
  // What the socket had handed to libpq when the statement was sent (-1: it
  // cannot say), and the bytes of the rows made since: what lies between is
  // taken in and not parsed yet.
  qint64 FTakenBase = -1;
  qint64 FParsedBytes = 0;
  // Shared with the values held from it.
  std::shared_ptr<const TPgResult> FRow;
  // Values decoded from the current row, by field.
  mutable std::vector<QByteArray> FDecoded;
  mutable std::vector<bool> FHasDecoded;
};
