/*
 * Turns each TPgValue into one entry of libpq's parallel arrays (type, value pointer, length,
 * format), in order. FKeep owns a copy of each value's bytes so that the pointers live as long as
 * the object. Binary kinds go in format 1 and text in format 0.
 */
#include "platform/data/PgParams.h"

#include "platform/core/Exception.h"

#include <climits>
#include <cstring>

namespace {

// Base types whose binary input is exactly the UTF-8 text.
constexpr TPgOid PlainTextTypes[] = {pgoid::Text, pgoid::Varchar, pgoid::Bpchar, pgoid::Name,
                                     pgoid::Json, pgoid::Xml,     pgoid::Unknown};

bool IsPlainTextType(TPgOid oid) {
  for (TPgOid plain : PlainTextTypes)
    if (plain == oid)
      return true;
  return false;
}

// jsonb's binary input starts with its format version.
constexpr char JsonbVersion = 1;

} // namespace

std::vector<TPgOid> TPgBoundParams::DeclaredTypes(const QList<TPgValue> &params) {
  std::vector<TPgOid> types;
  types.reserve(params.size());
  for (const TPgValue &value : params)
    types.push_back(value.Kind() == TPgValue::vkBytes ? pgoid::Bytea : value.Type());
  return types;
}

bool TPgBoundParams::NeedsServerTypes(const QList<TPgValue> &params) {
  for (const TPgValue &value : params)
    if (value.Kind() == TPgValue::vkTextLob)
      return true;
  return false;
}

TPgBoundParams::TPgBoundParams(const QList<TPgValue> &params, const QList<TPgOid> &baseTypes) {
  const qsizetype count = params.size();
  FKeep.reserve(count);
  // A parameter beyond baseTypes gets 0, the same as when the statement was not described.
  for (qsizetype i = 0; i < count; ++i)
    Add(params[i], i < baseTypes.size() ? baseTypes[i] : 0);
}

void TPgBoundParams::Add(const TPgValue &value, TPgOid baseType) {
  switch (value.Kind()) {
  case TPgValue::vkNull:
    // A NULL is a null pointer of type 0, which libpq sends as SQL NULL and leaves the server to
    // type; the empty FKeep entry keeps the arrays aligned by index.
    FKeep.emplace_back();
    FTypes.push_back(0);
    FValues.push_back(nullptr);
    FLengths.push_back(0);
    FFormats.push_back(0);
    return;
  case TPgValue::vkBytes:
    AddBinary(value.Data(), pgoid::Bytea);
    return;
  case TPgValue::vkBinary:
    AddBinary(value.Data(), value.Type());
    return;
  case TPgValue::vkTextLob:
    // Plain text types read their UTF-8 bytes as binary input, and jsonb's needs its version byte
    // first. Any other base type gets text format, typed 0 so that the server's own resolution
    // stands.
    if (baseType == 0 || IsPlainTextType(baseType))
      AddBinary(value.Data(), 0);
    else if (baseType == pgoid::Jsonb)
      AddBinary(QByteArray(1, JsonbVersion) + value.Data(), 0);
    else
      AddText(value.Data(), 0);
    return;
  default:
    AddText(value.Data(), value.Type());
    return;
  }
}

void TPgBoundParams::AddText(const QByteArray &text, TPgOid type) {
  // libpq reads a text parameter up to its first NUL, which would cut it short unseen.
  if (std::memchr(text.constData(), 0, size_t(text.size())))
    throw EQuenbyError(QStringLiteral("A text value holds a NUL character, which the database "
                                      "cannot store as text."));
  FKeep.push_back(text);
  FTypes.push_back(type);
  FValues.push_back(FKeep.back().constData());
  // A text-format length stays 0, as libpq ignores the lengths of text parameters.
  FLengths.push_back(0);
  FFormats.push_back(0);
}

void TPgBoundParams::AddBinary(const QByteArray &bytes, TPgOid type) {
  // libpq takes lengths as int, so a larger value is refused before it could be truncated.
  if (bytes.size() > INT_MAX)
    throw EQuenbyError(QStringLiteral("A value of %1 bytes is too large to send to the database.")
                           .arg(bytes.size()));
  FKeep.push_back(bytes);
  FTypes.push_back(type);
  FValues.push_back(FKeep.back().constData());
  FLengths.push_back(int(bytes.size()));
  FFormats.push_back(1);
}
