/*
 * Picks the dialog by the name's exact, case-sensitive ending; any other ending returns false with
 * nothing shown.
 */
#include "ui/LobTaskFiles.h"

#include "ui/LobExportForm.h"
#include "ui/LobImportForm.h"

bool OpenLobTaskFile(const QString &fileName) {
  if (fileName.endsWith(QLatin1String(".ilt"))) {
    TLobImportForm::ExecuteTask(fileName);
    return true;
  }
  if (fileName.endsWith(QLatin1String(".elt"))) {
    TLobExportForm::ExecuteTask(fileName);
    return true;
  }
  return false;
}
