#include "tasks/LobExportSessionExecutor.h"

#include "conversion/sessions/LobExportSession.h"
#include "conversion/export/LobExporter.h"
#include "tasks/AppLobObjectFactory.h"

TLobExportSessionExecutor::TLobExportSessionExecutor()
    : TLobExportSessionExecutor(AppLobObjectFactory().CreateExporter()) {}

TLobExportSessionExecutor::TLobExportSessionExecutor(std::unique_ptr<TLobExporter> converter)
    : FConverter(std::move(converter)) {}

// Freeing the exporter stops it and frees its status.
TLobExportSessionExecutor::~TLobExportSessionExecutor() = default;

bool TLobExportSessionExecutor::Execute() {
  auto *session = dynamic_cast<TLobExportSession *>(Session());
  if (!session)
    throw EQuenbyError(QStringLiteral("TLobExportSessionExecutor needs an export session."));
  FConverter->ExportSession = session;
  return RunConverter(*FConverter, QStringLiteral("TLobExportSessionExecutor"),
                      QStringLiteral("Lob Export Has Exception."));
}

void TLobExportSessionExecutor::StopExecution() {
  FConverter->Stop();
}

const TConvertStatus *TLobExportSessionExecutor::Status() const {
  return &FConverter->Status();
}
