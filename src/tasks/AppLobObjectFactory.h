#pragma once
// The LOB object factory of the application object, for the executors that
// make their converters through it.

#include "app/Quenby.h"
#include "conversion/LobObjectFactory.h"
#include "platform/core/Exception.h"

// Raises "TQuenby not create." without an application object, and a plain
// message when it has no LOB object factory.
inline TLobObjectFactory &AppLobObjectFactory() {
  TLobObjectFactory *factory = TQuenby::Instance().LobObjectFactory();
  if (!factory)
    throw EQuenbyError(QStringLiteral("The application has no LOB object factory."));
  return *factory;
}
