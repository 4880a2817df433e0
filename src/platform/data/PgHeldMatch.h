#pragma once
// How "the value of a column, as the row was read" is matched on the server,
// one rule for every statement that must reach the row version read (a
// post's match, a whole value's read): the value as shown, byte for byte.

#include "platform/data/PgResultShape.h"

// The condition that ref (a column of the table behind field) still holds
// held, under the read's settings; digest is the MD5 (hex) of the whole
// value where it was read whole, else empty. Appends its parameters.
QString PgHeldValueMatch(const TPgResultShape &shape, int field, const QString &ref,
                         const TPgHeldValue &held, const QByteArray &digest,
                         QList<TPgValue> &params);
