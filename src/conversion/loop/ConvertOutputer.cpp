/*
 * Points a status's four callbacks at this outputer's handlers through a shared cell that the
 * destructor clears, so a callback fired after the outputer is gone does nothing; it also reports
 * a failure that ended a run, sending anything thrown while reporting to the global log.
 */
#include "conversion/loop/ConvertOutputer.h"

#include "app/App.h"
#include "app/Log.h"
#include "conversion/loop/ConvertStatus.h"
#include "platform/core/Exception.h"

#include <functional>

TConvertOutputer::TConvertOutputer() : FSelf(std::make_shared<TConvertOutputer *>(this)) {}

TConvertOutputer::~TConvertOutputer() {
  *FSelf = nullptr;
}

void TConvertOutputer::Prepare() {
  if (!FStatus)
    throw EQuenbyError(QStringLiteral("The outputer has no conversion status to follow."));
  const std::weak_ptr<TConvertOutputer *> self = FSelf;
  // The inner lambda copies self, so the callbacks stay valid after Prepare returns.
  const auto bind = [&self](void (TConvertOutputer::*handler)()) {
    return [self, handler](TConvertStatus &) {
      if (const auto alive = self.lock(); alive && *alive)
        ((*alive)->*handler)();
    };
  };
  FStatus->OnError = bind(&TConvertOutputer::DoError);
  FStatus->OnStart = bind(&TConvertOutputer::DoStart);
  FStatus->OnFinish = bind(&TConvertOutputer::DoFinish);
  FStatus->OnProgress = bind(&TConvertOutputer::DoProgress);
}

void TConvertOutputer::OutputRunFailure(const QString &message, bool runBegun) noexcept {
  const auto quietly = [](const std::function<void()> &step) noexcept {
    try {
      step();
    } catch (...) {
      TLog::Global().Error(TApp::CurrentExceptionMessage());
    }
  };
  quietly([&] { Output(message); });
  // Only a begun run gets the finish summary.
  if (runBegun && FStatus)
    quietly([this] { FStatus->MarkFinish(); });
}
