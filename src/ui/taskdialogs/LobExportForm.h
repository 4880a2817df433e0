#pragma once
// The export dialog: the LOB field of every row of a table, or of a query's
// result, written to a file of its own. The options live in an export task
// session, which a run hands to the export executor and "Save Task" writes
// as an ".elt" file.

#include "ui/taskdialogs/LobTaskForm.h"

class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QLineEdit;
class QsciScintilla;
class TFieldTypesInfo;
class TFolderEdit;
class TLobExportSession;
class TLobExportSessionExecutor;
class TRadioGroup;

class TLobExportForm;
extern template class TLobSessionForm<TLobExportForm, TLobExportSession, TLobExportSessionExecutor>;

class TLobExportForm
    : public TLobSessionForm<TLobExportForm, TLobExportSession, TLobExportSessionExecutor> {
  Q_OBJECT
public:
  explicit TLobExportForm(QWidget *parent = nullptr);
  ~TLobExportForm() override;

  void FormToSession() override;
  void SessionToForm() override;
  bool ValidateOptions() override;
  void cbTableChange() override;

private:
  QWidget *CreateSettings();
  // The groups of the settings grid from row on: where the rows come from;
  // the LOB field and how its files are named; the folder they go to. The
  // first two give the row after their own.
  int AddSourceRows(QGridLayout *grid, int row);
  int AddFileRows(QGridLayout *grid, int row);
  void AddFolderRows(QGridLayout *grid, int row);
  void rgFromTypeClick();
  void rgExtClick();
  void btnShowLobClick();
  bool QueryMode() const;
  // The editor's text trimmed, without one trailing ";".
  QString QueryText() const;
  void LoadQueryFields();
  void FillFieldBoxes(const TFieldTypesInfo &info);

  TRadioGroup *rgFromType = nullptr;
  QLabel *lblSchema = nullptr;
  QLabel *lblTable = nullptr;
  QLabel *lblWhere = nullptr;
  QLabel *lblQuery = nullptr;
  QsciScintilla *edtQuery = nullptr;
  QPlainTextEdit *memWhere = nullptr;
  QComboBox *cbNameField = nullptr;
  QComboBox *cbExtField = nullptr;
  QComboBox *cbSubFolderField = nullptr;
  TRadioGroup *rgName = nullptr;
  TRadioGroup *rgExt = nullptr;
  QLineEdit *edtExt = nullptr;
  TFolderEdit *deSaveTo = nullptr;
  TRadioGroup *rgSubFolders = nullptr;
  QSpinBox *seSubCount = nullptr;
};
