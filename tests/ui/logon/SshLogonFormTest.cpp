// Logging on through the logon dialog's SSH page to the test sshd, which
// forwards to the test PostgreSQL server: the unknown host key is asked about
// in a box, and only an OK trusts it.

#include "ui/logon/PostgresLogonForm.h"

#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "db/SSHConnection.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"
#include "ui/GuiFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

void FillSshLogon(TPostgresLogonForm &dialog) {
  guitest::FillServerPage(dialog);
  guitest::FillSshPage(dialog);
  drive::Click(&dialog, "btnConnect");
}

} // namespace

TEST(SshLogonFormTest, AnUnknownHostKeyIsTrustedOnlyAfterOk) {
  QStringList boxes;
  bool refused = true, trusted = false, again = false;
  QString status;
  guitest::RunGui([&](TPGQuenby &app) {
    TMessageRecorder recorder;
    recorder.Answer(TMsgAnswer::Cancel);
    const auto refusing = drive::OnModal<TPostgresLogonForm>([&](TPostgresLogonForm &dialog) {
      FillSshLogon(dialog);
      status = drive::Find<QLabel>(&dialog, "lblConnect")->text();
      dialog.reject();
    });
    refused = !app.Logon();

    recorder.Answer(TMsgAnswer::Ok);
    const auto trusting = drive::OnModal<TPostgresLogonForm>(FillSshLogon);
    trusted = app.Logon();
    EXPECT_EQ(app.DBObjectFactory()->GetConnection().Server(), "127.0.0.1");
    EXPECT_GE(app.DBObjectFactory()->GetConnection().Port(), TSSHConnection::FirstLocalPort);

    // Now stored: no question the next time.
    const auto trusted = drive::OnModal<TPostgresLogonForm>(FillSshLogon);
    again = app.Logon();
    boxes = recorder.Texts();
  });
  EXPECT_TRUE(refused);
  EXPECT_EQ(status, "Cannot Connect.");
  EXPECT_TRUE(trusted);
  EXPECT_TRUE(again);
  ASSERT_EQ(boxes.size(), 2);
  for (const QString &box : boxes) {
    EXPECT_TRUE(box.startsWith("The authenticity of server can not be verified.\r\n"
                               "Fingerprint for the key received from server: "))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith("Are you sure you want to continue connecting?"));
  }
  EXPECT_EQ(guitest::Reports().size(), 1) << "the refused key ends the first attempt";
}
