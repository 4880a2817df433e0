/*
 * A field viewer page that shows a blob as a picture in a TImageBox, under a toolbar of zoom and
 * fit buttons and with the FNotRead label on top. ShowFieldValue reloads the box from the data
 * link's content and returns why the value is not a picture, or empty when it is; LoadFromDataLink
 * and LoadFromFile both rely on it. SaveToFile writes the stored bytes unchanged, or re-encodes
 * them when the chosen file's extension names a different format that can be written.
 */
#include "ui/viewers/AlterImageDBViewForm.h"

#include "platform/core/Exception.h"
#include "platform/widgets/ImageBox.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Formats whose file names differ from the reader's name for them.
QByteArray FormatOfSuffix(const QString &suffix) {
  // Example: "JPG" lowercases to "jpg" and maps to "jpeg", while "png" passes through; an empty
  // suffix stays empty, which SaveToFile reads as no conversion.
  const QByteArray lower = suffix.toLower().toLatin1();
  if (lower == "jpg" || lower == "jpe")
    return "jpeg";
  if (lower == "tif")
    return "tiff";
  return lower;
}

} // namespace

TAlterImageDBViewForm::TAlterImageDBViewForm(QWidget *parent) : TDBViewForm(parent) {
  auto *toolbar = Named(new QToolBar(this), "tlbImage");
  struct TButton {
    const char *Name;
    const char *Text;
    std::function<void()> Click;
  };
  // Zoom steps ImageScale by 100 per click. Each fit button first resets to fit-to-window with no
  // width or height fit, then sets its own mode.
  const TButton buttons[] = {
      {"btnZoomIn", "Zoom In", [this] { FImageBox->SetImageScale(FImageBox->ImageScale() + 100); }},
      {"btnZoomOut", "Zoom Out",
       [this] { FImageBox->SetImageScale(FImageBox->ImageScale() - 100); }},
      {"btnFitHeight", "Fit Height",
       [this] {
         ResetFit();
         FImageBox->SetFitHeight(true);
       }},
      {"btnFitWidth", "Fit Width",
       [this] {
         ResetFit();
         FImageBox->SetFitWidth(true);
       }},
      {"btnNormalSize", "Normal Size",
       [this] {
         ResetFit();
         FImageBox->SetFitToWindow(false);
       }},
  };
  for (const TButton &button : buttons) {
    auto *tool = Named(new QToolButton(toolbar), button.Name);
    tool->setText(button.Text);
    toolbar->addWidget(tool);
    connect(tool, &QToolButton::clicked, this, Guarded(button.Click));
  }
  auto *panel = Named(new QWidget(this), "Panel1");
  FImageBox = Named(new TImageBox(panel), "ImageBox");
  FImageBox->setFrameShape(QFrame::NoFrame);
  QPalette palette = FImageBox->palette();
  // Window and Base get the same grey so the area around a centered picture looks uniform.
  palette.setColor(QPalette::Window, QColor(0xA0, 0xA0, 0xA4));
  palette.setColor(QPalette::Base, QColor(0xA0, 0xA0, 0xA4));
  FImageBox->setPalette(palette);
  FImageBox->SetFitToWindow(true);
  FImageBox->SetFitOnlyBig(false);
  FImageBox->SetCentered(true);
  auto *panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(FImageBox);
  FNotRead = NewReadOnlyReason();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FNotRead);
  layout->addWidget(toolbar);
  // Stretch 1 gives the picture panel all the spare height.
  layout->addWidget(panel, 1);
}

void TAlterImageDBViewForm::ResetFit() {
  FImageBox->SetFitToWindow(true);
  FImageBox->SetFitWidth(false);
  FImageBox->SetFitHeight(false);
}

