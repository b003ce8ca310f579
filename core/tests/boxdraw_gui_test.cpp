// The cursor for picking is taken in the window's own coordinates.
#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/boxdraw/boxdraw.h"
#include "testsupport/testsupport.h"

TEST(PickCursor, IsInTheWindowsCoordinates) {
  QWidget w;
  w.setGeometry(140, 90, 320, 240);
  w.show();
  ASSERT_TRUE(lftest::wait_until([&] { return w.isVisible() && w.mapToGlobal(QPoint(0, 0)) != QPoint(0, 0); }, 5000));
  const QPoint global = w.mapToGlobal(QPoint(30, 20));
  QCursor::setPos(global);
  ASSERT_TRUE(lftest::wait_until([&] { return QCursor::pos() == global; }, 5000));
  EXPECT_EQ(boxdraw::cursor_in_window(&w), IPoint(30, 20));
  EXPECT_NE(IPoint(global.x(), global.y()), IPoint(30, 20));  // the screen position would be off
  EXPECT_EQ(boxdraw::cursor_in_window(nullptr), IPoint(0, 0));
}
