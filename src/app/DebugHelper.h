#pragma once
// The debug memory log: every message on "Global", capped at 512 KiB, shown by
// the log viewer and attached to the exception report.

#include <QString>

class TDebugHelper {
public:
  TDebugHelper() = delete;

  static constexpr qint32 DebugLogMaxLength = 524288;

  // Creates the debug memory log and adds it to "Global"; a second call does nothing.
  static void Init();
  // Detaches and releases the debug memory log.
  static void Finalise();

  // The log's text, empty when there is no debug memory log.
  static QString GetLog();
  static void Clear();
};
