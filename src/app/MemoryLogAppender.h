#pragma once
// Keeps time-stamped log lines in memory with a size cap, for the log viewer
// and the exception report. The size is tested on every 1001st append; when the
// text has grown past the cap it is cut to "......" and its tail.

#include "app/LogAppender.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <mutex>

class TMemoryLogAppender final : public TLogAppender {
public:
  TMemoryLogAppender() = default;
  ~TMemoryLogAppender() override;

  // Adds the local time as "yyyy-MM-dd HH:mm:ss:zzz", a TAB and the message.
  void Append(const QString &message) override;

  // Every kept line followed by CR LF.
  QString GetText() const;
  QStringList Lines() const;
  void Clear();

  // The cap in bytes of UTF-8 text; 0 means no cap.
  qint32 MaxLength() const;
  void SetMaxLength(qint32 maxLength);

  static QString FormatLine(const QDateTime &time, const QString &message);

private:
  void AddLineLocked(const QString &line);
  void TrimToMaxLengthLocked();

  mutable std::mutex Mutex;
  qint32 TrimCounter = 0;
  QStringList FLines;
  qint32 FMaxLength = 0;
  // Bytes of GetText kept up to date on every change, so the size test needs
  // no text to be built.
  qint64 TextBytes = 0;
};
