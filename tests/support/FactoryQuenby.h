#pragma once
// The smallest application object with the program's database object factory,
// for code that asks the application for its connection or its dialect.

#include "app/Quenby.h"
#include "db/DBObjectFactory.h"

class TFactoryQuenby : public TQuenby {
public:
  explicit TFactoryQuenby(const QStringList &arguments) : TQuenby(arguments) {}
  TDBLogonOption *GetSourceLogonOption() override { return nullptr; }
  TDBLogonOption *GetTargetLogonOption() override { return nullptr; }
  bool Logon() override { return false; }

protected:
  TServicePtr<TDBObjectFactory> CreateDBObjectFactory() override {
    return OwnService(new TDBObjectFactory("PostgreSQL"));
  }
};
