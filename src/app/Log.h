#pragma once
// The registry of named loggers. Names are matched without regard to case;
// "Global" is the logger every part writes to and "cmdline" carries the run log
// of a command-line run.

#include "app/Logger.h"

#include <QString>

class TLog {
public:
  TLog() = delete;

  // The logger registered under the name, created and registered on first use.
  // The reference stays valid until Finalise.
  static TLogger &GetLogger(const QString &name);
  static TLogger &Global();

  // Start-up and shut-down of the registry. Finalise releases every logger in
  // registry order; it runs once no other thread logs any more. A logger asked
  // for after Finalise starts a new registry, so logging never fails.
  static void Init();
  static void Finalise();
};
