#pragma once
// The program's form manager: SQL windows as tabs, and the modal dialogs
// (export, import, merge, log viewer) made, shown and freed by one call.
//
// The export, import and merge dialogs register how they are opened in
// Dialogs(); until one is registered its operation does nothing.

#include "ui/frame/MDIFormManager.h"

#include <functional>

class TQuenbyFormManager : public TMDIFormManager {
public:
  struct TDialogs {
    std::function<void(const QString &schema, const QString &table)> NewExportForm;
    std::function<void(const QString &schema, const QString &table)> NewImportForm;
    std::function<void()> NewMergeForm;
    std::function<void(const QString &taskFile)> OpenExportTask;
    std::function<void(const QString &taskFile)> OpenImportTask;
  };
  static TDialogs &Dialogs();

  using TMDIFormManager::TMDIFormManager;

  // A new child window of class F (constructed with its parent) in a new
  // tab; null when it could not be made (the user has been told).
  template <class F> F *NewMDIForm(const QString &caption) {
    return static_cast<F *>(
        Pager().AddForm([](QWidget *sheet) -> QWidget * { return new F(sheet); }, caption));
  }

  void NewExportForm(const QString &schema, const QString &table);
  void NewImportForm(const QString &schema, const QString &table);
  void NewMergeForm();
  void OpenExportTask(const QString &taskFile);
  void OpenImportTask(const QString &taskFile);
  void ShowLogViewer();
  // ".ilt" opens the import task, ".elt" the export task (exact case); any
  // other file does nothing.
  void OpenFile(const QString &fileName) override;
};
