#pragma once
// The main window's handle on the database object factory: log off and ask
// whether the connection is open.

class TDBObjectFactory;

class TDBFacade {
public:
  // Borrowed.
  void SetDBObjectFactory(TDBObjectFactory *factory) { FDBObjectFactory = factory; }
  TDBObjectFactory *DBObjectFactory() const { return FDBObjectFactory; }

  // Closes the connection and the SSH tunnel; true when the connection is
  // closed afterwards (also when there is no factory, as nothing is open).
  bool Logoff();
  // False when there is no factory.
  bool IsConnected() const;

private:
  TDBObjectFactory *FDBObjectFactory = nullptr;
};
