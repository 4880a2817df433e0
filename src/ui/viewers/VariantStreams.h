#pragma once
// The byte viewer's conversions between a field's value (a QVariant holding
// a QByteArray) and the buffer it shows. Both share the bytes instead of
// copying them.

#include <QByteArray>
#include <QVariant>

// A NULL value gives an empty buffer; otherwise the buffer holds the value's
// bytes.
void VariantToStream(const QVariant &value, QByteArray &stream);

// The buffer as a field value: an empty buffer gives an empty value that is
// not NULL, so loading an empty file stores zero bytes rather than NULL.
QVariant StreamToVariant(const QByteArray &stream);
