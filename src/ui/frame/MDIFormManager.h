#pragma once
// A form manager whose child windows are tabs of the owner's tab widget.

#include "ui/frame/FormManager.h"
#include "ui/frame/MDIPager.h"

class QTabWidget;
class QWidget;

class TMDIFormManager : public TFormManager {
public:
  TMDIFormManager(QWidget *ownerForm, QTabWidget *pageControl);
  ~TMDIFormManager() override;

  void ActivateForm(int index) override;
  int GetFormCount() const override;
  void CloseAllForms() override;

  TMDIPager &Pager() const { return *FPager; }
  QWidget *OwnerForm() const { return FOwnerForm; }

private:
  QWidget *FOwnerForm;
  TMDIPager *FPager;
};