QString TAlterImageDBViewForm::PictureFilter() {
  QStringList patterns;
  for (const QByteArray &format : QImageReader::supportedImageFormats())
    patterns << "*." + QString::fromLatin1(format);
  // Example: readers for png and jpg give "Pictures (*.png *.jpg)|*.png;*.jpg|All (*.*)|*.*", the
  // pair form that NameFilters parses.
  return QStringLiteral("Pictures (%1)|%2|All (*.*)|*.*")
      .arg(patterns.join(' '), patterns.join(';'));
}

void TAlterImageDBViewForm::LoadFromDataLink(TFieldDataLink *link) {
  TDBViewForm::LoadFromDataLink(link);
  ShowNotRead(FNotRead);
  // Not a picture: the page stays empty and the selector looks further.
  ShowFieldValue();
  // Showing the loaded value is not an edit, so the page starts unmodified.
  SetModified(false);
}

QString TAlterImageDBViewForm::ShowFieldValue() {
  // The box and FHasImage are reset first, so an empty or failed load leaves no stale picture.
  FHasImage = false;
  FImageBox->Clear();
  const TFieldContent content = DataLink()->Content();
  QString notPicture = QStringLiteral("The value is empty: no picture.");
  // A null or zero-length value skips the load and keeps the empty-value message; a load that
  // throws EQuenbyError returns that error's message instead.
  if (!content.IsNull && !content.Bytes.isEmpty()) {
    try {
      FImageBox->LoadFromData(content.Bytes);
      FHasImage = true;
      notPicture.clear();
    } catch (const EQuenbyError &error) {
      notPicture = error.Message();
    }
  }
  // This ends in the same state the Normal Size button sets, so a fresh picture opens at its own
  // scale.
  ResetFit();
  FImageBox->SetFitToWindow(false);
  return notPicture;
}

void TAlterImageDBViewForm::ClearView() {
  FImageBox->Clear();
  FNotRead->hide();
  FHasImage = false;
  SetModified(false);
}

void TAlterImageDBViewForm::SaveToFile() {
  if (!FImageBox->HasImage()) {
    TMessages::ShowMessage(QStringLiteral("There is no picture to save."));
    return;
  }
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Save;
  request.Filter = PictureFilter();
  // The default extension is the picture's own format name, so a name typed without an extension
  // keeps the stored format.
  request.DefaultExt = QString::fromLatin1(FImageBox->ImageFormat());
  const QString fileName = TFileDialogs::Choose(request);
  if (fileName.isEmpty())
    return;
  // The picture's own bytes, unless the file's extension asks for another
  // format that this system can write.
  const QByteArray wanted = FormatOfSuffix(QFileInfo(fileName).suffix());
  // Example: a png picture saved as "x.JPG" converts to jpeg when a writer supports it. Saved as
  // "x.png", as "x" with no suffix, or to a format no writer knows, it is written as stored.
  const bool convert = !wanted.isEmpty() && wanted != FImageBox->ImageFormat() &&
                       QImageWriter::supportedImageFormats().contains(wanted);
  if (!convert) {
    WriteFileAndTell(fileName, FImageBox->ImageData());
    return;
  }
  // The picture is decoded and re-encoded into memory first, so the file is written only after
  // encoding has succeeded.
  QImage image = QImage::fromData(FImageBox->ImageData());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, wanted);
  if (!writer.write(image))
    throw EQuenbyError(QStringLiteral("Cannot write the picture as %1: %2")
                           .arg(QString::fromLatin1(wanted), writer.errorString()));
  WriteFileAndTell(fileName, bytes);
}

void TAlterImageDBViewForm::LoadFromFile() {
  // The file is stored as every page stores it, whether or not it is a
  // picture; the page then shows what the field holds.
  if (!LoadBlobFromFile())
    return;
  // An empty result means the new value is a picture; otherwise the load still succeeded, and the
  // message says why nothing shows.
  const QString notPicture = ShowFieldValue();
  if (!notPicture.isEmpty())
    TMessages::ShowMessage(QStringLiteral("The file was loaded. ") + notPicture);
}
