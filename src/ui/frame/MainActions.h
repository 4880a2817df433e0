#pragma once
// The main window's actions, named by a typed handle so that a misspelt one
// does not compile. MainForm.cpp's table gives each its objectName, caption,
// hint, icon and the state in which it is enabled.

enum class TMainAction {
  Logon,
  Logoff,
  NewSql,
  EditData,
  Open,
  Exit,
  ImportLob,
  ExportLob,
  MergeLOBs,
  OpenImportTask,
  OpenExportTask,
  CreateBatchFile,
  TaskList,
  Refresh,
  ViewStruct,
  CreateTable,
  DropTable,
  ScheduledTasks,
  Options,
  Content,
  Homepage,
  Email,
  ShowLog,
  Upgrade,
  About,
  Count
};
