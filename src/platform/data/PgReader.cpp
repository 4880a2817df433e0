/*
 * Streams a statement's rows through libpq's single-row mode and turns each field into the bytes
 * the caller reads. Start describes the statement, picks a decoding for each field, and uses
 * binary transfer only when every field has one; it then sends the statement and switches to
 * single-row mode. Next takes one result per row and checks the first row's field types against
 * the description. View, AsBytes, AsString and Keep decode on demand and cache by field until the
 * next row. Errors, CheckShape and Close end through Abandon and Finish, which drain the
 * connection and release it; ReceiveUntil reads ahead between rows within a byte budget.
 */
#include "platform/data/PgReader.h"

#include "platform/data/PgErrors.h"
#include "platform/data/PgParams.h"
#include "platform/data/PgRow.h"

#include <QtEndian>
#include <array>
#include <cerrno>
#include <cstddef>
#include <libpq-fe.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// Hex digit values; -1 marks a character that is not one.
constexpr std::array<signed char, 256> HexValues = [] {
  // Every entry starts at -1, so any byte not listed below reads as invalid; only 0-9, a-f and A-F
  // get values.
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 10; ++i)
    table['0' + i] = char(i);
  for (int i = 0; i < 6; ++i)
    table['a' + i] = table['A' + i] = char(10 + i);
  return table;
}();

// Two digits make a byte, the high one first: "4a" gives 0x4A. A -1 from the table, or an odd
// length, leaves invalid negative after the OR, so "4g" or "414" raises once the loop is done.
QByteArray DecodeHex(const char *text, qsizetype length) {
  const auto *digits = reinterpret_cast<const unsigned char *>(text);
  QByteArray out(length / 2, Qt::Uninitialized);
  char *target = out.data();
  // One test after the loop keeps the loop free of branches.
  int invalid = length % 2 ? -1 : 0;
  for (qsizetype i = 0; i < length / 2; ++i) {
    const int high = HexValues[digits[2 * i]], low = HexValues[digits[2 * i + 1]];
    invalid |= high | low;
    target[i] = char(high << 4 | low);
  }
  if (invalid < 0)
    throw EQuenbyError(QStringLiteral("The server sent a bytea value that is not valid hex."));
  return out;
}

// The older "escape" output: \\ for a backslash, \ooo for other bytes.
QByteArray DecodeEscape(const char *text, qsizetype length) {
  QByteArray out;
  out.reserve(length);
  for (qsizetype i = 0; i < length; ++i) {
    if (text[i] != '\\') {
      out += text[i];
    } else if (i + 1 < length && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (i + 3 < length) {
      // Three octal digits follow the backslash: 101 gives 1*64 + 0*8 + 1 = 65, an 'A'.
      out += char((text[i + 1] - '0') << 6 | (text[i + 2] - '0') << 3 | (text[i + 3] - '0'));
      i += 3;
    } else {
      throw EQuenbyError(QStringLiteral("The server sent a bytea value that cannot be read."));
    }
  }
  return out;
}

// What the row's message took on the wire: its values, each with a length,
// behind a header.
qint64 RowMessageBytes(const pg_result *row) {
  const int fields = PQnfields(row);
  // The header is 7 bytes (a type byte, a 32-bit length and a 16-bit field count), plus a 32-bit
  // length for each field. Two fields of 3 and 5 bytes give 7 + 8 + 8 = 23.
  qint64 bytes = 7 + 4 * qint64(fields);
  for (int i = 0; i < fields; ++i)
    bytes += PQgetlength(row, 0, i);
  return bytes;
}

// What the socket handed to libpq so far: the bytes the kernel received, less
// those it still holds. -1 where the socket cannot say (not TCP).
qint64 BytesTakenFrom(int socket) {
  tcp_info info{};
  socklen_t length = sizeof info;
  int queued = 0;
  // The length test refuses a kernel answer too short to reach tcpi_bytes_received, and FIONREAD
  // gives the bytes still queued; either failing makes the result -1.
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received ||
      ::ioctl(socket, FIONREAD, &queued) != 0)
    return -1;
  // For example, 10000 bytes received with 1500 still queued means libpq has taken 8500.
  return qint64(info.tcpi_bytes_received) - queued;
}

QByteArray FormatUuid(const char *bytes) {
  // 16 bytes give 32 hex digits, grouped 8-4-4-4-12 with hyphens, as the server prints a uuid.
  const QByteArray hex = QByteArray(bytes, 16).toHex();
  return hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
         hex.mid(20);
}

} // namespace

