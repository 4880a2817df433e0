/*
 * Builds a new importer or exporter with its default constructor on each call, and the unique_ptr
 * gives the caller sole ownership of it.
 */
#include "conversion/LobObjectFactory.h"

#include "conversion/export/LobExporter.h"
#include "conversion/import/LobImporter.h"

TLobObjectFactory::~TLobObjectFactory() = default;

std::unique_ptr<TLobImporter> TLobObjectFactory::CreateImporter() {
  return std::make_unique<TLobImporter>();
}

std::unique_ptr<TLobExporter> TLobObjectFactory::CreateExporter() {
  return std::make_unique<TLobExporter>();
}
