/*
 * Maps a NULL or invalid value to an empty buffer, and an empty buffer back to an empty byte value
 * that is not NULL.
 */
#include "ui/viewers/VariantStreams.h"

void VariantToStream(const QVariant &value, QByteArray &stream) {
  if (value.isNull() || !value.isValid()) {
    stream.clear();
    return;
  }
  stream = value.toByteArray();
}

QVariant StreamToVariant(const QByteArray &stream) {
  if (stream.isEmpty())
    return QVariant(QByteArray("", 0));
  return QVariant(stream);
}