bool TPgReader::BinaryDecodeOf(TPgOid oid, TDecode &decode) {
  // Types whose binary form is turned here into the same text the server writes.
  struct TBinaryType {
    TPgOid Oid;
    TDecode Decode;
  };
  static constexpr TBinaryType BinaryTypes[] = {
      {pgoid::Bytea, dText},  {pgoid::Text, dText},         {pgoid::Varchar, dText},
      {pgoid::Bpchar, dText}, {pgoid::Name, dText},         {pgoid::Json, dText},
      {pgoid::Xml, dText},    {pgoid::Jsonb, dSkipVersion}, {pgoid::Int2, dInt2},
      {pgoid::Int4, dInt4},   {pgoid::Int8, dInt8},         {pgoid::Oid, dOid},
      {pgoid::Bool, dBool},   {pgoid::Uuid, dUuid},
  };
  // A linear scan. With no match, decode is left as given, and false makes Start fall back to
  // text.
  for (const TBinaryType &type : BinaryTypes)
    if (type.Oid == oid) {
      decode = type.Decode;
      return true;
    }
  return false;
}

TPgReader::TPgReader(TPgConnection &connection, const QString &sql, const QList<TPgValue> &params)
    : TFocus(connection, QStringLiteral("The connection is still reading the rows of another "
                                        "statement; close that reader first.")),
      FConn(connection.Handle()) {
  Start(sql, params);
}

TPgReader::~TPgReader() {
  Close();
}

void TPgReader::Start(const QString &sql, const QList<TPgValue> &params) {
  const TPgStatementInfo info = Connection().Describe(sql, params);
  FColumns = info.Columns;
  // No fields means text transfer. Otherwise the && keeps FBinary true only while each column
  // finds a binary decoding, and once one fails it skips the lookup for later columns.
  FBinary = !FColumns.isEmpty();
  for (const TPgColumn &column : FColumns) {
    TDecode decode = dText;
    FBinary = FBinary && BinaryDecodeOf(column.BaseTypeOid, decode);
    FDecode.push_back(decode);
  }
  // In text transfer every decoding is rewritten: bytea arrives as the server's escaped text and
  // needs dHexBytea, and every other type is used as sent.
  if (!FBinary)
    for (int i = 0; i < FieldCount(); ++i)
      FDecode[i] = FColumns[i].BaseTypeOid == pgoid::Bytea ? dHexBytea : dText;
  FDecoded.resize(FColumns.size());
  FHasDecoded.assign(FColumns.size(), false);

  const TPgBoundParams bound(params, info.ParamBaseTypes);
  // Cancelling inside the caller's transaction block would abort the whole transaction.
  FCancelAllowed = PQtransactionStatus(FConn) == PQTRANS_IDLE;
  // The empty name runs the unnamed prepared statement; the last argument asks for every result
  // field in binary (1) or text (0).
  if (!PQsendQueryPrepared(FConn, "", bound.Count(), bound.Values(), bound.Lengths(),
                           bound.Formats(), FBinary ? 1 : 0))
    throw PgError(nullptr, FConn);
  // These are set before single-row mode is requested, so that if it fails, Finish drains and
  // releases the connection as at any other end.
  FActive = true;
  HoldConnection();
  // Everything the socket gives from here on is this statement's answer.
  FTakenBase = BytesTakenFrom(PQsocket(FConn));
  FParsedBytes = 0;
  // libpq accepts single-row mode only right after the send and before any result is taken.
  if (!PQsetSingleRowMode(FConn)) {
    Finish();
    throw EQuenbyError(QStringLiteral("The rows of the statement cannot be read one at a time."));
  }
}

