#pragma once
// How libpq failures become EQuenbyError: the server's primary message, with
// its detail where there is one, on one line, and the SQLSTATE beside it.

#include "platform/core/Exception.h"

struct pg_conn;
struct pg_result;

// libpq's own message text on one line (line breaks and tab runs become one blank).
QString PgOneLine(const char *message);

// The error of a failed result, or of the connection when there is no result.
EQuenbyError PgError(const pg_result *result, const pg_conn *conn);
