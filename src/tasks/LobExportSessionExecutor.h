#pragma once
// Runs an export task with the exporter it owns.

#include "tasks/SessionExecutor.h"

#include <memory>

class TLobExporter;

class TLobExportSessionExecutor : public TSessionExecutor {
public:
  // The exporter of the application's LOB object factory.
  TLobExportSessionExecutor();
  // An exporter of the caller's.
  explicit TLobExportSessionExecutor(std::unique_ptr<TLobExporter> converter);
  ~TLobExportSessionExecutor() override;

  // The session must be an export session.
  bool Execute() override;
  void StopExecution() override;
  const TConvertStatus *Status() const override;

  TLobExporter &Converter() const { return *FConverter; }

private:
  std::unique_ptr<TLobExporter> FConverter;
};
