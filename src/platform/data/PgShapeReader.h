#pragma once
// What a grid's result is, learned once per open before its rows are read:
// its table, key and the column behind each field (or why it cannot be
// edited), how its key compares and is found again exactly, and the settings
// the rows are read under. Only catalog reads and the statement's plan: nothing runs it.

#include "platform/data/PgPlan.h"
#include "platform/data/PgResultShape.h"

#include <QRegularExpressionMatch>

// Fills shape (whose Fields are the statement's description) from the
// catalog and, where it must, the plan.
void PgLearnShape(TPgConnection &connection, const QString &sql, TPgResultShape &shape,
                  TPgPlan &plan);

// A plain read: "select *" or a list of column names (captured first), from
// one table (captured second), nothing else; reading it again changes nothing.
QRegularExpressionMatch PgPlainRead(const QString &sql);

// The statement's first word, in lower case, past comments and opening parentheses.
QString PgFirstWord(const QString &sql);
