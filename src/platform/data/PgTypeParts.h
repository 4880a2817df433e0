#pragma once
// What types are made of, walked in SQL once for every question asked of
// it (which key types read back exactly from their binary form, which types
// may run a hidden function): a domain's base type, an array's element (also
// of a fixed-length array such as point), a composite's attributes, a range's
// subtype and, from version 14, a multirange's, down to the types that are
// made of nothing.

#include "platform/data/PgConnection.h"

// A recursive common table expression name(top, part), to follow "WITH
// RECURSIVE" or a comma: each type that seeds (a query of one column of
// type oids) gives is a top, and every type it is made of, itself included,
// is one of its parts.
QString PgTypePartsCte(TPgConnection &connection, const QString &name, const QString &seeds);
