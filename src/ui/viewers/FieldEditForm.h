#pragma once
// The "Field Data Editor" window: one page per viewer, the page that fits the
// value in front, Load and Save of files, find and replace where the page
// offers them, and Prior and Next through the rows. Closing the window, and
// moving to another row, first write the page's edits into the field and ask
// whether to save them, so nothing typed is lost without a question.

#include "ui/viewers/DBViewFormSelector.h"
#include "ui/viewers/FieldDataLink.h"

#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>

class TFieldEditForm : public QDialog {
  Q_OBJECT

public:
  explicit TFieldEditForm(QWidget *parent = nullptr);

  virtual void SetDataLink(TFieldDataLink *link) { FDataLink = link; }
  TFieldDataLink *DataLink() const { return FDataLink; }
  // Hands the selector the page control and has it build the pages.
  void SetSelector(TDBViewFormSelector *selector);
  TDBViewFormSelector *Selector() const { return FSelector; }
  void SetPriorAction(QAction *action);
  void SetNextAction(QAction *action);
  void SetPageControl(QTabWidget *pageControl);
  QTabWidget *PageControl() const { return FPageControl; }
  void HideTabs();

  // Shows the window modally; afterwards the page's edits go into the field
  // and the row is posted or cancelled as the user answers. False, showing
  // nothing, when there is no field to edit.
  bool Execute();
  // The row shown, counted from 0.
  qint64 CurrentRecNo() const { return FCurrentRecNo; }
  // Closes the window, or, while a value is being read, stops that read.
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  virtual void FormShow();
  void RefreshViews();
  void UpdateActions();
  TDBViewForm *ActiveViewForm() const;

  QAction *FindMenuItem = nullptr;
  QAction *FindNextMenuItem = nullptr;
  QAction *ReplaceMenuItem = nullptr;
  QToolButton *FindButton = nullptr;
  QToolButton *FindNextButton = nullptr;
  QToolButton *ReplaceButton = nullptr;

private:
  void UpdateCaption();
  void ShowCaption();
  bool ReadWithControlsOff();
  // One plain message for a read that failed; nothing for a Stop.
  void TellReadFailure();
  void BindSearchActions();
  void PriorExecute();
  void NextExecute();
  void MoveRecord(void (TPgDataSet::*move)());
  void ConfirmSave();
  void PageControlChange();
  // Status line: the value's size, or why it was not read; the file actions
  // that fit it.
  virtual void ShowValueInfo() {}

  qint64 FCurrentRecNo = -1;
  QPointer<TFieldDataLink> FDataLink;
  QAction *FPriorAction = nullptr;
  QAction *FNextAction = nullptr;
  QTabWidget *FPageControl = nullptr;
  TDBViewFormSelector *FSelector = nullptr;
  QPointer<TDBViewForm> FShownForm;
  QList<QMetaObject::Connection> FMenuBindings;
};

class QMenuBar;
class QStatusBar;
class QToolBar;

// The edit form every editor uses.
class TCommonFieldEditForm : public TFieldEditForm {
  Q_OBJECT

public:
  explicit TCommonFieldEditForm(QWidget *parent = nullptr);

  void SetDataLink(TFieldDataLink *link) override;

protected:
  void FormShow() override;

private:
  // The menus: File (Load, Save), Edit, View (Font) and Search.
  QMenuBar *CreateMenuBar();
  // Load, Save, the search buttons, then Prior and Next.
  QToolBar *CreateToolBar(QAction *prior, QAction *next);
  void ShowValueInfo() override;
  // Runs an editing command (cut, copy...) on the control that has the focus.
  void EditCommand(const char *slot);

  QAction *FLoad;
  QAction *FSave;
  QStatusBar *FStatusBar;
};
