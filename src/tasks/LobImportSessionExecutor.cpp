/*
 * Gives the import executor its importer: either one from the application's LOB object factory or
 * one the caller supplies.
 */
#include "tasks/LobImportSessionExecutor.h"

#include "tasks/AppLobObjectFactory.h"

TLobImportSessionExecutor::TLobImportSessionExecutor()
    : TLobImportSessionExecutor(AppLobObjectFactory().CreateImporter()) {}

TLobImportSessionExecutor::TLobImportSessionExecutor(std::unique_ptr<TLobImporter> converter)
    : TConverterSessionExecutor(std::move(converter)) {}

TLobImportSessionExecutor::~TLobImportSessionExecutor() = default;
