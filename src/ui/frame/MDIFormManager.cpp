/*
 * Implements the form manager by passing tab activation, counting and closing to a pager that it
 * creates in its constructor and deletes in its destructor.
 */
#include "ui/frame/MDIFormManager.h"

TMDIFormManager::TMDIFormManager(QWidget *ownerForm, QTabWidget *pageControl)
    : FOwnerForm(ownerForm), FPager(new TMDIPager(ownerForm, pageControl)) {}

TMDIFormManager::~TMDIFormManager() {
  delete FPager;
}

void TMDIFormManager::ActivateForm(int index) {
  FPager->ActivatePage(index);
}

int TMDIFormManager::GetFormCount() const {
  return FPager->GetPageCount();
}

void TMDIFormManager::CloseAllForms() {
  FPager->CloseAllPages();
}
