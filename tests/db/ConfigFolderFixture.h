#pragma once
// The recent-connection lists and their logon-option files live in the
// configuration folder: a test of them starts and ends with none there.

#include "app/Settings.h"

#include <QDir>
#include <gtest/gtest.h>

class ConfigFolderTest : public ::testing::Test {
protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }

  static void Clean() {
    QDir folder(GetAppConfigFolder());
    for (const QString &name :
         folder.entryList({"recent_*_list.txt", "Postgres_*.ini", "opt_*.ini"}, QDir::Files))
      folder.remove(name);
  }
};
