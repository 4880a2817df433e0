/*
 * Checks where the configuration folder and files are, how application settings are read and
 * written while other keys and sections are kept, and how the static DB-import and export settings
 * load from config.ini and save to it. The fixture points XDG_CONFIG_HOME at a fresh temporary
 * folder for each test. It also resets the static setting fields before and after each test,
 * because those fields persist across tests in the same process.
 */
#include "app/Settings.h"
#include "app/DBImportSettings.h"
#include "app/QuenbySettings.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using testenv::ReadAll;
using testenv::TempDir;
using testenv::WriteAll;

namespace {

// Each test gets a configuration home of its own, so that files written by
// one test are never read by the next.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The old value is kept so that TearDown can put it back for the tests that follow.
    FSavedHome = qgetenv("XDG_CONFIG_HOME");
    // The path lies below the temporary folder but is not created, so a test can check which call
    // makes it.
    qputenv("XDG_CONFIG_HOME", FHome.File("config").toUtf8());
    TDBImportSettings::DefaultFieldType.clear();
    TQuenbySettings::UseLobValueAsName = false;
  }
  void TearDown() override {
    qputenv("XDG_CONFIG_HOME", FSavedHome);
    TDBImportSettings::DefaultFieldType.clear();
    TQuenbySettings::UseLobValueAsName = false;
  }
  // The program's own folder, below the test's configuration home.
  QString Folder() const { return FHome.File("config/PGQuenby"); }
  QString ConfigIni() const { return Folder() + "/config.ini"; }

  // This is built before SetUp runs and removed after TearDown, so the configuration home exists
  // for all of each test.
  TempDir FHome;
  QByteArray FSavedHome;
};

} // namespace

TEST_F(SettingsTest, ConfigurationFolderAndFileNames) {
  // The folder name ends in a slash, while the file names are full paths.
  EXPECT_EQ(GetAppConfigFolder(), Folder() + "/");
  EXPECT_EQ(AppSettingsFileName(), Folder() + "/conf.ini");
  EXPECT_EQ(ConfigIniFileName(), Folder() + "/config.ini");
  // Asking for the names alone creates nothing.
  EXPECT_FALSE(QFileInfo::exists(Folder()));
}

TEST_F(SettingsTest, FolderCreatedOwnerOnlyByTheFirstWrite) {
  // Reading a missing setting returns an empty string and does not create the folder either.
  EXPECT_EQ(ReadAppSetting("Font"), "");
  EXPECT_FALSE(QFileInfo::exists(Folder()));
  WriteAppSetting("ShowTaskListOnLaunch", "0");
  const auto everyone = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
  // No group or other permission bit is set on the folder that the first write creates.
  EXPECT_EQ(QFileInfo(Folder()).permissions() & everyone, QFile::Permissions());
  EXPECT_EQ(QFileInfo(Folder()).permissions() & QFile::WriteOwner, QFile::WriteOwner);
  EXPECT_EQ(ForceAppConfigFolder(), GetAppConfigFolder());
}

TEST_F(SettingsTest, AppSettingsKeepOtherKeys) {
  QDir().mkpath(Folder());
  WriteAll(Folder() + "/conf.ini", "[App]\r\nFont=Mono,10\r\n[Other]\r\nx=1\r\n");
  WriteAppSetting("NotNotifyUpdate", "False");
  WriteAppSetting("font", "Sans,12");
  // Keys match without regard to case: writing "font" replaced the stored "Font", which keeps its
  // original spelling in the file.
  EXPECT_EQ(ReadAppSetting("FONT"), "Sans,12");
  EXPECT_EQ(ReadAppSetting("NotNotifyUpdate"), "False");
  EXPECT_EQ(ReadAppSetting("CheckUpdateDate"), "");
  EXPECT_EQ(ReadAll(Folder() + "/conf.ini"),
            "[App]\r\nFont=Sans,12\r\nNotNotifyUpdate=False\r\n[Other]\r\nx=1\r\n");
}

TEST_F(SettingsTest, ConfigIniReadAtLoad) {
  const struct {
    QByteArray content;
    QString fieldType;
    bool useLobValue;
  } cases[] = {
      {"[DBImport]\r\nDefaultFieldType=text\r\n[Export]\r\nUseLobValueAsName=1\r\n", "text", true},
      {"[Export]\r\nUseLobValueAsName=True\r\n", "", false},
      {"[Export]\r\nUseLobValueAsName=-1\r\n", "", false},
      {"[export]\r\nuselobvalueasname = 1\r\n", "", true},
      {"", "", false},
  };
  QDir().mkpath(Folder());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content.constData());
    TDBImportSettings::DefaultFieldType = "stale";
    // Each field is set to the opposite of the expected result first, so a Load that assigned
    // nothing would fail the check.
    TQuenbySettings::UseLobValueAsName = !c.useLobValue;
    WriteAll(ConfigIni(), c.content);
    TDBImportSettings::Load();
    TQuenbySettings::Load();
    EXPECT_EQ(TDBImportSettings::DefaultFieldType, c.fieldType);
    EXPECT_EQ(TQuenbySettings::UseLobValueAsName, c.useLobValue);
  }
}

TEST_F(SettingsTest, NoConfigIniKeepsDefaultsAndSaveCreatesIt) {
  TDBImportSettings::Load();
  TQuenbySettings::Load();
  EXPECT_EQ(TDBImportSettings::DefaultFieldType, "");
  EXPECT_FALSE(TQuenbySettings::UseLobValueAsName);
  // Loading with no config.ini present does not create the file.
  EXPECT_FALSE(QFileInfo::exists(ConfigIni()));

  TQuenbySettings::UseLobValueAsName = true;
  TQuenbySettings::Save();
  // Save writes only the [Export] section and its one key.
  EXPECT_EQ(ReadAll(ConfigIni()), "[Export]\r\nUseLobValueAsName=1\r\n");
  TQuenbySettings::UseLobValueAsName = false;
  TQuenbySettings::Load();
  EXPECT_TRUE(TQuenbySettings::UseLobValueAsName);
}
