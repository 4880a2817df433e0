#include "ui/viewers/HtmlDBViewForm.h"

#include "platform/widgets/TextWrap.h"
#include "ui/toolkit/ControlUtils.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

// A grey frame where the page has a picture.
QImage PicturePlaceholder() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setPen(QColor(160, 160, 160));
  painter.drawRect(0, 0, 15, 15);
  return image;
}

// The answer to every resource a page names, whatever its address. Qt reads
// the file system by itself when it gets no answer (a page could show any
// local picture the user can read, or hang on a pipe), so none is ever left
// unanswered.
QVariant Placeholder(int type) {
  if (type == QTextDocument::ImageResource) {
    static const QImage picture = PicturePlaceholder();
    return picture;
  }
  if (type >= QTextDocument::UserResource)
    return QByteArray();
  return QString();
}

} // namespace

QVariant THtmlDocument::loadResource(int type, const QUrl &) {
  return Placeholder(type);
}

THtmlPanel::THtmlPanel(QWidget *parent) : QTextBrowser(parent) {
  setDocument(new THtmlDocument(this));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  QFont font = this->font();
  font.setPointSize(12);
  setFont(font);
}

QVariant THtmlPanel::loadResource(int type, const QUrl &) {
  return Placeholder(type);
}

THtmlDBViewForm::THtmlDBViewForm(QWidget *parent) : TDBViewForm(parent) {
  FPanel = Named(new THtmlPanel(this), "HtmlPanel");
  FNotRead = NewReadOnlyReason();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FNotRead);
  layout->addWidget(FPanel);
}

QString THtmlDBViewForm::GetFileFilter() const {
  return QStringLiteral(
      "Html file (*.htm;*.html)|*.htm;*.html|Text file (*.txt)|*.txt|All (*.*)|*.*");
}

void THtmlDBViewForm::LoadFromDataLink(TFieldDataLink *link) {
  TDBViewForm::LoadFromDataLink(link);
  ShowNotRead(FNotRead);
  LoadHtml();
}

void THtmlDBViewForm::ClearView() {
  FPanel->clear();
  FNotRead->hide();
}

void THtmlDBViewForm::LoadFromFile() {
  if (LoadBlobFromFile())
    LoadHtml();
}

void THtmlDBViewForm::LoadHtml() {
  const QByteArray bytes = DataLink()->Bytes();
  // The page's own charset declaration decides, UTF-8 otherwise.
  const auto encoding = QStringConverter::encodingForHtml(bytes);
  QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
  // Laid out first on lines that are never broken, which costs the same for
  // any text, then broken as the page's words allow (see LinearWrapMode).
  FPanel->setWordWrapMode(QTextOption::NoWrap);
  FPanel->setHtml(decoder.decode(bytes));
  FPanel->setWordWrapMode(LinearWrapMode(*FPanel->document()));
  SetModified(false);
}
