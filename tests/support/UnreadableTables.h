#pragma once
// The ways a table whose rows a grid shows stops being readable while they
// are shown, for the data layer's tests and the window's alike, and the
// table they are tried on: 1,000 rows, wide enough that a keyless table's
// first range of blocks holds only a few hundred.
//
// A table named with "@" is the suite's, made before each case; any other
// is made by the case's own statements. In the statements "@" before a name
// is the suite's schema and a dot, "@blind" the suite's role that may not
// read the table (see SuiteRole.h), "{columns}" the table's columns, keyed
// or not, and "{rows}" its rows.

#include "support/SuiteRole.h"

#include <QString>
#include <vector>

namespace testenv {

struct TUnreadableCase {
  const char *Name;
  const char *Table;
  std::vector<const char *> Before; // on the program's session, before the read
  const char *Break;                // on the program's session, after the first page
  const char *Outside;              // or on another session
  const char *Mend;                 // on the program's session, where it can be read again
  const char *MendOutside;          // or on another session
  const char *Said;                 // in why no more rows come
  bool ReadsAgain;                  // Refresh reads the table anew (after any mend)
};

inline constexpr int UnreadableRows = 1000;

// clang-format off
inline const std::vector<TUnreadableCase> &UnreadableCases() {
  static const std::vector<TUnreadableCase> cases{
      {"dropped in another tab", "@gone", {},
       "drop table @gone", nullptr, nullptr, nullptr, "does not exist", false},
      {"renamed from outside", "@moved", {},
       nullptr, "alter table @moved rename to moved2",
       nullptr, "alter table @moved2 rename to moved", "does not exist", true},
      {"a column dropped from outside", "@narrowed", {},
       nullptr, "alter table @narrowed drop column pad", nullptr, nullptr, "does not exist", true},
      {"dropped inside the open transaction, then rolled back", "@undone", {"begin"},
       "drop table @undone", nullptr, "rollback", nullptr, "does not exist", true},
      {"a temporary table gone at commit", "tmp_rows",
       {"begin", "create temporary table tmp_rows ({columns}) on commit drop",
        "insert into tmp_rows {rows}"},
       "commit", nullptr, nullptr, nullptr, "does not exist", false},
      {"a role that may not read it", "@hidden", {},
       "set role @blind", nullptr, "reset role", nullptr, "permission denied", true},
  };
  return cases;
}
// clang-format on

// The ways the name a grid's rows are read by comes to name another table
// while they are shown, a table of the same columns and keys whose rows read
// "new ..." where the grid's read "row ...". The program's session finds
// names in pg_temp first, then the suite's schema; the grid's table is
// "swapped" there.
struct TReplacedCase {
  const char *Name;
  std::vector<const char *> Outside; // on another session
  std::vector<const char *> Session; // on the program's session
  // The grid's own table can no longer be reached by the name it was read by.
  bool Replaced;
};

// clang-format off
inline const std::vector<TReplacedCase> &ReplacedCases() {
  static const std::vector<TReplacedCase> cases{
      {"dropped and made again", {"drop table @swapped cascade",
                                  "create table @swapped ({columns})",
                                  "insert into @swapped {newrows}"}, {}, true},
      {"dropped and made again, empty", {"drop table @swapped cascade",
                                         "create table @swapped ({columns})"}, {}, true},
      {"renamed away, another renamed in",
       {"alter table @swapped rename to swapped_old", "create table @swapped_new ({columns})",
        "insert into @swapped_new {newrows}", "alter table @swapped_new rename to swapped"},
       {}, true},
      {"a temporary table of the same name made in the session", {},
       {"create temporary table swapped ({columns})", "insert into swapped {newrows}"}, false},
  };
  return cases;
}
// clang-format on

inline QString UnreadableSql(const QString &sql, const QString &schema, bool keyed = true) {
  return QString(sql)
      .replace("{newrows}",
               QString("select g, 'new ' || g, repeat('.', 400) from generate_series(1, %1) g")
                   .arg(UnreadableRows))
      .replace("{columns}",
               keyed ? "id int primary key, v text, pad text" : "id int, v text, pad text")
      .replace("{rows}",
               QString("select g, 'row ' || g, repeat('.', 400) from generate_series(1, %1) g")
                   .arg(UnreadableRows))
      .replace("@blind", "pgq_" + schema + "_blind")
      .replace("@", schema + ".");
}

} // namespace testenv
