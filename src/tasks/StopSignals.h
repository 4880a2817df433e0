#pragma once
// The signals that end an unattended run (SIGTERM, SIGINT, SIGHUP) stop it
// as the Stop button of a dialog does: the record being written is finished,
// the records handled are stored, and the run ends before the next one, so
// no file is left cut off and nothing stored is lost. A second signal of the
// same kind ends the process at once.

#include <QString>

class TStopSignals {
public:
  // Catches the signals from now on.
  TStopSignals();
  // Gives the signals their earlier handling back and clears the stop request.
  ~TStopSignals();
  TStopSignals(const TStopSignals &) = delete;
  TStopSignals &operator=(const TStopSignals &) = delete;

  // The signal that arrived; 0 when none did.
  int Received() const;
  // "SIGTERM", "SIGINT", "SIGHUP", or the number for any other.
  static QString Name(int signal);
};
