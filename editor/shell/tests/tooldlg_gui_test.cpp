// A mouse tool's option panel made in the mouse-tool bar.
#include "editor/shell/tools/tooldlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>

#include "editor/shell/bars/toolbars.h"
#include "render/rwnd/mousetool.h"
#include "testsupport/testsupport.h"

namespace {

// Checks how CreateToolDlg runs a panel factory, places the result in the tool bar's client area
// and links panel and tool to each other. Each test starts from a shown main window with a created
// bar and a tool that has no panel yet. The tests cover the placed panel, the calls that must
// return null, and the keyboard focus around the factory call.
class ToolDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bar->Create(&frame, 371, 1, 5254), 1);
    frame.show();
  }
  // A panel of 300 x 26 pixels that tells when it is made.
  ToolDlgFactory panel(int* made = nullptr) {
    // The pointer is captured by value, so the counter must outlive the factory; null turns
    // counting off.
    return [made](QWidget* parent) {
      auto* d = new CMtDlg(parent);
      d->resize(300, 26);
      if (made) ++*made;
      return d;
    };
  }

  QMainWindow frame;
  // The frame is the Qt parent and deletes the bar, so no test does.
  CMtBar* bar = new CMtBar(&frame);
  CMouseTool tool{"平移物体", nullptr};
};

TEST_F(ToolDlg, PanelSitsInTheBarAndBelongsToTheTool) {
  CMtDlg* d = CreateToolDlg(bar, &tool, panel(), 389, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->parentWidget(), bar->GetClient());
  EXPECT_FALSE(d->isWindow());
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->geometry(), QRect(40, 2, 300, 26));
  // Panel height 26 from y = 2 ends at 28; a client height of 30 leaves 2 pixels below as well.
  EXPECT_EQ(bar->GetClient()->minimumHeight(), 30);
  EXPECT_EQ(bar->GetClient()->maximumHeight(), 30);
  EXPECT_EQ(d->objectName().toStdString(), "dlg_389");
  EXPECT_EQ(d->get_tool(), &tool);
  EXPECT_EQ(tool.get_dlg(), d);
}

TEST_F(ToolDlg, NothingIsMadeWithoutToolFactoryOrBar) {
  int made = 0;
  EXPECT_EQ(CreateToolDlg(bar, nullptr, panel(&made), 389, 0), nullptr);
  EXPECT_EQ(CreateToolDlg(nullptr, &tool, panel(&made), 389, 0), nullptr);
  EXPECT_EQ(CreateToolDlg(bar, &tool, ToolDlgFactory(), 389, 0), nullptr);
  // Zero proves the missing tool or bar is noticed before the factory runs, so no orphan panel is
  // left.
  EXPECT_EQ(made, 0);
  EXPECT_EQ(tool.get_dlg(), nullptr);
}

TEST_F(ToolDlg, FocusGoesBackOnlyToAWidgetThatStillExists) {
  auto* edit = new QLineEdit(&frame);
  edit->show();
  frame.activateWindow();
  edit->setFocus();
  // Window activation can arrive later through the event loop, so the focus is awaited, not read
  // at once.
  ASSERT_TRUE(lftest::wait_until([&]() { return QApplication::focusWidget() == edit; }));
  // A panel that takes the focus while it is made.
  auto grabbing = [](QWidget* parent) {
    auto* d = new CMtDlg(parent);
    auto* field = new QLineEdit(d);
    field->setFocus();
    return d;
  };
  ASSERT_NE(CreateToolDlg(bar, &tool, grabbing, 389, 0), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), edit);

  // The remembered widget goes away while the panel is made: no fault.
  CMouseTool other{"旋转物体", nullptr};
  // Deleting the field here also detaches it from the frame, which therefore won't delete it
  // again.
  auto deleting = [edit](QWidget* parent) {
    delete edit;
    return new CMtDlg(parent);
  };
  EXPECT_NE(CreateToolDlg(bar, &other, deleting, 390, 0), nullptr);
}

}  // namespace
