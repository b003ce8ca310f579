// The property tab's page: name, icon and type of the last selected object,
// the lower dialog of its mode, and renaming with Enter.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "editor/panels/object/objprop.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "render/camera/camera.h"
#include "testsupport/testsupport.h"

namespace {

// A selectable object of a class that has no mode.
class GroupLikeItem : public IVisItem {
 public:
  // No panel record carries this class, so FindPanelPage returns null for it. It stands for a
  // selected object that has a name but no icon, type text or lower dialog.
  GroupLikeItem() {
    class_type = LF_CLASS_GROUPITEM;
    set_name("组01");
  }
};

// Fixture with one object of each kind the cases need. The objects stay in smart pointers here, so
// raw pointers from get() remain usable in the case tables for the whole test.
class ObjPropTest : public FrameTest {
 protected:
  void SetUp() override {
    // A failed ASSERT leaves SetUp at once, so the lines below can use frame without a null check.
    ASSERT_TRUE(open_frame());
    prop = frame->GetMainBar()->GetProp();
    world = new CWorld();
    frame->SetWorld(world);
    model = IModel::create_empty(world, "box01");
    world->model_scene.models.push_back(model);
    camera = ICamObj::create_simple(world, "Camera01", CCamera());
    world->cam_scene.cams.push_back(camera);
    sky = ISkybox::create_empty(world);
    sky->set_name("sky");
    group.attach(new GroupLikeItem);
    name = prop->findChild<QLineEdit*>("ctl_3249");
    icon = prop->findChild<QLabel*>("ctl_3308");
    label = prop->findChild<QLabel*>("ctl_3283");
    line = prop->findChild<QFrame*>("ctl_3282");
    hint = prop->findChild<QLabel*>("ctl_3305");
    ASSERT_TRUE(name && icon && label && line && hint);
  }
  void TearDown() override {
    // The selection is emptied while the world still exists, before the base class tears the frame
    // down. A test that closes the frame itself leaves g_world null, hence the guard.
    if (g_world) g_world->selection.free(1);
    FrameTest::TearDown();
  }
  // Pass only a class that has a record, since the result of FindPanelPage is dereferenced
  // unchecked. A record without a lower dialog, such as the sky box's, gives null.
  CChildDlg* lower_of(int class_type) const { return FindPanelPage(class_type)->lower; }
  void press_enter(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(name, key, mods); }

  CDlgProp* prop = nullptr;
  CMyComPtr<IModel> model;
  CMyComPtr<ICamObj> camera;
  CMyComPtr<ISkybox> sky;
  CMyComPtr<IVisItem> group;
  QLineEdit* name = nullptr;
  QLabel *icon = nullptr, *label = nullptr, *hint = nullptr;
  QFrame* line = nullptr;
};

TEST_F(ObjPropTest, SelectionsShowNameTypeAndLowerPage) {
  ASSERT_TRUE(hint->isHidden());
  struct Case {
    IVisItem* item;  // null: nothing selected
    // With 2 the lower dialog follows the object's class; with 1 only name, type and icon change.
    // Going from the model to the camera, 2 brings the camera's dialog and 1 leaves the model's.
    int flags;
    const char* name;
    const char* label;
    bool icon;
    int lower_class;  // -1: no lower dialog; 2: the model's (kept from before)
  };
  const Case cases[] = {
      {camera.get(), 2, "Camera01", "相机", true, LF_CLASS_CAMOBJ},
      {camera.get(), 1, "Camera01", "相机", true, LF_CLASS_MODEL},
      {sky.get(), 2, "sky", "天空盒", true, -1},
      {sky.get(), 1, "sky", "天空盒", true, LF_CLASS_MODEL},
      {group.get(), 2, "组01", "", false, -1},
      {group.get(), 1, "组01", "", false, LF_CLASS_MODEL},
      {nullptr, 2, "", "", false, -1},
      {nullptr, 1, "", "", false, LF_CLASS_MODEL},
  };
  prop->resize(260, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " flags " << c.flags);
    // Each case starts from the model and its lower dialog.
    world->selection.set_item(model.get(), 1);
    prop->update_ui(2);
    // The rows with flags 1 expect this dialog to survive the second update, so they prove
    // something only if it is really up beforehand.
    ASSERT_EQ(prop->GetShownPage(), lower_of(LF_CLASS_MODEL));
    world->selection.set_item(c.item, 1);
    prop->update_ui(c.flags);

    EXPECT_EQ(name->text().toStdString(), c.name);
    EXPECT_EQ(name->isEnabled(), c.item != nullptr);
    EXPECT_EQ(label->text().toStdString(), c.label);
    EXPECT_EQ(!icon->pixmap().isNull(), c.icon);
    // isVisibleTo asks whether the hint would show if prop were shown, so the check holds even
    // while another tab is in front.
    EXPECT_EQ(hint->isVisibleTo(prop), c.item == nullptr);
    CChildDlg* expected = c.lower_class < 0 ? nullptr : lower_of(c.lower_class);
    EXPECT_EQ(prop->GetShownPage(), expected);
    for (const PanelPage& r : g_panel_pages)
      if (r.lower) {
        // Every record is checked, not just the expected one, so a dialog left visible from the
        // previous selection fails here. With no dialog expected, all must be hidden.
        EXPECT_EQ(r.lower->isVisibleTo(prop), r.lower == expected) << r.name;
      }
    if (expected) {
      // Under the line, 4 pixels down, the full width, to the bottom.
      const int top = line->geometry().bottom() + 1 + 4;
      // QRect::bottom() is the last row inside the rectangle, hence the + 1. If the line's
      // bottom() were 30, top would be 35 and the height 465.
      EXPECT_EQ(expected->geometry(), QRect(0, top, 260, 500 - top));
    }
  }
  EXPECT_EQ(hint->text().toStdString(), "( 在视窗中双击可选择物体 )");
  EXPECT_EQ(icon->size(), QSize(20, 20));

