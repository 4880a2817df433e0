#pragma once
// The merge dialog: the LOB values of the selected rows of one table written
// one after the other into a single file. It keeps no task: each run makes a
// merger, gives it the settings of the controls, runs it and frees it. The
// log memo keeps the text of earlier runs above the new run's.

#include "ui/taskdialogs/LobRunForm.h"

#include <memory>

class QPlainTextEdit;
class QPushButton;
class TFileNameEdit;
class TLobMerger;

class TLobMergeForm : public TLobRunForm {
  Q_OBJECT
public:
  explicit TLobMergeForm(QWidget *parent = nullptr);
  ~TLobMergeForm() override;

  // The modal dialog on the current schema, shown and freed.
  static void Execute();

  // The merger of the run in progress, or none.
  TLobMerger *Merger() const { return FMerger.get(); }

  bool ValidateOptions();
  void RunMerge();
  void cbTableChange() override;

protected:
  void StopRun() override;

private:
  QWidget *CreateSettings();
  void cbTableEditingFinished();

  std::unique_ptr<TLobMerger> FMerger;

  QPlainTextEdit *memWhere = nullptr;
  TFileNameEdit *edtSaveFile = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnStop = nullptr;
  // The table text the field list was last loaded for.
  QString LoadedTable;
};
