#pragma once
// An outputer that follows one conversion status: Prepare points the status's
// four callbacks at this outputer's handlers. An outputer may serve several
// runs, one status at a time; a status that fires after its outputer is gone
// reaches nothing.

#include "conversion/loop/Outputer.h"

#include <memory>

class TConvertStatus;

class TConvertOutputer : public TOutputer {
public:
  TConvertOutputer();
  ~TConvertOutputer() override;

  // Borrowed; call before Prepare, and Prepare before the converter's Run.
  void SetStatus(TConvertStatus *status) { FStatus = status; }
  TConvertStatus *Status() const { return FStatus; }

  // Binds OnError, OnStart, OnFinish and OnProgress of the status, replacing
  // whatever they were bound to. Raises EQuenbyError without a status.
  void Prepare() override;

  // Tells a failure that ended the run of the status followed: its message,
  // then, for a run that had begun (counted and marked), the summary of what
  // was done before it. The run has ended already, so whatever fails while it
  // is told goes to the global log and never hides that failure.
  void OutputRunFailure(const QString &message, bool runBegun) noexcept;

protected:
  virtual void DoError() = 0;
  virtual void DoStart() = 0;
  virtual void DoFinish() = 0;
  virtual void DoProgress() = 0;

private:
  TConvertStatus *FStatus = nullptr;
  // Shared with the bound callbacks, which do nothing once it is reset.
  std::shared_ptr<TConvertOutputer *> FSelf;
};
