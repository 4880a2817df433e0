#pragma once
// The application object of this program: it owns the long-lived services of
// the run (database object factory, LOB object factory, batch-file creator,
// session manager) and is how every part reaches them.
//
// The services' classes live in higher layers. This layer knows them only by
// name: each is made by a virtual creation operation that the concrete
// application object overrides, and comes with the deleter of the layer that
// made it (a TServicePtr), so the object can free them, in its own order,
// without seeing their classes.

#include "app/DataApp.h"
#include "platform/core/Exception.h"

#include <memory>
#include <type_traits>

class TDBObjectFactory;
class TLobObjectFactory;
class TSessionManager;
class TLogonBatchFileCreator;

template <class T> using TServicePtr = std::unique_ptr<T, void (*)(T *)>;

// No service: what the base creation operations return.
template <class T> TServicePtr<T> NoService() {
  return TServicePtr<T>(nullptr, nullptr);
}
// Takes ownership of a new service; used where T is a complete type.
template <class T> TServicePtr<T> OwnService(T *service) {
  return TServicePtr<T>(service, [](T *p) { delete p; });
}

class TQuenby : public TDataApp {
public:
  ~TQuenby() override;

  // The one application object; throws "TQuenby not create." when there is
  // none. While the services are being built it already answers, with only
  // those built so far.
  static TQuenby &Instance();

  // Builds the application object of class T, then its services; the caller
  // owns it for the whole run. Throws EQuenbyError when an application object
  // exists already or a service cannot be built: in a process started without
  // arguments the exception report is offered first, and whatever was built is
  // released before the exception leaves.
  template <class T, class... A> static std::unique_ptr<T> Create(A &&...args) {
    static_assert(std::is_base_of_v<TQuenby, T>);
    std::unique_ptr<T> app(new T(std::forward<A>(args)...));
    app->BuildServices();
    return app;
  }

  // Borrowed; each is absent only while the services are built (or when the
  // concrete application object makes none).
  TDBObjectFactory *DBObjectFactory() const { return FDBObjectFactory.get(); }
  TLobObjectFactory *LobObjectFactory() const { return FLobObjectFactory.get(); }
  TSessionManager *SessionManager() const { return FSessionManager.get(); }
  TLogonBatchFileCreator *BatchFileCreator() const { return FBatchFileCreator.get(); }

  // The OS name; after a logon also CR LF, "DB Version: " and the server version.
  QString GetSystemInfo() override;

  // Closes the connection and shows the logon form; true when connected.
  virtual bool Logon() = 0;

protected:
  // Throws EQuenbyError when an application object exists already.
  explicit TQuenby(const QStringList &arguments);

  // Called in this order while the object is built. The session manager is
  // given the batch-file creator, which it borrows.
  virtual TServicePtr<TDBObjectFactory> CreateDBObjectFactory();
  virtual TServicePtr<TLobObjectFactory> CreateObjectFactory();
  virtual TServicePtr<TLogonBatchFileCreator> CreateBatchFileCreator();
  virtual TServicePtr<TSessionManager> CreateSessionManager(TLogonBatchFileCreator *creator);

  // The connected server's version; empty when there is no connection.
  virtual QString ConnectedServerVersion();

private:
  void BuildServices();

  TServicePtr<TDBObjectFactory> FDBObjectFactory = NoService<TDBObjectFactory>();
  TServicePtr<TLobObjectFactory> FLobObjectFactory = NoService<TLobObjectFactory>();
  TServicePtr<TSessionManager> FSessionManager = NoService<TSessionManager>();
  TServicePtr<TLogonBatchFileCreator> FBatchFileCreator = NoService<TLogonBatchFileCreator>();
};
