#pragma once
// Makes the converters the session executors run: the export and the import,
// each on the connection of the application's database object factory. The
// caller owns what it gets.

#include <memory>

class TLobExporter;
class TLobImporter;

class TLobObjectFactory {
public:
  TLobObjectFactory() = default;
  virtual ~TLobObjectFactory();
  TLobObjectFactory(const TLobObjectFactory &) = delete;
  TLobObjectFactory &operator=(const TLobObjectFactory &) = delete;

  // Raise EQuenbyError when there is no application object or it has no
  // database object factory.
  virtual std::unique_ptr<TLobImporter> CreateImporter();
  std::unique_ptr<TLobExporter> CreateExporter();
};
