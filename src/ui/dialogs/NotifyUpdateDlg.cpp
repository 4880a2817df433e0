/*
 * Shows the result of an update check in a small modal notice. The two static entry points run
 * TUpdateChecker and pass its HasUpdate to ShowNotice, which builds a dialog and calls one of the
 * two Show methods. Each Show method fills the labels and the link from the checker's versions and
 * the web host, then runs exec itself. The check box writes the opt-out setting at once, however
 * the notice is closed.
 */
#include "ui/dialogs/NotifyUpdateDlg.h"

#include "app/Settings.h"
#include "app/WebHost.h"
#include "ui/dialogs/UpdateChecker.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/LinkLabel.h"
#include "ui/toolkit/SlotGuard.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

const QString ProductName = QStringLiteral("PGQuenby");

// The Show methods run the modal loop, so the notice is closed by the time this returns.
void ShowNotice(const QString &caption, bool updateAvailable) {
  TNotifyUpdateDlg notice;
  notice.setWindowTitle(caption);
  if (updateAvailable)
    notice.ShowUpdateAvailable();
  else
    notice.ShowLatestVersion();
}

} // namespace

TNotifyUpdateDlg::TNotifyUpdateDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NotifyUpdateDlg"));
  setWindowTitle(QStringLiteral("Upgrade Notify"));
  auto *bevel = Named(new QFrame(this), "Bevel1");
  bevel->setFrameShape(QFrame::StyledPanel);
  lblHeader = Named(new QLabel(bevel), "lblHeader");
  lblNotify = Named(new QLabel(bevel), "lblNotify");
  lblLink = Named(new TLinkLabel(QStringLiteral("http://"), bevel), "lblLink");
  auto *inner = new QVBoxLayout(bevel);
  inner->addWidget(lblHeader);
  auto *linkRow = new QHBoxLayout;
  linkRow->addWidget(lblNotify);
  linkRow->addWidget(lblLink);
  linkRow->addStretch();
  inner->addLayout(linkRow);
  chkNotShow = Named(new QCheckBox(QStringLiteral("Do not remind me again"), this), "chkNotShow");
  btnClose = Named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
  btnClose->setDefault(true);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(chkNotShow);
  bottom->addStretch();
  bottom->addWidget(btnClose);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(bevel);
  layout->addLayout(bottom);
  resize(460, 163);

  connect(btnClose, &QPushButton::clicked, this, Guarded([this] { accept(); }));
  // Stored on each click as "-1" or "0"; TUpdateChecker reads the value back with TextToBool.
  connect(chkNotShow, &QCheckBox::clicked, this, Guarded([](bool checked) {
            WriteAppSetting(QLatin1String(NotNotifyUpdateKey),
                            checked ? QStringLiteral("-1") : QStringLiteral("0"));
          }));
}

// The same address serves as the visible text and as the target opened on click.
void TNotifyUpdateDlg::SetLink(const QString &address) {
  lblLink->setText(address);
  lblLink->SetUrl(QUrl(address));
}

void TNotifyUpdateDlg::ShowUpdateAvailable() {
  lblHeader->setText(QStringLiteral("Updates are available for PGQuenby, version ") +
                     TUpdateChecker::Instance().LatestVersion);
  lblNotify->setText(QStringLiteral("Please download and install latest version from "));
  SetLink(WebHostUrl(QStringLiteral("/pgquenby/")).toString());
  exec();
}

void TNotifyUpdateDlg::ShowLatestVersion() {
  lblHeader->setText(QStringLiteral("This is the latest version (") +
                     TUpdateChecker::Instance().CurrentVersion + QStringLiteral(") of ") +
                     ProductName);
  lblNotify->setText(QStringLiteral("You can see update news on this page: "));
  // The news page gets product=PGQuenby in its query.
  QUrl news = WebHostUrl(QStringLiteral("/update_news.php"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("product"), ProductName);
  news.setQuery(query);
  SetLink(news.toString());
  exec();
}

void TNotifyUpdateDlg::AutoCheckForUpdate() {
  TUpdateChecker &checker = TUpdateChecker::Instance();
  // A result of an earlier check is no news.
  if (checker.Check() && checker.HasUpdate)
    ShowNotice(QStringLiteral("Upgrade Notify"), true);
}

void TNotifyUpdateDlg::CheckForUpdate() {
  TUpdateChecker &checker = TUpdateChecker::Instance();
  // Runs whether or not a check is due and whether or not the user opted out, and the notice
  // appears either way.
  checker.DoCheck();
  ShowNotice(QStringLiteral("Check Update"), checker.HasUpdate);
}
