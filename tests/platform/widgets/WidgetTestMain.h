#pragma once
// Widget test programs need a QApplication, which the shared test main cannot
// create (the core tests run without a display). A test folder of widgets
// defines main() with this; the linker then leaves out the shared one.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline int RunWidgetTests(int argc, char **argv) {
  QTemporaryDir home(QDir::tempPath() + "/pgq-home-XXXXXX");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
