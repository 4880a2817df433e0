#pragma once
// A folder name with a browse button that opens the folder chooser.

#include "ui/toolkit/BrowseEdit.h"

class TFolderEdit : public TBrowseEdit {
  Q_OBJECT
public:
  explicit TFolderEdit(QWidget *parent = nullptr);

protected:
  QString Choose() override;
};
