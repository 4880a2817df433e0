#pragma once
// A role of a test suite's own: roles are the server's, shared by every test
// program, so the suite makes it fresh before its tests and drops it, with
// whatever it was granted or owns, after them.

#include "support/TestEnv.h"

namespace testenv {

inline void CreateSuiteRole(PgAdmin &admin, const QString &role) {
  admin.Exec("DROP ROLE IF EXISTS " + role);
  admin.Exec("CREATE ROLE " + role + " NOLOGIN");
}

inline void DropSuiteRole(PgAdmin &admin, const QString &role) {
  admin.Exec("DROP OWNED BY " + role);
  admin.Exec("DROP ROLE " + role);
}

} // namespace testenv
