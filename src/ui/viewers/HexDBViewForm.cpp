/*
 * Shows a field's value as hexadecimal in a THexView, beneath a label that gives the reason the
 * value was not read. Every load, whether by LoadFromDataLink or by a LoadFromFile that succeeds,
 * ends in ReloadHex, which fills FBuffer with the field's bytes and opens the view on that buffer.
 * The binary page overrides ReloadHex, SaveToFile and LoadFromFile so that the value passes
 * through VariantToStream and StreamToVariant.
 */
#include "ui/viewers/HexDBViewForm.h"

#include "platform/widgets/HexView.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/viewers/VariantStreams.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A null field gives an invalid QVariant, and any other field gives a QVariant holding its bytes;
// this is the form VariantToStream takes.
QVariant FieldVariant(TFieldDataLink &link) {
  const TFieldContent content = link.Content();
  return content.IsNull ? QVariant() : QVariant(content.Bytes);
}

} // namespace

THexDBViewForm::THexDBViewForm(QWidget *parent) : TDBViewForm(parent) {
  FHex = Named(new THexView(this), "HexEditor");
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  // Uses Courier New where that family is installed, and the system's fixed-width font otherwise.
  if (!QFontDatabase::hasFamily(font.family()))
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  FHex->setFont(font);
  FNotRead = NewReadOnlyReason();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FNotRead);
  layout->addWidget(FHex);
}

void THexDBViewForm::LoadFromDataLink(TFieldDataLink *link) {
  TDBViewForm::LoadFromDataLink(link);
  ShowNotRead(FNotRead);
  ReloadHex();
}

void THexDBViewForm::ClearView() {
  FHex->Close();
  FBuffer.clear();
  FNotRead->hide();
}

void THexDBViewForm::LoadFromFile() {
  if (LoadBlobFromFile())
    ReloadHex();
}

void THexDBViewForm::ReloadHex() {
  FBuffer = DataLink()->Bytes();
  FHex->OpenBuffer(FBuffer);
}

void TAlterBinaryHexDBViewForm::ReloadHex() {
  VariantToStream(FieldVariant(*DataLink()), FBuffer);
  FHex->OpenBuffer(FBuffer);
  update();
}

void TAlterBinaryHexDBViewForm::SaveToFile() {
  if (!DataLink())
    return;
  const QString fileName = ChooseSaveFile();
  if (fileName.isEmpty())
    return;
  QByteArray stream;
  VariantToStream(FieldVariant(*DataLink()), stream);
  WriteFileAndTell(fileName, stream);
}

void TAlterBinaryHexDBViewForm::LoadFromFile() {
  if (ReadOnly())
    return;
  const QString fileName = ChooseOpenFile();
  if (fileName.isEmpty())
    return;
  const QVariant value = StreamToVariant(ReadFile(fileName));
  // Closes the view before the field gets new bytes; ReloadHex then reopens it on the bytes the
  // field now holds.
  FHex->Close();
  DataLink()->SetBytes(value.toByteArray());
  ReloadHex();
}
