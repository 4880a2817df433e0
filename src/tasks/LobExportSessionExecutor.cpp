/*
 * Gives the export executor its exporter: either one from the application's LOB object factory or
 * one the caller supplies.
 */
#include "tasks/LobExportSessionExecutor.h"

#include "tasks/AppLobObjectFactory.h"

TLobExportSessionExecutor::TLobExportSessionExecutor()
    : TLobExportSessionExecutor(AppLobObjectFactory().CreateExporter()) {}

TLobExportSessionExecutor::TLobExportSessionExecutor(std::unique_ptr<TLobExporter> converter)
    : TConverterSessionExecutor(std::move(converter)) {}

TLobExportSessionExecutor::~TLobExportSessionExecutor() = default;
