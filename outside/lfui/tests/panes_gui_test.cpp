/*
 * Drives four widgets of the UI library directly and checks the state they report: an image view's
 * zoom and pan, a splitter bar's drag offsets, a folder tree's selection and drawing, and a
 * dialog's size grip. Each test builds its own widget, calls handlers or sends mouse events in a
 * fixed order, and compares getters, signal counts or recorded callbacks after each step. The
 * steps build on each other, so a later expectation depends on the zoom, drag or selection left by
 * earlier ones. The tree tests create real folders in a temporary directory.
 */
#include <QDialog>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "outside/lfui/dragbar.h"
#include "outside/lfui/imgstatic.h"
#include "outside/lfui/resizectrl.h"
#include "outside/lfui/shelltree.h"
#include "testsupport/drawntext.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

QImage picture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::red);
  return img;
}

TEST(ImgStatic, PositionsZoomAndKeptView) {
  CImgStatic view;
  view.resize(200, 100);
  // The spy must exist before the first set_bitmap, because the counts below include the zoom
  // change that call makes.
  QSignalSpy zoomed(&view, &CImgStatic::zoom_changed);

  view.set_bitmap(picture(400, 100), CImgStatic::POS_FIT);
  // Fitting takes the tighter side: 200/400 = 0.5 across against 100/100 = 1 down.
  EXPECT_FLOAT_EQ(view.get_zoom(), 0.5f);
  EXPECT_EQ(zoomed.count(), 1);
  view.set_img_position(CImgStatic::POS_ONE_TO_ONE);
  EXPECT_FLOAT_EQ(view.get_zoom(), 1.0f);
  EXPECT_EQ(zoomed.count(), 2);

  // A wheel notch zooms and tells the parent; a new picture with position 0
  // keeps zoom and pan.
  view.OnMouseWheel(120);
  // One notch of 120 multiplies the zoom by 1.2, here from 1.0.
  EXPECT_FLOAT_EQ(view.get_zoom(), 1.2f);
  EXPECT_EQ(zoomed.count(), 3);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, lftest::kStateWaitMs));
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseMove(&view, QPoint(70, 40));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(70, 40));
  // The pan is the pointer's travel: 70 - 50 = 20 across and 40 - 50 = -10 down.
  EXPECT_EQ(view.get_offset(), QPoint(20, -10));
  view.set_bitmap(picture(10, 10), 0);
  EXPECT_FLOAT_EQ(view.get_zoom(), 1.2f);
  EXPECT_EQ(view.get_offset(), QPoint(20, -10));
  EXPECT_EQ(view.is_bmp_valid(), 1);

  // A null image leaves the view without a valid bitmap.
  view.set_bitmap(QImage(), 0);
  EXPECT_EQ(view.is_bmp_valid(), 0);
  view.set_message_text("文件未找到!");
  EXPECT_EQ(view.get_message_text(), "文件未找到!");
}

TEST(DragBar, HandsFilteredOffsetsSinceTheLastMove) {
  QWidget owner;
  owner.resize(300, 100);
  CDragBar bar(&owner);
  bar.setGeometry(100, 0, 6, 100);
  std::vector<int> got;
  bar.init(false, &owner, QCursor(Qt::SizeHorCursor), [](int d) { return d > 50 ? 50 : d; },
           [&](int d) { got.push_back(d); });
  bar.on_mouse_move(QPoint(150, 5));  // no drag yet
  bar.on_lbut_down(QPoint(102, 5));
  bar.on_mouse_move(QPoint(112, 5));
  bar.on_mouse_move(QPoint(112, 80));  // across only: nothing
  bar.on_mouse_move(QPoint(300, 5));   // filtered to 50
  bar.on_lbut_up(QPoint(300, 5));      // the release moves once more
  bar.on_mouse_move(QPoint(0, 5));
  // The first move gives 112 - 102 = 10. The move to 300 is cut to 50, and the release at the same
  // x gives 50 again: the reference point did not jump to the pointer, or the last offset would be
  // 0.
  EXPECT_EQ(got, (std::vector<int>{10, 50, 50}));
  EXPECT_FALSE(bar.is_dragging());
}

