// Opens a table in the SQL window's grid model the way the window does, for
// bench/run.sh (data set G):
//
//   pgq_bench_grid SCHEMA TABLE LOBFIELD [plain|filtered|view]
//
// "plain" (the default) opens SELECT * FROM the table, a plain read that the
// dataset reads in pages by the key; "filtered" adds a WHERE clause that keeps
// every row, an editable result that a held cursor keeps with long values as
// their prefix and length; "view" opens SELECT * FROM TABLE_view, a view over
// the table, whose read-only result a held cursor keeps whole on the server.
// It logs on with the standard libpq variables PGHOST, PGPORT, PGUSER,
// PGPASSWORD and PGDATABASE, and writes one line per step to standard output:
// step, seconds, rows in the model, peak resident memory of the process (KiB),
// and a note. Steps: "open" (the statement opened and its first rows in the
// model; the note is the bytes of the server's temporary files then, which a
// held result keeps until the grid closes), "count" (the record count of the
// status bar), "value" (the first row's whole LOB read, LOBFIELD "-" for none)
// and "scroll" (every row fetched as a grid scrolled to the end would fetch
// them).

#include "platform/data/PgDataSetModel.h"
#include "platform/data/PgIdentifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

namespace {

QString Env(const char *name) {
  return QString::fromLocal8Bit(qgetenv(name));
}

qint64 PeakKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

int Run(const QStringList &args) {
  TPgConnectParams params;
  params.Host = Env("PGHOST");
  params.Port = Env("PGPORT").toInt();
  params.User = Env("PGUSER");
  params.Password = Env("PGPASSWORD");
  params.Database = Env("PGDATABASE");
  TPgConnection connection;
  connection.Connect(params);
  TPgDataSet dataSet(connection);
  TPgDataSetModel model(dataSet);
  auto report = [&](const char *step, const QElapsedTimer &timer, const QString &extra = {}) {
    std::printf("%s\t%.3f\t%d\t%lld\t%s\n", step, double(timer.nsecsElapsed()) / 1e9,
                model.rowCount(), static_cast<long long>(PeakKiB()), qUtf8Printable(extra));
    std::fflush(stdout);
  };

  QElapsedTimer timer;
  timer.start();
  const QString mode = args.size() > 4 ? args.at(4) : QStringLiteral("plain");
  const bool view = mode == QLatin1String("view");
  dataSet.Open(QStringLiteral("SELECT * FROM %1.%2%3")
                   .arg(PgQuoteIdentifier(args.at(1)),
                        PgQuoteIdentifier(args.at(2) + (view ? QStringLiteral("_view") : "")),
                        mode == QLatin1String("filtered") ? QStringLiteral(" WHERE id IS NOT NULL")
                                                          : QString()));
  const double opened = double(timer.nsecsElapsed()) / 1e9;
  if (model.rowCount() == 0)
    throw EQuenbyError(QStringLiteral("The table has no rows."));
  const qint64 temporary = connection
                               .FirstValue(QStringLiteral(
                                   "SELECT coalesce(sum(size), 0) FROM pg_catalog.pg_ls_tmpdir()"))
                               .value_or(QStringLiteral("0"))
                               .toLongLong();
  std::printf("open\t%.3f\t%d\t%lld\ttemporary files %.1f MiB\n", opened, model.rowCount(),
              static_cast<long long>(PeakKiB()), double(temporary) / (1024 * 1024));
  std::fflush(stdout);

  timer.start();
  const qint64 count = dataSet.RecordCount();
  report("count", timer, QString::number(count));

  if (args.at(3) != QLatin1String("-")) {
    timer.start();
    const QByteArray value = dataSet.Value(0, dataSet.FieldIndex(args.at(3)));
    report("value", timer, QStringLiteral("%1 bytes").arg(value.size()));
  }

  timer.start();
  while (model.canFetchMore({}))
    model.fetchMore({});
  report("scroll", timer);
  if (model.rowCount() != count)
    throw EQuenbyError(
        QStringLiteral("The model holds %1 rows of %2.").arg(model.rowCount()).arg(count));
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 4 && args.size() != 5) {
    std::fputs("usage: pgq_bench_grid SCHEMA TABLE LOBFIELD [plain|filtered|view]\n", stderr);
    return 1;
  }
  try {
    return Run(args);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "pgq_bench_grid: %s\n", e.what());
  }
  return 1;
}
