#pragma once
// The save-task dialog: the user picks the task file for a save; a bare name
// is completed into the configuration folder, the kind's extension is added
// when the name lacks it, and a missing file is created to prove that the name
// can be written. RegisterSessionSaveDialogs hands this dialog and the save
// question to the session saver of the task layer.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TFileNameEdit;

class TSessionSaveDlg : public QDialog {
  Q_OBJECT
public:
  explicit TSessionSaveDlg(QWidget *parent = nullptr);

  // Shown modally; true when the user confirmed a valid file. A file the
  // dialog created is removed again as it closes, so the save that follows
  // finds no earlier task to keep as a backup.
  bool Execute();
  // Completes and checks the edit's name and creates the file when missing;
  // shows what is wrong and returns false otherwise.
  bool ValidateSessionFile();

  bool Saved() const { return FSaved; }
  bool MakeBatch() const { return FMakeBatch; }
  TFileNameEdit *SessionFileEdit() const { return edtSessionFile; }
  QLabel *DescriptionLabel() const { return LblSessionDesc; }

private:
  void Confirm(bool makeBatch);

  QLabel *LblSessionDesc;
  TFileNameEdit *edtSessionFile;
  QPushButton *BtnSave;
  QPushButton *BtnBatch;
  QPushButton *BtnCancel;
  bool FSaved = false;
  bool FMakeBatch = false;
  QString FCreatedFile;
};

// Registers the save question and this dialog with the session saver; the
// windowed program calls it at start-up.
void RegisterSessionSaveDialogs();