TEST(ShellTree, TunnelsDownToAFolderAndListsFoldersOnly) {
  lftest::TempDir dir;
  fs::create_directories(dir.path() / "a" / "b" / "c");
  fs::create_directories(dir.path() / "a" / ".hidden");
  fs::create_directories(dir.path() / "a" / "B2");
  dir.write("a/file.txt", "x");
  CShellTree tree;
  tree.PopulateTree();
  std::string sel;
  EXPECT_EQ(tree.OnFolderSelected(sel), 0);

  const std::string target = (dir.path() / "a" / "b").string() + "/";
  QSignalSpy moved(&tree, &CShellTree::folder_selection_changed);
  // The trailing slash of the target is accepted, and the selected folder is reported with one
  // too.
  ASSERT_TRUE(tree.TunnelTree(target));
  EXPECT_EQ(tree.OnFolderSelected(sel), 1);
  EXPECT_EQ(sel, target);
  EXPECT_GE(moved.count(), 1);

  QTreeWidgetItem* parent = tree.currentItem()->parent();
  std::vector<std::string> children;
  for (int i = 0; i < parent->childCount(); ++i) children.push_back(parent->child(i)->text(0).toStdString());
  // Neither .hidden nor file.txt is listed. The order is by character code, 'B' before 'b';
  // ignoring case would put "b" ahead of "B2".
  EXPECT_EQ(children, (std::vector<std::string>{"B2", "b"}));

  EXPECT_FALSE(tree.TunnelTree((dir.path() / "a" / "missing").string()));
  // A failed descent still moves the selection, which stays on the deepest folder that was found.
  EXPECT_EQ(tree.get_selected_folder(), (dir.path() / "a").string() + "/");
}

TEST(ShellTree, TheChosenFolderShowsItsNameHoweverDeepItStands) {
  lftest::TempDir dir;
  const fs::path deep = dir.path() / "projects" / "2024" / "spring" / "scenes" / "hall" / "walls" / "textures";
  fs::create_directories(deep);
  CShellTree tree;
  tree.EnableImages(true);
  tree.resize(200, 300);
  tree.PopulateTree();
  ASSERT_TRUE(tree.TunnelTree(deep.string()));
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  // The name drawn on the chosen row, where the tree shows it; again once
  // the tree is narrower still and once it is wide.
  auto shown_name = [&tree]() {
    const QRect row = tree.visualItemRect(tree.currentItem());
    const QRect room = tree.viewport()->rect();
    QString name;
    // Only runs centred on the row's height and with their ink wholly inside the viewport count,
    // so a name cut off at either edge is missing from the result. The half pixel allows for
    // fractional ink bounds.
    for (const lftest::DrawnRun& r : lftest::drawn_runs(tree.viewport()))
      if (r.box.center().y() >= row.top() && r.box.center().y() <= row.bottom() && r.ink.left() >= room.left() &&
          r.ink.right() <= room.right() + 0.5)
        name += r.text;
    return name.toStdString();
  };
  // Its levels indent the name further than the tree is wide.
  int depth = 0;
  for (QTreeWidgetItem* i = tree.currentItem(); i->parent(); i = i->parent()) ++depth;
  // Guards the premise: without scrolling, the name would start beyond the right edge, so the
  // check below could not pass by chance.
  ASSERT_GT(tree.indentation() * depth, tree.viewport()->width());
  EXPECT_EQ(shown_name(), "textures");
  for (int width : {170, 600}) {
    tree.resize(width, 300);
    ASSERT_TRUE(lftest::wait_until([&]() { return tree.viewport()->width() < width; }));
    EXPECT_EQ(shown_name(), "textures") << width;
  }
}

TEST(ResizeCtrl, GripAndSmallestSize) {
  QDialog dlg;
  CResizeCtrl rc;
  ASSERT_EQ(rc.Create(&dlg, 1, 300), 1);
  rc.SetMinimumTrackingSize(QSize(300, 200));
  EXPECT_TRUE(dlg.isSizeGripEnabled());
  EXPECT_EQ(dlg.minimumSize(), QSize(300, 200));
  // Without a dialog to attach to, Create reports 0.
  EXPECT_EQ(CResizeCtrl().Create(nullptr, 1, 300), 0);
}

}  // namespace
