#pragma once
// The "Hex" pages: the value's bytes in hexadecimal, shared with the field
// rather than copied, so a value of many MiB shows at once. The blob page
// serves blob and memo fields, the binary page byte fields; both show exactly
// the field's current bytes after each load.

#include "ui/viewers/DBViewForm.h"

#include <QByteArray>

class QLabel;
class THexView;

class THexDBViewForm : public TDBViewForm {
  Q_OBJECT

public:
  QString Caption() const override { return QStringLiteral("Hex"); }
  bool IsModified() const override { return false; }
  void LoadFromDataLink(TFieldDataLink *link) override;
  void ClearView() override;
  void LoadFromFile() override;

  THexView *HexEditor() const { return FHex; }
  const QByteArray &Buffer() const { return FBuffer; }

protected:
  explicit THexDBViewForm(QWidget *parent);
  virtual void ReloadHex();

  THexView *FHex;
  QByteArray FBuffer;

private:
  QLabel *FNotRead;
};

class TAlterBlobHexDBViewForm : public THexDBViewForm {
  Q_OBJECT
public:
  explicit TAlterBlobHexDBViewForm(QWidget *parent = nullptr) : THexDBViewForm(parent) {}
};

// Reads and writes the field's value through VariantToStream and
// StreamToVariant, as byte fields hold it.
class TAlterBinaryHexDBViewForm : public THexDBViewForm {
  Q_OBJECT
public:
  explicit TAlterBinaryHexDBViewForm(QWidget *parent = nullptr) : THexDBViewForm(parent) {}
  void SaveToFile() override;
  void LoadFromFile() override;

protected:
  void ReloadHex() override;
};