bool TPgReader::Next() {
  if (!FActive)
    return false;
  // The previous row goes before the next arrives: one row in memory.
  FRow.reset();
  // Views returned by View end here; a value taken with Keep holds its own share.
  for (size_t i = 0; i < FDecoded.size(); ++i) {
    FDecoded[i] = QByteArray();
    FHasDecoded[i] = false;
  }
  AwaitResult();
  // Closing the connection during the wait ended the reader.
  if (!FActive)
    throw EQuenbyError(QStringLiteral("The connection was closed while its rows were read."),
                       TErrorKind::ConnectionLost);
  TPgResult result(PQgetResult(FConn));
  pg_result *raw = result.Handle();
  // A null result means the statement's results are exhausted, and it is treated as a normal end.
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_COMMAND_OK;
  if (status == PGRES_SINGLE_TUPLE) {
    // Only the first row is compared: later rows of one result share its fields.
    if (FRowNumber == 0)
      CheckShape(raw);
    FRow = std::make_shared<const TPgResult>(std::move(result));
    ++FRowNumber;
    FParsedBytes += RowMessageBytes(raw);
    return true;
  }
  // In single-row mode a zero-row PGRES_TUPLES_OK follows the last row; PGRES_COMMAND_OK covers a
  // statement that returns no rows.
  if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
    Finish();
    return false;
  }
  // The error is built from raw and the connection before Finish drains them, and it is thrown
  // only after the connection is released.
  const EQuenbyError error = PgError(raw, FConn);
  Finish();
  throw error;
}

// Rows whose field count or types differ from what Describe reported would be decoded with the
// wrong FDecode, so the rest is abandoned and the reader throws.
void TPgReader::CheckShape(pg_result *row) {
  bool same = PQnfields(row) == FieldCount();
  for (int i = 0; same && i < FieldCount(); ++i)
    same = PQftype(row, i) == FColumns[i].TypeOid;
  if (!same) {
    Abandon();
    Finish();
    throw EQuenbyError(QStringLiteral("The fields of the statement changed while it ran."));
  }
}

void TPgReader::Close() {
  // A second Close does nothing, as does a Close after Next reached the end.
  if (!FActive)
    return;
  FRow.reset();
  Abandon();
  Finish();
}

void TPgReader::Finish() {
  Drain();
  FActive = false;
  ReleaseConnection();
}

void TPgReader::Drain() {
  while (pg_result *rest = PQgetResult(FConn))
    PQclear(rest);
}

void TPgReader::Abandon() {
  // Rows that already arrived cost nothing to drop; the server is asked to stop
  // only while it is still sending.
  if (PQconsumeInput(FConn)) {
    // While libpq is not busy, whole results are ready without waiting. Reaching a null result
    // means the server has finished, so no cancel is sent.
    while (!PQisBusy(FConn)) {
      pg_result *rest = PQgetResult(FConn);
      if (!rest)
        return;
      PQclear(rest);
    }
  }
  if (!FCancelAllowed)
    return; // Drain() then reads the rest.
  // The outcome and message of PQcancel are not used: Drain in Finish reads whatever the server
  // sends next.
  if (PGcancel *cancel = PQgetCancel(FConn)) {
    char message[256];
    PQcancel(cancel, message, sizeof message);
    PQfreeCancel(cancel);
  }
}

QString TPgReader::FieldName(int field) const {
  if (field < 0 || field >= FieldCount())
    throw EQuenbyError(QStringLiteral("The result has no field number %1.").arg(field));
  return FColumns[field].Name;
}

TFieldType TPgReader::FieldType(int field) const {
  // Called only for its range check.
  FieldName(field);
  return FColumns[field].FieldType;
}

int TPgReader::FieldIndex(const QString &name) const {
  return pgrow::FieldIndex(FieldCount(), name,
                           [this](int i) -> const QString & { return FColumns[i].Name; });
}

int TPgReader::FieldByName(const QString &name) const {
  const int index = FieldIndex(name);
  if (index < 0)
    throw EQuenbyError(QStringLiteral("Field \"%1\" not found.").arg(name));
  return index;
}

void TPgReader::CheckRow(int field) const {
  FieldName(field);
  if (!FRow)
    throw EQuenbyError(QStringLiteral("There is no current row to read."));
}

bool TPgReader::IsNull(int field) const {
  CheckRow(field);
  return pgrow::IsNull(FRow->Handle(), 0, field);
}

QByteArrayView TPgReader::View(int field) const {
  if (IsNull(field))
    return {};
  const QByteArrayView raw = pgrow::Bytes(FRow->Handle(), 0, field);
  // dText and dSkipVersion return views straight into the row. Every other decoding is built once
  // per row and cached, so repeated reads of a field decode it once.
  switch (FDecode[field]) {
  case dText:
    return raw;
  case dSkipVersion:
    // Binary jsonb starts with a version byte, and only 1 is accepted; the rest is the JSON text.
    if (raw.isEmpty() || raw[0] != 1)
      throw EQuenbyError(QStringLiteral("The server sent jsonb in an unknown format."));
    return raw.sliced(1);
  default:
    if (!FHasDecoded[field]) {
      FDecoded[field] = Decoded(field);
      FHasDecoded[field] = true;
    }
    return QByteArrayView(FDecoded[field]);
  }
}

