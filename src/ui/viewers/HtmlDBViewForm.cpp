#include "ui/viewers/HtmlDBViewForm.h"

#include "ui/toolkit/ControlUtils.h"

#include <QStringDecoder>
#include <QVBoxLayout>

QVariant THtmlDocument::loadResource(int, const QUrl &) {
  return QVariant();
}

THtmlPanel::THtmlPanel(QWidget *parent) : QTextBrowser(parent) {
  setDocument(new THtmlDocument(this));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  QFont font = this->font();
  font.setPointSize(12);
  setFont(font);
}

QVariant THtmlPanel::loadResource(int, const QUrl &) {
  return QVariant();
}

THtmlDBViewForm::THtmlDBViewForm(QWidget *parent) : TDBViewForm(parent) {
  FPanel = Named(new THtmlPanel(this), "HtmlPanel");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FPanel);
}

QString THtmlDBViewForm::GetFileFilter() const {
  return QStringLiteral(
      "Html file (*.htm;*.html)|*.htm;*.html|Text file (*.txt)|*.txt|All (*.*)|*.*");
}

void THtmlDBViewForm::LoadFromDataLink(TFieldDataLink *link) {
  TDBViewForm::LoadFromDataLink(link);
  LoadHtml();
}

void THtmlDBViewForm::ClearView() {
  FPanel->clear();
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
  FPanel->setHtml(decoder.decode(bytes));
  SetModified(false);
}
