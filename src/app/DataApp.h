#pragma once
// The application object of a program that works on a database: the defaults
// of data runs and the logon options the batch-file creator writes into task
// files.

#include "app/App.h"

#include <QtGlobal>

class TDBLogonOption;

// The upper bound of the windowed progress display's step; 1000 once
// TDataApp::InitDefaults has run.
extern qint32 MaxProgressStep;

class TDataApp : public TApp {
public:
  // The one application object; throws "TDataApp not create." when there is none.
  static TDataApp &Instance();

  void InitDefaults() override;

  // Filled by the concrete application object, which knows the database layer.
  // Borrowed: the application object keeps them.
  virtual TDBLogonOption *GetSourceLogonOption() = 0;
  virtual TDBLogonOption *GetTargetLogonOption() = 0;

protected:
  using TApp::TApp;
};
