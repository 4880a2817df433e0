#pragma once
// Hosts child windows of the main window as tabs of a tab widget. Each tab
// has a popup menu ("Close", "Rename"); tab pages are named "TabSheet<n>"
// with a counter that never repeats during the window's life.

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QTabWidget;
class QWidget;
class TTabRenameDlg;

// A tab's window that must agree before it goes: it may still have a
// statement running or an edit the user has not saved. A window without it
// closes at once.
class ICloseQuery {
public:
  // False when the window stays (the user was told or asked).
  virtual bool CanClose() = 0;

protected:
  ~ICloseQuery() = default;
};

class TMDIPager : public QObject {
  Q_OBJECT
public:
  // Makes the child window with the tab page as its parent.
  using TFormCreator = std::function<QWidget *(QWidget *tabSheet)>;

  // The popup menu belongs to owner; the tab widget is borrowed.
  TMDIPager(QWidget *owner, QTabWidget *pageControl);
  ~TMDIPager() override;

  // A new tab holding a new child window, the active tab afterwards. When the
  // window cannot be made, the "System Error" box is shown, the half-made tab
  // is removed and the result is null, so that the caller stops.
  QWidget *AddForm(const TFormCreator &create, const QString &caption);
  void ActivatePage(int index);
  int GetPageCount() const;
  // Closes every tab with its window, the last first, without asking.
  void CloseAllPages();
  // Asks every tab's window, the first first, whether it may close; false at
  // the first that refuses (the later ones are not asked), its tab then active.
  bool CanCloseAllPages();
  // Closes the tabs whose windows agree and keeps the others; returns how
  // many were kept.
  int CloseAgreeingPages();

  QMenu *PopupMenu() const { return FPopupMenu; }
  TTabRenameDlg *RenameDialog() const { return FRenameDlg; }
  // What a right click at pos on the tab row does: the tab under it becomes
  // the active one and the popup opens (without waiting for it).
  void PopupAt(const QPoint &pos);
  int PopupTabIndex() const { return FPopupTabIndex; }

private:
  void RenameTab();
  void CloseTab();
  bool PopupTabExists() const;
  // Whether the tab's window agrees to close; the tab is made active first
  // so that the user sees which window asks.
  bool CanClosePage(int index);

  QTabWidget *FPageControl;
  QMenu *FPopupMenu;
  QAction *FCloseItem;
  QAction *FRenameItem;
  TTabRenameDlg *FRenameDlg;
  int FPopupTabIndex = -1;
  int FNextSheetNumber = 0;
};
