// A browse edit that goes away while its text is being typed: the focus
// leaves the inner edit during the destruction, and that must not reach the
// half-destroyed browse edit.

#include "ui/toolkit/FolderEdit.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(BrowseEditTest, DestroyedWhileTypingReportsNothing) {
  QWidget window;
  auto *edit = new TFolderEdit(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  edit->Edit()->setFocus();
  QTest::keyClicks(edit->Edit(), "half typed");
  ASSERT_TRUE(edit->Edit()->hasFocus());
  QSignalSpy edited(edit, &TBrowseEdit::Edited);
  delete edit;
  EXPECT_EQ(edited.count(), 0);
}
