#pragma once
// The one way an identifier is written into SQL: always in double quotes, each
// inner double quote doubled, so that no name can leave its quotes and a name
// that merely looks quoted is still the name it holds.

#include <QString>

QString PgQuoteIdentifier(const QString &name);
