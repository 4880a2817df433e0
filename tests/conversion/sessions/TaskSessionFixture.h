#pragma once
// What the task-file tests share: sessions filled with a value away from its
// default in every key, and a folder for the task files with a recent-task
// list in it.

#include "conversion/sessions/LobExportSession.h"
#include "conversion/sessions/LobImportSession.h"
#include "db/MRUListFileStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace sessiontest {

// Every field away from its default, texts that INI files find awkward.
inline void FillExport(TLobExportSession &s) {
  s.FromType = TFromType::Query;
  s.Schema = QString::fromUtf8("Verk\xC3\xA4ufe");
  s.Table = "a\"b = c";
  s.Where = "id > 5 and name <> '[x]'";
  s.Query = "select * from t where a = ';#x'";
  s.LobField = "Data";
  s.NameType = TNameType::BySerial;
  s.NameField = QString::fromUtf8("\xE5\x90\x8D\xE5\x89\x8D");
  s.ExtType = TExtType::Custom;
  s.ExtField = "ext";
  s.Ext = ".bin";
  s.UnloadFolder = "/tmp/out dir/\\sub";
  s.SetSubFolderCreateType(TSubFolderCreateType::ByField);
  s.SubCount = 250;
  s.SubField = "grp";
}

inline void FillImport(TLobImportSession &s) {
  s.Schema = "public";
  s.Table = QString::fromUtf8("D\xC3\xA9j\xC3\xA0 vu");
  s.LobField = "content";
  s.LoadFolder = "/srv/in put/=files";
  s.IncludeSubFolder = true;
  s.NameField = "key";
  s.IncludeNameExt = true;
  s.ImportType = TImportType::Update;
  s.ExtType = TImportExtType::Custom;
  s.Ext = "txt";
  s.UseMoreOptions = true;
  s.ExtensionField = "extension";
  s.FolderField = "folder";
  s.AfterLoadFolder = true;
}

class TaskSessionTest : public ::testing::Test {
protected:
  testenv::TempDir Dir;
  TMRUListFileStore Store{Dir.File("saved_tasks.txt"), 5};

  QString Task(const QString &name) const { return Dir.File(name); }
};

} // namespace sessiontest
