#pragma once
// The "Html" page: the value shown as a web page. Nothing the page refers to
// is fetched (no network, no local files), so opening a value never reaches
// out of the program; links are not followed.

#include "ui/viewers/DBViewForm.h"

#include <QTextBrowser>

// A document that loads no resource: every picture a page names shows as the
// same small placeholder, style sheets as empty.
class QLabel;

class THtmlDocument : public QTextDocument {
  Q_OBJECT
public:
  using QTextDocument::QTextDocument;

protected:
  QVariant loadResource(int type, const QUrl &name) override;
};

class THtmlPanel : public QTextBrowser {
  Q_OBJECT
public:
  explicit THtmlPanel(QWidget *parent = nullptr);
  QVariant loadResource(int type, const QUrl &name) override;
};

class THtmlDBViewForm : public TDBViewForm {
  Q_OBJECT

public:
  explicit THtmlDBViewForm(QWidget *parent = nullptr);

  QString Caption() const override { return QStringLiteral("Html"); }
  QString GetFileFilter() const override;
  void LoadFromDataLink(TFieldDataLink *link) override;
  void ClearView() override;
  void LoadFromFile() override;

  THtmlPanel *HtmlPanel() const { return FPanel; }

private:
  void LoadHtml();

  THtmlPanel *FPanel;
  QLabel *FNotRead;
};
