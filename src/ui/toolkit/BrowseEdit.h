#pragma once
// A line edit with a browse button beside it, the shared body of the folder
// edit and the file-name edit. The inner controls are named "Edit" and
// "BrowseButton". The text is set by code with SetText (emits nothing); the
// user's changes arrive as Edited, after typing ends or a browse is accepted.

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

class TBrowseEdit : public QWidget {
  Q_OBJECT
public:
  explicit TBrowseEdit(QWidget *parent = nullptr);
  ~TBrowseEdit() override;

  QString Text() const { return FEdit->text(); }
  void SetText(const QString &text);
  // The folder the chooser opens in; empty: the folder of the current text.
  const QString &InitialDir() const { return FInitialDir; }
  void SetInitialDir(const QString &folder) { FInitialDir = folder; }
  const QString &DialogTitle() const { return FDialogTitle; }
  void SetDialogTitle(const QString &title) { FDialogTitle = title; }
  // False: a name is entered only through the browse button.
  void SetTypingEnabled(bool enabled) { FEdit->setReadOnly(!enabled); }
  QLineEdit *Edit() const { return FEdit; }
  QToolButton *BrowseButton() const { return FButton; }
  // Opens the chooser as the browse button does; true when a name was taken.
  bool Browse();

signals:
  void Edited(const QString &text);

protected:
  // The chosen name, or empty when the user cancelled.
  virtual QString Choose() = 0;
  // The folder to open the chooser in.
  QString StartFolder() const;

private:
  QLineEdit *FEdit;
  QToolButton *FButton;
  QString FInitialDir;
  QString FDialogTitle;
};
