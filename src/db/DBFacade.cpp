/*
 * Forwards log-off to the factory's logon object and reads the connection state through the
 * factory, treating a missing factory as nothing open.
 */
#include "db/DBFacade.h"

#include "db/DBConnection.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"

bool TDBFacade::Logoff() {
  if (!FDBObjectFactory)
    return true;
  FDBObjectFactory->GetDBLogon()->Logoff();
  return !IsConnected();
}

bool TDBFacade::IsConnected() const {
  return FDBObjectFactory && FDBObjectFactory->GetConnection().Connected();
}
