// The editor tools in the running editor: commands, keys and the glue that
// start them, the copy through Ctrl+V and its button, the sound list from
// the menu, and the measure tool's label menu leading to the size dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/panels/model/brower.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/copydlg.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/dialogs/sizedlg.h"
#include "editor/shell/dialogs/tapelib.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/tools/measure.h"
#include "editor/shell/tools/select.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/superedit.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"
#include "testsupport/testsupport.h"

namespace {

class ToolsTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_TRUE(start());
    hide_splash();
    view_ = g_mainframe->GetSingleView();
    ASSERT_NE(view_, nullptr);
    auto m = IModel::create_empty(g_world, "box01");
    m->set_main_mesh(IMesh::create_from_sys_mesh(g_world->core, meshgen::make_box(10, 10, 10), nullptr));
    g_world->model_scene.models.push_back(m);
    g_world->api_best_view_sels(nullptr);
  }
  static std::string tool_name() { return g_world->get_mt() ? g_world->get_mt()->get_name() : ""; }
  QWindow* surface() const { return view_->get_present_window(); }

  lftest::MessageBoxRecorder boxes_;
  CChildView* view_ = nullptr;
};

TEST_F(ToolsTest, CommandsKeysAndButtonsStartTheTools) {
  const std::string idle = tool_name();
  ASSERT_TRUE(g_mainframe->OnCommand(ID_MEASURE_TOOL));
  EXPECT_EQ(tool_name(), "MtMeasure");
  ToggleMeasureTool();
  EXPECT_EQ(tool_name(), idle);

  ToggleSelectTool();
  EXPECT_EQ(tool_name(), "Selector");
  // Its panel sits in the mouse-tool bar, which shows while it is current.
  ASSERT_NE(g_world->get_mt()->get_dlg(), nullptr);
  EXPECT_TRUE(g_mainframe->GetMtBar()->isVisible());
  ToggleSelectTool();
  EXPECT_EQ(tool_name(), idle);

  // While the scene's user interface is edited the measure tool is refused,
  // the region selection is not.
  g_world->set_world_state(WS_UI_EDIT);
  const std::string ui_tool = tool_name();
  g_world->StartMeasureTool();
  EXPECT_EQ(tool_name(), ui_tool);
  g_world->StartSelectTool();
  EXPECT_EQ(tool_name(), "Selector");
  g_world->set_world_state(WS_SCENE_EDIT);

  // Ctrl+P shows the screenshot window; the button toggles it.
  ASSERT_TRUE(focus(view_));
  QTest::keyClick(surface(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_NE(g_export_img_dlg.data(), nullptr);
  EXPECT_TRUE(g_export_img_dlg->isVisible());
  ToggleExportImgDlg();
  EXPECT_FALSE(g_export_img_dlg->isVisible());
}

// A tool's cursor shows over the view while the tool is current and goes
// with it, without waiting for the pointer to move.
TEST_F(ToolsTest, TheViewDropsAToolsCursorWhenTheToolGoes) {
  ASSERT_TRUE(g_mainframe->OnCommand(ID_MEASURE_TOOL));
  ASSERT_EQ(tool_name(), "MtMeasure");
  QTest::mouseMove(surface(), QPoint(6, 6));
  EXPECT_EQ(view_->cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(surface()->cursor().shape(), Qt::CrossCursor);
  ToggleMeasureTool();
  ASSERT_NE(tool_name(), "MtMeasure");
  EXPECT_EQ(view_->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(surface()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ToolsTest, CtrlVAndTheButtonCopyAfterTheCopyDialog) {
  CWorld* w = g_world;
  EXPECT_FALSE(g_mainframe->IsCommandEnabled(ID_CLONE_SELECTION));
  CloneSelectionOrWarn();
  EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"请先选中要复制的物体!"});
  ASSERT_EQ(w->model_scene.models.size(), 1u);

  w->selection.set_item(w->model_scene.models[0].get(), 1);
  EXPECT_TRUE(g_mainframe->IsCommandEnabled(ID_CLONE_SELECTION));
  std::vector<std::string> listed;
  studiotest::when_modal<CDlgCopy>([&](CDlgCopy* d) {
    for (int i = 0; i < d->GetList()->count(); ++i) listed.push_back(d->GetList()->item(i)->text().toStdString());
    d->accept();
  });
  ASSERT_TRUE(focus(view_));
  QTest::keyClick(surface(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(listed, std::vector<std::string>{"box01"});
  EXPECT_EQ(w->model_scene.models.size(), 2u);
  EXPECT_TRUE(w->is_project_need_save());

  // The button copies the copy; Cancel in the dialog copies nothing.
  studiotest::when_modal<CDlgCopy>([](CDlgCopy* d) { d->reject(); });
  CloneSelectionOrWarn();
  EXPECT_EQ(w->model_scene.models.size(), 2u);
  studiotest::when_modal<CDlgCopy>([](CDlgCopy* d) { d->accept(); });
  CloneSelectionOrWarn();
  EXPECT_EQ(w->model_scene.models.size(), 3u);
  EXPECT_EQ(boxes_.count(), 1u);
}

// A copy is one step of the edit history, undone and redone like the
// edits around it: a scene of two boxes, the second deleted before the
// first is copied and the copy moved.
class CopyUndoTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const std::string scene = (dir.path() / "copy.lfd").string();
    {
      CBaseWorld w;
      for (const char* name : {"box01", "box02"}) studiotest::add_box(w, name, VEC(10, 10, 10), VEC(0, 0, 0));
      ASSERT_EQ(w.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    hide_splash();
    view_ = g_mainframe->GetSingleView();
    list_ = g_mainframe->findChild<CDlgBrower*>()->GetList();
  }
  void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { press_in_view(view_, key, mods); }
  void click_row(int row) { EditorTest::click_row(list_, row); }
  static std::vector<IModel*> models() {
    std::vector<IModel*> out;
    for (const auto& m : g_world->model_scene.models) out.push_back(m.get());
    return out;
  }
  static bool undo_button() {
    return g_mainframe->GetToolbarHost()->GetToolbar()->findChild<CButtonST*>("ctl_1105")->isEnabled();
  }

  lftest::MessageBoxRecorder boxes_;
  CChildView* view_ = nullptr;
  CModelReportList* list_ = nullptr;
};

TEST_F(CopyUndoTest, UndoTakesTheCopiesAwayAndRedoBringsTheSameBack) {
  const std::vector<IModel*> opened = models();
  ASSERT_EQ(opened.size(), 2u);
  IModel* box01 = opened[0];
  const MAT where = box01->get_wts();

  // An edit before the copy: box02 deleted.
  click_row(1);
  press(Qt::Key_Delete);
  ASSERT_EQ(models(), std::vector<IModel*>{box01});

  click_row(0);
  studiotest::when_modal<CDlgCopy>([](CDlgCopy* d) { d->accept(); });
  press(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(models().size(), 2u);
  IModel* copy = models()[1];
  const CMyComPtr<IMaterial> material = copy->get_main_mesh()->get_mtl();
  EXPECT_EQ(copy->get_name(), "box01");
  EXPECT_TRUE(undo_button());
  EXPECT_TRUE(g_mainframe->IsCommandEnabled(32980));

  // The copy, selected, moved 25 along X through the move tool's panel.
  ASSERT_TRUE(g_mainframe->OnCommand(ID_TRANSFORM_MOVE));
  auto* x = g_mainframe->GetMtBar()->findChild<CSuperEdit*>("ctl_3505");
  ASSERT_NE(x, nullptr);
  x->setFocus();
  x->selectAll();
  QTest::keyClicks(x, "25");
  QTest::keyClick(x, Qt::Key_Return);
  ASSERT_NEAR(copy->get_wts().m[3][0] - where.m[3][0], 25.0f, 1e-4f);
  EXPECT_EQ(box01->get_wts().m[3][0], where.m[3][0]);

  // Undo: the move, then the copy; box02 stays deleted.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(models(), (std::vector<IModel*>{box01, copy}));
  EXPECT_EQ(copy->get_wts().m[3][0], where.m[3][0]);
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(models(), std::vector<IModel*>{box01});
  EXPECT_EQ(list_->get_item_count(), 1);
  EXPECT_TRUE(g_world->selection.empty());
  EXPECT_EQ(box01->get_wts().m[3][0], where.m[3][0]);
  EXPECT_TRUE(undo_button());  // the deletion is next

  // Redo: the same copy, name and material, then its move.
  press(Qt::Key_Y, Qt::ControlModifier);
  ASSERT_EQ(models(), (std::vector<IModel*>{box01, copy}));
  EXPECT_EQ(copy->get_name(), "box01");
  EXPECT_EQ(copy->get_main_mesh()->get_mtl(), material);
  EXPECT_EQ(list_->get_item_count(), 2);
  press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_NEAR(copy->get_wts().m[3][0] - where.m[3][0], 25.0f, 1e-4f);

  // Undone all the way, the deletion comes back too and the scene is as
  // opened: closing asks nothing. A copy alone asks.
  for (int i = 0; i < 3; ++i) press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(models(), opened);
  EXPECT_EQ(g_world->is_project_need_save(), 0);
  click_row(0);
  studiotest::when_modal<CDlgCopy>([](CDlgCopy* d) { d->accept(); });
  press(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(models().size(), 3u);
  boxes_.answer(platform::ui::Answer::Cancel);
  press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"是否保存当前工程?"});
  EXPECT_EQ(models().size(), 3u);
}

TEST_F(ToolsTest, SoundListFromTheMenuOnlyShows) {
  bool ok_enabled = true;
  studiotest::when_modal<CDlgTapeLib>([&](CDlgTapeLib* d) {
    ok_enabled = d->findChild<QPushButton*>(QStringLiteral("ctl_1"))->isEnabled();
    d->reject();
  });
  ASSERT_TRUE(g_mainframe->OnCommand(ID_SOUND_LIBRARY));
  EXPECT_FALSE(ok_enabled);
}

TEST_F(ToolsTest, ALabelsMenuOpensTheSizeDialogAndTheChangeIsApplied) {
  CWorld* w = g_world;
  IVisItem* box = w->model_scene.models[0].get();
  w->selection.set_item(box, 1);
  w->StartMeasureTool();
  auto* tool = dynamic_cast<CMtMeasure*>(w->get_mt());
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->get_view(), view_->get_view());
  VEC sizes, labels[3];
  tool->MeasureItem(box, box->get_box(), sizes, labels);
  ASSERT_NE(labels[0].x, -1.0f);
  const IPoint at(int(labels[0].x), int(labels[0].y));
  tool->v_on_mouse_move(0, at);
  ASSERT_EQ(tool->GetHoverItem(), box);

  // The menu: pop-up 0 of menu 175, through the tool's menu loader.
  std::vector<int> offered;
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [&, timer]() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer->stop();
    timer->deleteLater();
    for (QAction* a : menu->actions()) offered.push_back(menufun::get_command(a));
    menu->setActiveAction(menufun::find_command(menu, ID_MEASURE_RESIZE));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  timer->start(10);
  std::string caption;
  studiotest::when_modal<CDlgMeasure>([&](CDlgMeasure* d) {
    caption = d->windowTitle().toStdString();
    auto* length = d->findChild<CSuperEdit*>(QStringLiteral("ctl_3138"));
    length->set_pos(40.0f);
    emit length->value_entered(length);
    d->findChild<QPushButton*>(QStringLiteral("ctl_1"))->click();
  });
  EXPECT_EQ(tool->v_on_lbutton_down(MK_LBUTTON, at), 2);
  EXPECT_EQ(offered, (std::vector<int>{ID_MEASURE_RESIZE, ID_MEASURE_CALIBRATE}));
  EXPECT_EQ(caption, "请输入物体尺寸值");
  // Linked: 20 became 40 on every axis.
  EXPECT_TRUE(measure_sizes(box->get_box(), box->get_wts()).is_coincide(VEC(40, 40, 40), 1e-3f));
  EXPECT_EQ(tool->GetHoverItem(), nullptr);
  EXPECT_TRUE(w->is_project_need_save());
}

}  // namespace
