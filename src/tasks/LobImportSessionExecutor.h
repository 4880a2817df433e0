#pragma once
// Runs an import task with the importer it owns.

#include "tasks/SessionExecutor.h"

#include <memory>

class TLobImporter;

class TLobImportSessionExecutor : public TSessionExecutor {
public:
  // The importer of the application's LOB object factory.
  TLobImportSessionExecutor();
  // An importer of the caller's.
  explicit TLobImportSessionExecutor(std::unique_ptr<TLobImporter> converter);
  ~TLobImportSessionExecutor() override;

  // The session must be an import session.
  bool Execute() override;
  void StopExecution() override;
  const TConvertStatus *Status() const override;

  TLobImporter &Converter() const { return *FConverter; }

private:
  std::unique_ptr<TLobImporter> FConverter;
};
