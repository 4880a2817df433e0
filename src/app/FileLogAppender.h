#pragma once
// Appends one time-stamped line per message to a text file, opening and closing
// the file for each line so that it can be read, moved or deleted meanwhile.
// Also the one routine that writes such lines, shared with the run-log outputer.

#include "app/LogAppender.h"

#include <QDateTime>
#include <QString>
#include <atomic>

class TFileLogAppender final : public TLogAppender {
public:
  // An empty file name makes an appender that writes nothing.
  explicit TFileLogAppender(QString fileName);
  ~TFileLogAppender() override;

  const QString &FileName() const { return FFileName; }

  // A file that cannot be written is reported once on standard error; the
  // appender goes on trying with every later line.
  void Append(const QString &message) override;

private:
  QString FFileName;
  std::atomic<bool> FailureReported{false};
};

// "[" + time as "yyyy-MM-dd HH.mm.ss.zzz" + "] " + line, without the line end.
QString FormatFileLogLine(const QDateTime &time, const QString &line);

// Appends FormatFileLogLine of the local time and the line, ended by CR LF, as
// UTF-8, creating the file (mode 0600) when it does not exist. Does nothing and succeeds
// for an empty file name. Never throws: returns false when the line could not
// be written, with the reason in *error when given.
bool AppendLineToFile(const QString &fileName, const QString &line, QString *error = nullptr);
