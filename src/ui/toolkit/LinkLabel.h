#pragma once
// A label that acts as a link: blue, underlined, the hand cursor. A click
// emits Clicked; when Url is set, the click also opens it through TDesktop.

#include <QLabel>
#include <QUrl>

class TLinkLabel : public QLabel {
  Q_OBJECT
public:
  explicit TLinkLabel(const QString &caption = QString(), QWidget *parent = nullptr);

  const QUrl &Url() const { return FUrl; }
  void SetUrl(const QUrl &url) { FUrl = url; }

signals:
  void Clicked();

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Activate();

  QUrl FUrl;
};
