#pragma once
// The logon dialog as the logon object sees it. The dialog is a window, so
// the window layer implements this and registers its creator with the
// database object factory (TDBObjectFactory::RegisterLogonForm); a run without
// windows registers none and never shows a dialog.

#include "db/FormUseMode.h"

class ISSHTunnel;
class TDBConnection;
class TDBLogonOption;

class IDBLogonForm {
public:
  virtual ~IDBLogonForm() = default;

  // Each is borrowed from the logon object. Setting the connection fills the
  // dialog's controls; setting the mode prepares caption, buttons and status.
  virtual void SetSSHConnection(ISSHTunnel *tunnel) = 0;
  virtual void SetDBLogonOption(TDBLogonOption *option) = 0;
  virtual void SetConnection(TDBConnection *connection) = 0;
  virtual void SetFormUseMode(TFormUseMode mode) = 0;

  // Shows the dialog modally and returns when it closes.
  virtual void ShowModal() = 0;
  // Whether the dialog is already on screen (visible or modal).
  virtual bool IsShowing() const = 0;
  // Shows the dialog that is already on screen and brings it to the front.
  virtual void BringToFront() = 0;
};
