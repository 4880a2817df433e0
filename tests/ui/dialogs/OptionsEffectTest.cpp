// The options dialog's one option as the export dialog sees it: with "Use LOB
// Value As Name" the fields offered for file names, extensions and sub-folders
// include the LOB fields, without it they do not; the LOB list stays the same.

#include "support/WidgetDriver.h"
#include "ui/DialogFixture.h"

#include "app/QuenbySettings.h"
#include "ui/dialogs/QuenbyOptionDlg.h"
#include "ui/taskdialogs/LobExportForm.h"

#include <QCheckBox>
#include <QComboBox>

using namespace testenv;
using namespace dialogs;

namespace {

class OptionsEffectTest : public DialogTest {
protected:
  void TearDown() override {
    TQuenbySettings::UseLobValueAsName = false;
    DialogTest::TearDown();
  }
  static void SetOption(bool on) {
    TQuenbyOptionDlg dialog;
    const auto when = drive::OnModal<TQuenbyOptionDlg>([on](TQuenbyOptionDlg &d) {
      auto *box = drive::Find<QCheckBox>(&d, "chkUseLobValueAsName");
      if (box->isChecked() != on)
        box->click();
      drive::Click(&d, "btnOKBtn");
    });
    dialog.exec();
    EXPECT_EQ(when.Count(), 1);
  }
  static QStringList Items(const QObject *form, const QString &name) {
    QStringList items;
    auto *box = drive::Find<QComboBox>(form, name);
    for (int i = 0; i < box->count(); ++i)
      if (!box->itemText(i).isEmpty())
        items << box->itemText(i);
    return items;
  }
};

} // namespace

TEST_F(OptionsEffectTest, TheNameFieldListsFollowTheOption) {
  Exec(QString("CREATE TABLE %1 (id bigint, name varchar(20), data bytea)").arg(Qualified("docs")));
  for (const bool on : {true, false}) {
    SetOption(on);
    TLobExportForm form;
    form.InitForm();
    form.SelectTable(Schema(), "docs");
    const QStringList expected = on ? QStringList{"id", "name", "data"} : QStringList{"id", "name"};
    for (const char *box : {"cbNameField", "cbExtField", "cbSubFolderField"})
      EXPECT_EQ(Items(&form, box), expected) << box << (on ? " on" : " off");
    EXPECT_EQ(Items(&form, "cbLobField"), QStringList{"data"});
  }
}