QByteArray TPgReader::Decoded(int field) const {
  const QByteArrayView raw = pgrow::Bytes(FRow->Handle(), 0, field);
  const char *value = raw.data();
  const qsizetype length = raw.size();
  // Indexed by TDecode in declaration order; 0 means no fixed binary size. A 4-byte value in an
  // int8 field raises.
  static constexpr int Sizes[] = {0, 0, 2, 4, 8, 4, 1, 16, 0};
  const TDecode decode = FDecode[field];
  if (Sizes[decode] && length != Sizes[decode])
    throw EQuenbyError(
        QStringLiteral("The server sent a value of an unexpected size for field \"%1\".")
            .arg(FColumns[field].Name));
  switch (decode) {
  case dInt2:
    // Binary integers come in network (big-endian) order: bytes 00 00 01 2C as int4 give "300".
    return QByteArray::number(qFromBigEndian<qint16>(value));
  case dInt4:
    return QByteArray::number(qFromBigEndian<qint32>(value));
  case dInt8:
    return QByteArray::number(qFromBigEndian<qint64>(value));
  case dOid:
    return QByteArray::number(qFromBigEndian<quint32>(value));
  case dBool:
    return value[0] ? "t" : "f";
  case dUuid:
    return FormatUuid(value);
  case dHexBytea:
    // Text-transfer bytea is either the hex form after \x (\x4142 gives "AB") or the older escape
    // form.
    if (length >= 2 && value[0] == '\\' && value[1] == 'x')
      return DecodeHex(value + 2, length - 2);
    return DecodeEscape(value, length);
  default:
    return QByteArray(value, length);
  }
}

QByteArray TPgReader::AsBytes(int field) const {
  // View runs first so that a decodable field is decoded and cached; the cached QByteArray is then
  // returned with shared data instead of a copy of the view.
  const QByteArrayView view = View(field);
  if (FHasDecoded[field])
    return FDecoded[field];
  return view.toByteArray();
}

TPgKeptValue TPgReader::Keep(int field) const {
  // The held value keeps alive whichever buffer its view points into. Decoded bytes share the
  // cache's data, so they outlive the next Next clearing FDecoded; a raw view keeps the row's
  // shared result.
  TPgKeptValue held;
  held.FNull = IsNull(field);
  if (held.FNull)
    return held;
  held.FView = View(field);
  if (FHasDecoded[field])
    held.FDecoded = FDecoded[field];
  else
    held.FRow = FRow;
  return held;
}

void TPgReader::ReceiveUntil(int wakeFd, qint64 budget) {
  const int socket = FActive ? PQsocket(FConn) : -1;
  // Where the socket cannot say what libpq took in, its buffer cannot be
  // bounded: nothing is read ahead there.
  bool receiving = socket >= 0 && FTakenBase >= 0;
  for (;;) {
    pollfd watched[2] = {{wakeFd, POLLIN, 0}, {socket, POLLIN, 0}};
    // Bytes taken in but not yet made into rows: with a base of 1000, 9000 taken and 5000 parsed,
    // 3000 are pending. The socket is watched only while that stays under budget.
    const bool listen = receiving && BytesTakenFrom(socket) - FTakenBase - FParsedBytes < budget;
    // With no timeout, poll returns only when wakeFd has data, or the socket does while it is
    // watched.
    const int ready = ::poll(watched, listen ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR)
      return;
    // A failed or interrupted poll, or a readable wakeFd, ends the call.
    if (ready <= 0 || watched[0].revents)
      return;
    // A failed PQconsumeInput stops reading ahead for the rest of this call.
    if ((watched[1].revents & (POLLIN | POLLHUP | POLLERR)) && !PQconsumeInput(FConn))
      receiving = false;
  }
}

QString TPgReader::AsString(int field) const {
  if (IsNull(field))
    return {};
  // bytea goes through AsBytes, so both transfers give raw bytes, then shows as \x and lowercase
  // hex.
  if (FColumns[field].BaseTypeOid == pgoid::Bytea)
    return QStringLiteral("\\x") + QString::fromLatin1(AsBytes(field).toHex());
  return QString::fromUtf8(View(field));
}
