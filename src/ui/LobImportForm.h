#pragma once
// The import dialog: every file of a folder loaded into the LOB field of a
// table, one row per file, by insert or by update of the row whose key field
// holds the file's name. The options live in an import task session, which a
// run hands to the import executor and "Save Task" writes as an ".ilt" file.

#include "ui/LobTaskForm.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class TFolderEdit;
class TLobImportSession;
class TLobImportSessionExecutor;
class TRadioGroup;

class TLobImportForm : public TLobTaskForm {
  Q_OBJECT
public:
  explicit TLobImportForm(QWidget *parent = nullptr);
  ~TLobImportForm() override;

  // The modal dialog preset with the tree's schema and table (either may be
  // empty), shown and freed.
  static void Execute(const QString &schema, const QString &table);
  // The modal dialog loaded from an ".ilt" task file, shown and freed.
  static void ExecuteTask(const QString &fileName);

  TLobImportSession &Session() const { return *FSession; }
  TLobImportSessionExecutor &Executor() const { return *FExecutor; }

  void FormToSession() override;
  void SessionToForm() override;
  bool ValidateOptions() override;
  void cbTableChange() override;

protected:
  TTaskSession &TaskSession() const override;
  TSessionExecutor &TaskExecutor() const override;

private:
  QWidget *CreateSettings();
  void rgExtClick();
  void chkMoreOptionsChange();
  bool MoreOptions() const;

  std::unique_ptr<TLobImportSession> FSession;
  std::unique_ptr<TLobImportSessionExecutor> FExecutor;

  TFolderEdit *edtLoadFolder = nullptr;
  QCheckBox *chkIncludeSubFolder = nullptr;
  QComboBox *cbNameField = nullptr;
  QCheckBox *chkIncludeNameExt = nullptr;
  TRadioGroup *rgExt = nullptr;
  QLineEdit *edtExt = nullptr;
  TRadioGroup *rgImportType = nullptr;
  QCheckBox *chkMoreOptions = nullptr;
  QWidget *pnlMoreOptions = nullptr;
  QComboBox *cbbFileExtensionField = nullptr;
  QComboBox *cbbFolderField = nullptr;
  QCheckBox *chkAfterLoadFrom = nullptr;
};
