#pragma once
// Runs an export task with the exporter it owns.

#include "conversion/export/LobExporter.h"
#include "conversion/sessions/LobExportSession.h"
#include "tasks/ConverterSessionExecutor.h"

class TLobExportSessionExecutor
    : public TConverterSessionExecutor<TLobExporter, TLobExportSession> {
public:
  // The exporter of the application's LOB object factory.
  TLobExportSessionExecutor();
  // An exporter of the caller's.
  explicit TLobExportSessionExecutor(std::unique_ptr<TLobExporter> converter);
  // Freeing the exporter stops it and frees its status.
  ~TLobExportSessionExecutor() override;

protected:
  QString ExecutorName() const override { return QStringLiteral("TLobExportSessionExecutor"); }
  QString SessionKind() const override { return QStringLiteral("an export"); }
  QString ReportText() const override { return QStringLiteral("Lob Export Has Exception."); }
  void BindSession(TLobExporter &converter, TLobExportSession *session) const override {
    converter.ExportSession = session;
  }
};
