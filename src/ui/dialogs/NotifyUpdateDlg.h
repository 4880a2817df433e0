#pragma once
// The update notice: that a newer version is available, with the product page
// to get it from, or that this is the latest version, with the update news.
// Its two class operations are the automatic check at start-up and the
// check the user asks for.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TLinkLabel;

class TNotifyUpdateDlg : public QDialog {
  Q_OBJECT
public:
  explicit TNotifyUpdateDlg(QWidget *parent = nullptr);

  // The check when due; the notice only when there is an update.
  static void AutoCheckForUpdate();
  // The check now; the notice in every case.
  static void CheckForUpdate();

  void ShowUpdateAvailable();
  void ShowLatestVersion();

private:
  void SetLink(const QString &address);

  QLabel *lblHeader;
  QLabel *lblNotify;
  TLinkLabel *lblLink;
  QCheckBox *chkNotShow;
  QPushButton *btnClose;
};
