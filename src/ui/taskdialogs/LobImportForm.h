#pragma once
// The import dialog: every file of a folder loaded into the LOB field of a
// table, one row per file, by insert or by update of the row whose key field
// holds the file's name. The options live in an import task session, which a
// run hands to the import executor and "Save Task" writes as an ".ilt" file.

#include "ui/taskdialogs/LobTaskForm.h"

class QCheckBox;
class QLineEdit;
class TFolderEdit;
class TLobImportSession;
class TLobImportSessionExecutor;
class TRadioGroup;

class TLobImportForm;
extern template class TLobSessionForm<TLobImportForm, TLobImportSession, TLobImportSessionExecutor>;

class TLobImportForm
    : public TLobSessionForm<TLobImportForm, TLobImportSession, TLobImportSessionExecutor> {
  Q_OBJECT
public:
  explicit TLobImportForm(QWidget *parent = nullptr);
  ~TLobImportForm() override;

  void FormToSession() override;
  void SessionToForm() override;
  bool ValidateOptions() override;
  void cbTableChange() override;

private:
  QWidget *CreateSettings();
  void rgExtClick();
  void chkMoreOptionsChange();
  bool MoreOptions() const;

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
