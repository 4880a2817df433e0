#pragma once
// Runs an import task with the importer it owns.

#include "conversion/import/LobImporter.h"
#include "conversion/sessions/LobImportSession.h"
#include "tasks/ConverterSessionExecutor.h"

class TLobImportSessionExecutor
    : public TConverterSessionExecutor<TLobImporter, TLobImportSession> {
public:
  // The importer of the application's LOB object factory.
  TLobImportSessionExecutor();
  // An importer of the caller's.
  explicit TLobImportSessionExecutor(std::unique_ptr<TLobImporter> converter);
  // Freeing the importer stops it and frees its status.
  ~TLobImportSessionExecutor() override;

protected:
  QString ExecutorName() const override { return QStringLiteral("TLobImportSessionExecutor"); }
  QString SessionKind() const override { return QStringLiteral("an import"); }
  QString ReportText() const override { return QStringLiteral("Lob Import Has Exception."); }
  void BindSession(TLobImporter &converter, TLobImportSession *session) const override {
    converter.ImportSession = session;
  }
};