  // A wider page (shown, so it hears of its size) takes the lower dialog with it.
  frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  world->selection.set_item(camera.get(), 1);
  prop->update_ui(2);
  prop->resize(300, 520);
  EXPECT_EQ(prop->GetShownPage()->width(), 300);
  // Height 520 puts the last row at 519, because QRect counts from 0.
  EXPECT_EQ(prop->GetShownPage()->geometry().bottom(), 519);
}

TEST_F(ObjPropTest, EnterRenamesOrRefuses) {
  auto sys_panel = IPanel::create_panel(world, FRect(), 0xFFFFFFFF, nullptr);
  // This value is what sets the refused panel apart from the plain one below, which accepts its
  // new name.
  sys_panel->panel_type = 1;
  sys_panel->set_name("work");
  auto panel = IPanel::create_panel(world, FRect(), 0xFFFFFFFF, nullptr);
  panel->set_name("button1");
  struct Case {
    // Order matters: the page shows the last entry, so camera then model puts "box01" in the
    // field.
    std::vector<IVisItem*> selected;
    std::string typed;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::vector<std::string> boxes;
    std::string name_after;  // of the last selected object
    std::string field_after;
  };
  const std::string many = "您现在选择了多个对象，请使用工具菜单中的“批量更名”功能来更名!";
  // The rows share objects and must run in this order: the fourth renames the model to "茶壶", which
  // the last row expects to find unchanged. An empty name is refused without a message, and Tab
  // leaves the typed text in the field without renaming.
  const Case cases[] = {
      // A refused name goes from the field: it shows the name kept.
      {{camera.get(), model.get()}, "two", Qt::Key_Return, Qt::NoModifier, {many}, "box01", "box01"},
      {{sys_panel.get()}, "renamed", Qt::Key_Return, Qt::NoModifier, {"系统对象不能更名!"}, "work", "work"},
      {{model.get()}, "", Qt::Key_Return, Qt::NoModifier, {}, "box01", "box01"},
      {{model.get()}, "茶壶", Qt::Key_Enter, Qt::KeypadModifier, {}, "茶壶", "茶壶"},
      {{panel.get()}, "按钮", Qt::Key_Return, Qt::NoModifier, {}, "按钮", "按钮"},
      {{model.get()}, "not yet", Qt::Key_Tab, Qt::NoModifier, {}, "茶壶", "not yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A fresh recorder for each row, so its texts hold only the messages of this key press.
    lftest::MessageBoxRecorder boxes;
    world->selection.set_by_list(c.selected);
    prop->update_ui(2);
    name->setFocus();
    name->setText(QString::fromStdString(c.typed));
    press_enter(c.key, c.mods);
    EXPECT_EQ(boxes.texts(), c.boxes);
    EXPECT_EQ(c.selected.back()->get_name(), c.name_after);
    EXPECT_EQ(name->text().toStdString(), c.field_after);
  }
}

TEST_F(ObjPropTest, ARenameMakesClosingAskToSave) {
  // The objects added in SetUp do not count as unsaved work, so the question at closing can only
  // come from the rename.
  ASSERT_EQ(world->is_project_need_save(), 0);
  world->selection.set_item(model.get(), 1);
  world->update_ui(2);
  name->setText("box02");
  press_enter(Qt::Key_Return);
  EXPECT_EQ(model->get_name(), "box02");
  lftest::MessageBoxRecorder boxes;
  // The answer has to be set before close(), because the question is asked during that call.
  boxes.answer(platform::ui::Answer::No);
  frame->close();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
  EXPECT_EQ(g_world, nullptr);
}

}  // namespace
