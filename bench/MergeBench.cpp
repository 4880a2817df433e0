// Runs one merge the way the merge dialog does (a merge has no task file, so
// the command line cannot run one), for bench/run.sh:
//
//   pgq_bench_merge SCHEMA TABLE LOBFIELD FILE [WHERE]
//
// It logs on with the standard libpq variables PGHOST, PGPORT, PGUSER,
// PGPASSWORD and PGDATABASE. Exit status 0 when every row was written, 2 when
// some rows failed, 1 when the run could not start or was ended by a failure.

#include "app/LogModules.h"
#include "conversion/export/LobMerger.h"
#include "conversion/loop/ConvertStatus.h"
#include "db/DBConnection.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

QString Env(const char *name) {
  return QString::fromLocal8Bit(qgetenv(name));
}

void Connect(TDBConnection &connection) {
  connection.SetProviderName(QStringLiteral("PostgreSQL"));
  connection.SetServer(Env("PGHOST"));
  connection.SetPort(Env("PGPORT").toInt());
  connection.SetUsername(Env("PGUSER"));
  connection.SetPassword(Env("PGPASSWORD"));
  connection.SetDatabase(Env("PGDATABASE"));
  connection.Connect();
}

int Merge(const QStringList &args) {
  TDBConnection connection;
  Connect(connection);
  TLobMerger merger(&connection);
  merger.SetSchema(args.at(1));
  merger.SetTable(args.at(2));
  merger.SetLobField(args.at(3));
  merger.SetFileName(args.at(4));
  merger.SetWhere(args.value(5));
  merger.Run();
  const TConvertStatus &status = merger.Status();
  std::fprintf(stderr, "merged %lld rows, %lld failed\n", static_cast<long long>(status.Done),
               static_cast<long long>(status.Failed));
  if (status.Failed > 0) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(status.ErrorText));
    return 2;
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const TLogModulesScope logging;
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 5 || args.size() > 6) {
    std::fputs("usage: pgq_bench_merge SCHEMA TABLE LOBFIELD FILE [WHERE]\n", stderr);
    return 1;
  }
  try {
    return Merge(args);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pgq_bench_merge: %s\n", e.what());
  }
  return 1;
}
