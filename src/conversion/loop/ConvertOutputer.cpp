#include "conversion/loop/ConvertOutputer.h"

#include "conversion/loop/ConvertStatus.h"
#include "platform/core/Exception.h"

TConvertOutputer::TConvertOutputer() : FSelf(std::make_shared<TConvertOutputer *>(this)) {}

TConvertOutputer::~TConvertOutputer() {
  *FSelf = nullptr;
}

void TConvertOutputer::Prepare() {
  if (!FStatus)
    throw EQuenbyError(QStringLiteral("The outputer has no conversion status to follow."));
  const std::weak_ptr<TConvertOutputer *> self = FSelf;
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
