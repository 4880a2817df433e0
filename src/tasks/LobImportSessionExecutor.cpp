#include "tasks/LobImportSessionExecutor.h"

#include "conversion/sessions/LobImportSession.h"
#include "conversion/import/LobImporter.h"
#include "tasks/AppLobObjectFactory.h"

TLobImportSessionExecutor::TLobImportSessionExecutor()
    : TLobImportSessionExecutor(AppLobObjectFactory().CreateImporter()) {}

TLobImportSessionExecutor::TLobImportSessionExecutor(std::unique_ptr<TLobImporter> converter)
    : FConverter(std::move(converter)) {}

// Freeing the importer stops it and frees its status.
TLobImportSessionExecutor::~TLobImportSessionExecutor() = default;

bool TLobImportSessionExecutor::Execute() {
  auto *session = dynamic_cast<TLobImportSession *>(Session());
  if (!session)
    throw EQuenbyError(QStringLiteral("TLobImportSessionExecutor needs an import session."));
  FConverter->ImportSession = session;
  return RunConverter(*FConverter, QStringLiteral("TLobImportSessionExecutor"),
                      QStringLiteral("Lob Import Has Exception."));
}

void TLobImportSessionExecutor::StopExecution() {
  FConverter->Stop();
}

const TConvertStatus *TLobImportSessionExecutor::Status() const {
  return &FConverter->Status();
}
