#include "conversion/LobObjectFactory.h"

#include "conversion/LobExporter.h"
#include "conversion/LobImporter.h"

TLobObjectFactory::~TLobObjectFactory() = default;

std::unique_ptr<TLobImporter> TLobObjectFactory::CreateImporter() {
  return std::make_unique<TLobImporter>();
}

std::unique_ptr<TLobExporter> TLobObjectFactory::CreateExporter() {
  return std::make_unique<TLobExporter>();
}
