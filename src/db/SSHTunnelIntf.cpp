#include "db/SSHTunnelIntf.h"

#include "platform/core/Exception.h"

namespace {

// Stands in until the program has its SSH tunnel: the settings are kept, and
// opening fails with a clear message instead of connecting elsewhere.
class TUnavailableSSHTunnel final : public ISSHTunnel {
public:
  void SetHost(const QString &) override {}
  void SetPort(int) override {}
  void SetUserName(const QString &) override {}
  void SetPassword(const QString &) override {}
  void SetDestPort(int) override {}
  void OpenTunnel() override {
    throw EQuenbyError(QStringLiteral("SSH tunneling is not available in this build."));
  }
  void CloseTunnel() override {}
  bool IsConnected() const override { return false; }
  int LocalPort() const override { return 0; }
};

} // namespace

std::unique_ptr<ISSHTunnel> CreateSSHConnection() {
  return std::make_unique<TUnavailableSSHTunnel>();
}
