#pragma once
// Batch options that first store the current logon in the task file (sections
// "SourceDB" and "TargetDB"), so that the batch run logs on by itself. The
// task file then holds the logon and is left readable by its owner only.

#include "tasks/BatchOptions.h"

class TLogonOption;

class TLogonBatchOptions : public TBatchOptions {
public:
  // Both borrowed; either may be absent. In this program they are the same
  // object, the logon of the current connection.
  TLogonOption *SourceOption = nullptr;
  TLogonOption *TargetOption = nullptr;

  // Each logon's own checks but for its password first, then those of the
  // base.
  bool Validate() override;
  // The logon sections into the task file, then the batch file. A failure in
  // the second step leaves the task file changed.
  void Generate() override;
  // That the task file holds the logon, and, when a password is not kept
  // with it, where the unattended run finds it; for a logon through the SSH
  // tunnel, that the run has no SSH password but the one kept.
  QStringList Notes() const override;

  void WriteLogonSections();
};
