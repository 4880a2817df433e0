#include "platform/data/PgHeldMatch.h"

namespace {

// A placeholder's text: "$n" of the last parameter added.
QString Last(const QList<TPgValue> &params, qsizetype back = 0) {
  return QStringLiteral("$") + QString::number(params.size() - back);
}

// Text compared byte for byte: never under a case-insensitive or other
// non-deterministic collation.
QString Bytewise(const QString &text) {
  return QStringLiteral("(%1 COLLATE pg_catalog.\"C\")").arg(text);
}

TPgValue HeldParam(const TPgResultShape &shape, int field, const QByteArray &data) {
  return shape.IsBytea(field) ? TPgValue::Bytes(data) : TPgValue::Utf8(data);
}

} // namespace

// A short value is matched by its text form as the type's output gives it
// under the read's settings (what the read showed; a cast to text may
// differ: true becomes "true", char(n) loses its padding): "=" of its type
// may hold for values shown otherwise ('smith' and 'SMITH' under a
// case-insensitive collation, 1.0 and 1.00, '1 day' and '24 hours'), and a
// text that does not read back (a zone abbreviation meaning another zone)
// could not be read as the type at all. Of a long value only its start and
// length are at hand, or the digest of the whole value once read.
QString PgHeldValueMatch(const TPgResultShape &shape, int field, const QString &ref,
                         const TPgHeldValue &held, const QByteArray &digest,
                         QList<TPgValue> &params) {
  if (held.Null)
    return ref + QStringLiteral(" IS NULL");
  const QString whole = shape.WholeValue(field, ref);
  if (!digest.isEmpty()) {
    params << TPgValue::Text(QString::fromLatin1(digest));
    return QStringLiteral("pg_catalog.md5(%1) = %2").arg(whole, Last(params));
  }
  if (held.Length >= 0) {
    params << TPgValue::Integer(held.Length) << HeldParam(shape, field, held.Data);
    const QString start = QStringLiteral("pg_catalog.substr(%1, 1, %2)")
                              .arg(whole, QString::number(TPgResultShape::PrefixChars));
    return QStringLiteral("pg_catalog.octet_length(%1) = %2 AND %3 = %4")
        .arg(whole, Last(params, 1), shape.IsBytea(field) ? start : Bytewise(start), Last(params));
  }
  params << HeldParam(shape, field, held.Data);
  if (shape.IsBytea(field))
    return QStringLiteral("%1 = %2").arg(ref, Last(params));
  return QStringLiteral("%1 = %2").arg(
      Bytewise(QStringLiteral("pg_catalog.format('%s', ") + ref + QLatin1Char(')')), Last(params));
}
