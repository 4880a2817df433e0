#pragma once
// Turns TPgValue lists into libpq's parameter arrays, keeping the buffers alive
// for the call. Used by TPgConnection and TPgReader only.

#include "platform/data/FieldTypes.h"
#include "platform/data/PgValue.h"

#include <QList>
#include <vector>

class TPgBoundParams {
public:
  // Types to prepare a statement with: bytea for bytes, a typed or binary
  // value's own type, the rest left to the server.
  static std::vector<TPgOid> DeclaredTypes(const QList<TPgValue> &params);
  // Whether a text LOB's wire form depends on the type the server gives its parameter.
  static bool NeedsServerTypes(const QList<TPgValue> &params);

  // baseTypes: the parameters' base types as the server resolved them, or empty
  // when the statement was not described (then text LOBs go as plain text bytes).
  TPgBoundParams(const QList<TPgValue> &params, const QList<TPgOid> &baseTypes);

  int Count() const { return int(FValues.size()); }
  const TPgOid *Types() const { return FTypes.data(); }
  const char *const *Values() const { return FValues.data(); }
  const int *Lengths() const { return FLengths.data(); }
  const int *Formats() const { return FFormats.data(); }

private:
  void Add(const TPgValue &value, TPgOid baseType);
  void AddText(const QByteArray &text, TPgOid type);
  void AddBinary(const QByteArray &bytes, TPgOid type);

  std::vector<QByteArray> FKeep;
  std::vector<TPgOid> FTypes;
  std::vector<const char *> FValues;
  std::vector<int> FLengths;
  std::vector<int> FFormats;
};
