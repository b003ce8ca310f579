// The transform tools inside the running editor: the menu commands, the
// tool-button bar and its refresh, the mouse-tool bar with the tools'
// option panels, and the keys and menus that end a tool while it works.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "editor/panels/group/groupeditor.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/diagnosis.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/viewswatch.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/recent/mrulist.h"
#include "editor/shell/tools/coordmirror.h"
#include "editor/shell/tools/measure.h"
#include "editor/shell/tools/select.h"
#include "editor/shell/tools/coordpan.h"
#include "editor/shell/tools/transftool.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/superedit.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"
#include "testsupport/modal.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

using platform::ui::Answer;

const char kSaveQuestion[] = "是否保存当前工程?";

class ToolBar : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    old_data_home_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    had_data_home_ = std::getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    opened_ = platform::process::set_open_handler([](const std::string&) { return true; });
    previous_box_ = platform::ui::set_message_box_handler([this](const platform::ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return r.text == kSaveQuestion ? Answer::No : platform::ui::default_answer(r.buttons);
    });
    g_coord_system = 0;
    g_uniform_scale = 1;
    ASSERT_TRUE(start());
    w = g_world;
    frame = g_mainframe;
    bar = frame->GetToolbarHost()->GetToolbar();
    model = IModel::create_empty(w, "box01");
    model->set_box(CBox(VEC(-1, -1, -1), VEC(1, 1, 1)));
    w->model_scene.models.push_back(model);
  }
  void TearDown() override {
    menufun::set_menu_exec_handler({});
    if (app) {
      app->ExitInstance();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      app.reset();
    }
    platform::ui::set_message_box_handler(previous_box_);
    platform::process::set_open_handler(opened_);
    if (had_data_home_)
      setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    g_coord_system = 0;
    g_uniform_scale = 1;
  }
  bool start() {
    app = std::make_unique<CLFApp>();
    return app->InitInstance({});
  }

  CButtonST* button(int id) const { return bar->GetButton(id); }
  bool checked(int id) const { return button(id)->GetCheck() != 0; }
  bool enabled(int id) const { return button(id)->isEnabled(); }
  std::string tool_name() const { return w->get_mt() ? w->get_mt()->get_name() : std::string(); }
  template <class D>
  D* panel() const {
    return w->get_mt() ? dynamic_cast<D*>(w->get_mt()->get_dlg()) : nullptr;
  }
  void select_model() { w->selection.set_item(model.get(), 1); }

  std::unique_ptr<CLFApp> app;
  CWorld* w = nullptr;
  CMainFrame* frame = nullptr;
  CDlgToolbar* bar = nullptr;
  CMyComPtr<IModel> model;
  std::vector<std::string> boxes;

 private:
  std::string old_data_home_;
  bool had_data_home_ = false;
  platform::process::OpenHandler opened_;
  platform::ui::MessageBoxHandler previous_box_;
};

TEST_F(ToolBar, MenuCommandsMakeEachTransformToolCurrentWithItsPanel) {
  struct Case {
    int cmd;
    int mode;
    int icon;
    bool mirror;
  };
  const Case cases[] = {{ID_TRANSFORM_MOVE, 0, 345, false},
                        {ID_TRANSFORM_ROTATE, 1, 346, false},
                        {ID_TRANSFORM_SCALE, 2, 347, false},
                        {ID_TRANSFORM_MIRROR, 3, 411, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_TRUE(frame->IsCommandEnabled(c.cmd));
    ASSERT_TRUE(frame->OnCommand(c.cmd));
    EXPECT_EQ(tool_name(), CMtTransfMesh::name_of(c.mode));
    EXPECT_EQ(frame->GetMtBar()->GetIconId(), c.icon);
    EXPECT_FALSE(frame->GetMtBar()->isHidden());
    if (c.mirror)
      EXPECT_NE(panel<CDlgCoordMirror>(), nullptr);
    else
      EXPECT_NE(panel<CDlgCoordPan>(), nullptr);
    // The command again keeps the tool it made.
    CMouseTool* current = w->get_mt();
    ASSERT_TRUE(frame->OnCommand(c.cmd));
    EXPECT_EQ(w->get_mt(), current);
  }
  // While the UI designer is shown the commands do nothing.
  w->api_reset_mt();
  EXPECT_TRUE(frame->GetMtBar()->isHidden());
  w->world_state = WS_UI_EDIT;
  const std::string before = tool_name();
  frame->OnCommand(ID_TRANSFORM_MOVE);
  EXPECT_EQ(tool_name(), before);
  w->world_state = WS_SCENE_EDIT;
}

TEST_F(ToolBar, MoveButtonTogglesTheToolAndFollowsIt) {
  button(1098)->click();
  EXPECT_EQ(tool_name(), "平移物体");
  EXPECT_TRUE(checked(1098));
  EXPECT_FALSE(checked(1099));
  EXPECT_EQ(frame->GetMtBar()->GetIconId(), 345);
  // A second click brings the default tool back, unchecked.
  button(1098)->click();
  EXPECT_EQ(tool_name(), CCamControl::s_name);
  EXPECT_FALSE(checked(1098));
  // Started from the menu, the button shows it too.
  frame->OnCommand(ID_TRANSFORM_MIRROR);
  EXPECT_TRUE(checked(1116));
}

TEST_F(ToolBar, RefreshFollowsWorldStateLayoutAndUndo) {
  const int camera[] = {1091, 1093, 1094};
  const int tools[] = {1098, 1099, 1100, 1116};
  // The single view: no all-views buttons, no split check.
  w->update_ui(1);
  EXPECT_EQ(frame->GetSplitWnd(), nullptr);
  EXPECT_FALSE(enabled(1095));
  EXPECT_FALSE(enabled(1097));
  EXPECT_FALSE(checked(1107));
  EXPECT_TRUE(enabled(1096));
  for (int id : camera) EXPECT_TRUE(enabled(id)) << id;
  for (int id : tools) EXPECT_TRUE(enabled(id)) << id;
  // The default orbit tool is checked; the walk button is not usable with
  // a camera that orbits.
  EXPECT_TRUE(checked(1091));
  EXPECT_FALSE(enabled(1092));
  EXPECT_TRUE(checked(1112));

  // An edit makes undo usable, until the UI designer is shown.
  select_model();
  w->SetTransformTool(0);
  auto* t = dynamic_cast<CMtTransfMesh*>(w->get_mt());
  ASSERT_NE(t, nullptr);
  t->ApplyNumeric(0, 1.0f, 0);
  w->update_ui(1);
  EXPECT_TRUE(enabled(1105));
  EXPECT_FALSE(enabled(1106));

  w->world_state = WS_UI_EDIT;
  w->update_ui(1);
  for (int id : {1091, 1092, 1093, 1094, 1095, 1096, 1097, 1098, 1099, 1100, 1116, 1105, 1106, 1107, 1112})
    EXPECT_FALSE(enabled(id)) << id;
  w->world_state = WS_SCENE_EDIT;

  // Four views: the all-views buttons come back and the split is checked.
  frame->OnSplitView();
  EXPECT_TRUE(enabled(1095));
  EXPECT_TRUE(enabled(1097));
  EXPECT_TRUE(checked(1107));

  // Without an active view (views not bound yet, or closing) the refresh
  // still runs.
  CVport* active = w->get_active_view();
  w->set_active_view(nullptr);
  bar->UpdateButtons(0);
  EXPECT_TRUE(enabled(1098));
  w->set_active_view(active);
}

TEST_F(ToolBar, PushButtonsAreEnabled) {
  w->update_ui(1);
  for (int id : {1089, 1142, 1090, 1101, 1102, 1103, 1104, 1110, 1111, 1113, 1114, 1115, 1117, 1143, 1144})
    EXPECT_TRUE(enabled(id)) << id;
  EXPECT_EQ(button(1098)->toolTip().toStdString(), "平移物体");
  EXPECT_TRUE(button(1108)->isHidden());
}

TEST_F(ToolBar, SoftAntiAliasShowsTheFilteredPictureInTheActiveViewOrEveryShownView) {
  // The views are on the screen, drawn there: the picture goes over what
  // they show (a view that comes onto the screen draws itself there).
  auto has_size = [this]() {
    for (CVport* vp : w->shown_views)
      if (vp->get_width() <= 0 || vp->get_height() <= 0) return false;
    return !w->shown_views.empty() && AreViewsDrawn();
  };
  auto showing = [this]() {
    std::vector<bool> out;
    for (int i = 0; i < CLayout::kViews; ++i) out.push_back(w->layout.get(i)->is_showing_picture());
    return out;
  };
  const int unsaved = w->is_project_need_save();
  CVport* active = w->get_active_view();
  ASSERT_NE(active, nullptr);
  ASSERT_TRUE(lftest::wait_until(has_size));

  // One view: only the active one gets the picture.
  button(1102)->click();
  std::vector<bool> expected;
  for (int i = 0; i < CLayout::kViews; ++i) expected.push_back(w->layout.get(i) == active);
  EXPECT_EQ(showing(), expected);
  w->update_all_views();
  EXPECT_EQ(showing(), std::vector<bool>(CLayout::kViews, false));

  // Four views: every one of them.
  frame->OnSplitView();
  ASSERT_EQ(w->shown_views.size(), std::size_t(CLayout::kViews));
  ASSERT_TRUE(lftest::wait_until(has_size));
  button(1102)->click();
  EXPECT_EQ(showing(), std::vector<bool>(CLayout::kViews, true));
  EXPECT_EQ(w->get_active_view(), active);
  w->update_all_views();
  EXPECT_EQ(showing(), std::vector<bool>(CLayout::kViews, false));

  // Nothing a save writes changed.
  EXPECT_EQ(w->is_project_need_save(), unsaved);
  EXPECT_TRUE(enabled(1102));
}

TEST_F(ToolBar, GroupButtonShowsTheGroupEditorAndStaysUnchecked) {
  ASSERT_EQ(frame->GetGroupEditor(), nullptr);
  button(1115)->click();
  ASSERT_NE(frame->GetGroupEditor(), nullptr);
  EXPECT_TRUE(frame->GetGroupEditor()->isVisible());
  EXPECT_FALSE(checked(1115));
}

TEST_F(ToolBar, MeasureAndRegionButtonsStartTheirToolAndASecondClickEndsIt) {
  struct Case {
    int id;
    std::string tool;
  };
  for (const Case& c : {Case{1103, CMtMeasure::s_name}, Case{1114, CMtSelect::s_name}}) {
    button(c.id)->click();
    EXPECT_EQ(tool_name(), c.tool) << c.id;
    w->update_ui(1);
    EXPECT_TRUE(checked(c.id)) << c.id;
    button(c.id)->click();
    EXPECT_NE(tool_name(), c.tool) << c.id;
    w->update_ui(1);
    EXPECT_FALSE(checked(c.id)) << c.id;
  }
}

// The user makes the main window as narrow as it goes: the groups of the
// tool-button bar that no longer fit in its row go on to rows below, the
// bar grows by them, and every button stands whole inside it, covering no
// other; a click on a button that went down runs its command. Wide again,
// the bar is one row with every button where it stood.
TEST_F(ToolBar, ANarrowWindowPutsTheGroupsThatDoNotFitOnRowsBelow) {
  CDialogBarExt* host = frame->GetToolbarHost();
  ASSERT_TRUE(lftest::wait_for_server_size(frame));
  const QSize full = frame->size();
  const int one_row = host->height();
  std::map<QString, QRect> one_row_places;
  for (CButtonST* b : bar->findChildren<CButtonST*>())
    if (b->isVisible()) one_row_places[b->objectName()] = b->geometry();
  ASSERT_FALSE(one_row_places.empty());

  auto resize_frame = [&](const QSize& size) {
    return lftest::resize_window(frame->winId(), size.width(), size.height()) &&
           lftest::wait_until([&]() { return frame->size() == size; }) && lftest::wait_for_server_size(frame);
  };
  const QSize narrow(frame->minimumSizeHint().width(), full.height());
  ASSERT_LT(narrow.width(), full.width());
  ASSERT_TRUE(resize_frame(narrow));
  ASSERT_TRUE(lftest::wait_until([&]() { return host->height() > one_row; }));

  const QRect bar_room = QRect(host->mapTo(frame, QPoint(0, 0)), host->size()) & frame->rect();
  auto on_frame = [&](QWidget* b) { return QRect(b->mapTo(frame, QPoint(0, 0)), b->size()); };
  for (const auto& [name, was] : one_row_places) {
    auto* b = bar->findChild<CButtonST*>(name);
    EXPECT_TRUE(b->isVisible()) << name.toStdString();
    EXPECT_TRUE(bar_room.contains(on_frame(b))) << name.toStdString();
    for (const auto& [other_name, other_was] : one_row_places) {
      if (other_name == name || was.intersects(other_was)) continue;
      EXPECT_FALSE(b->geometry().intersects(bar->findChild<CButtonST*>(other_name)->geometry()))
          << name.toStdString() << " covers " << other_name.toStdString();
    }
  }

  // The scene diagnosis, in the group before the last.
  CButtonST* diagnosis = button(1111);
  ASSERT_GT(diagnosis->y(), one_row_places[diagnosis->objectName()].y());
  bool diagnosed = false;
  lftest::when_modal<CDlgSuggest>([&](CDlgSuggest* d) {
    diagnosed = true;
    d->reject();
  });
  const QPoint middle = on_frame(diagnosis).center();
  ASSERT_TRUE(lftest::move_pointer(frame->winId(), middle.x(), middle.y()));
  ASSERT_TRUE(lftest::click_pointer());
  EXPECT_TRUE(lftest::wait_until([&]() { return diagnosed; }));

  ASSERT_TRUE(resize_frame(full));
  ASSERT_TRUE(lftest::wait_until([&]() { return host->height() == one_row; }));
  for (const auto& [name, was] : one_row_places)
    EXPECT_EQ(bar->findChild<CButtonST*>(name)->geometry(), was) << name.toStdString();
}

TEST_F(ToolBar, CopyButtonWithNothingSelectedSaysSo) {
  ASSERT_TRUE(w->selection.empty());
  button(1117)->click();
  EXPECT_EQ(boxes, std::vector<std::string>{"请先选中要复制的物体!"});
}

TEST_F(ToolBar, RunButtonChecksTheRunConfigurationFirst) {
  w->run_cfg.width = 5;
  frame->showNormal();
  button(1104)->click();
  EXPECT_EQ(boxes, std::vector<std::string>{"运行窗口太小: 5 x 600!"});
  EXPECT_FALSE(frame->isMinimized());
}

TEST_F(ToolBar, RecentMenuAsksToSaveAndACancelLeavesNothingChecked) {
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return 0; });
  button(1142)->click();
  EXPECT_FALSE(checked(1089));
  EXPECT_FALSE(checked(1142));

  // A chosen scene goes through the save question of the open scene.
  const std::string path = (dir.path() / "other.lfd").string();
  {
    CBaseWorld other;
    ASSERT_EQ(other.save_project(path, nullptr), 1);
  }
  AddToMruList(path);
  select_model();
  w->SetTransformTool(0);
  dynamic_cast<CMtTransfMesh*>(w->get_mt())->ApplyNumeric(0, 1.0f, 0);
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return int(ID_FILE_MRU_FIRST); });
  button(1142)->click();
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kSaveQuestion), 1);
  EXPECT_EQ(w->model_scene.models.size(), 0u);
  EXPECT_FALSE(checked(1089));
  EXPECT_FALSE(checked(1142));
}

TEST_F(ToolBar, PanelFieldsFollowTheSelectionAndUniformScaling) {
  w->SetTransformTool(2);
  CDlgCoordPan* pan = panel<CDlgCoordPan>();
  ASSERT_NE(pan, nullptr);
  auto* uniform = pan->findChild<QCheckBox*>(QStringLiteral("ctl_3306"));
  ASSERT_NE(uniform, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(pan->field(i)->isEnabled()) << i;
    EXPECT_FLOAT_EQ(pan->field(i)->get_pos(), 1.0f);
  }
  EXPECT_FALSE(uniform->isEnabled());
  EXPECT_FALSE(uniform->isHidden());

  select_model();
  EXPECT_TRUE(pan->field(0)->isEnabled());
  EXPECT_FALSE(pan->field(1)->isEnabled());
  EXPECT_FALSE(pan->field(2)->isEnabled());
  EXPECT_TRUE(uniform->isChecked());
  uniform->click();
  EXPECT_EQ(g_uniform_scale, 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pan->field(i)->isEnabled()) << i;

  // The move panel has no uniform box; the mirror panel greys its buttons
  // without a selection.
  w->SetTransformTool(0);
  EXPECT_TRUE(panel<CDlgCoordPan>()->findChild<QCheckBox*>(QStringLiteral("ctl_3306"))->isHidden());
  w->selection.free();
  w->SetTransformTool(3);
  CDlgCoordMirror* mirror = panel<CDlgCoordMirror>();
  ASSERT_NE(mirror, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(mirror->button(i)->isEnabled()) << i;
  select_model();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(mirror->button(i)->isEnabled()) << i;
}

TEST_F(ToolBar, CoordinateSystemChoiceOutlivesTheTool) {
  w->SetTransformTool(0);
  auto* list = panel<CDlgCoordPan>()->findChild<QComboBox*>(QStringLiteral("ctl_1083"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentIndex(), 0);
  list->setCurrentIndex(1);
  EXPECT_EQ(g_coord_system, 1);
  w->SetTransformTool(3);
  auto* mirror_list = panel<CDlgCoordMirror>()->findChild<QComboBox*>(QStringLiteral("ctl_1083"));
  ASSERT_NE(mirror_list, nullptr);
  EXPECT_EQ(mirror_list->currentText().toStdString(), "World (世界)");
  w->SetTransformTool(1);
  EXPECT_EQ(panel<CDlgCoordPan>()->findChild<QComboBox*>(QStringLiteral("ctl_1083"))->currentIndex(), 1);
}

TEST_F(ToolBar, TypedValuesMoveOnceAndClosingAsksToSave) {
  select_model();
  w->SetTransformTool(0);
  CDlgCoordPan* pan = panel<CDlgCoordPan>();
  ASSERT_NE(pan, nullptr);
  CSuperEdit* y = pan->field(1);
  const int ops = w->undo_man.can_undo();
  // The neutral value does nothing.
  y->setText("0");
  QTest::keyClick(y, Qt::Key_Return);
  EXPECT_EQ(w->undo_man.can_undo(), ops);

  y->setText("5");
  QTest::keyClick(y, Qt::Key_Return);
  EXPECT_NEAR(model->get_wts()._42, 5.0f, 1e-5f);
  EXPECT_EQ(w->undo_man.can_undo(), ops + 1);
  EXPECT_FLOAT_EQ(y->get_pos(), 0.0f);

  EXPECT_TRUE(frame->close());
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kSaveQuestion), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ToolBar, ContinuousChangeBackToNeutralRestoresAndRecordsNoStep) {
  select_model();
  w->SetTransformTool(0);
  CSuperEdit* x = panel<CDlgCoordPan>()->field(0);
  // A slider drag up by three and back to where it began.
  emit x->change_began(x);
  x->set_pos(3.0f);
  emit x->value_changing(x);
  EXPECT_NEAR(model->get_wts()._41, 3.0f, 1e-5f);
  x->set_pos(0.0f);
  emit x->value_changing(x);
  EXPECT_EQ(model->get_wts(), MAT::get_identity());
  emit x->change_ended(x);
  EXPECT_EQ(model->get_wts(), MAT::get_identity());
  ASSERT_EQ(w->undo_man.can_undo(), 1);
  w->undo_man.undo();
  EXPECT_EQ(model->get_wts(), MAT::get_identity());
}

TEST_F(ToolBar, EscInAPanelEndsTheToolButNeverClearsTheSelection) {
  select_model();
  w->SetTransformTool(0);
  CSuperEdit* x = panel<CDlgCoordPan>()->field(0);
  // Typed but not entered: the tool goes before the text would count.
  QTest::keyClicks(x, "7");
  QTest::keyClick(x, Qt::Key_Escape);
  ASSERT_TRUE(lftest::wait_until([&]() { return tool_name() == CCamControl::s_name; }));
  EXPECT_EQ(w->selection.size(), 1);
  EXPECT_EQ(model->get_wts(), MAT::get_identity());
  EXPECT_EQ(w->undo_man.can_undo(), 0);

  // Another tool chosen from the bar while a field holds typed text: the
  // field loses the focus as its panel goes (sent here as the display would,
  // so the test needs no real focus), and the text goes nowhere.
  w->SetTransformTool(0);
  x = panel<CDlgCoordPan>()->field(0);
  struct FocusLossOnHide : QObject {
    QWidget* field = nullptr;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide && field) {
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(field, &out);
        field = nullptr;
      }
      return false;
    }
  } focus_loss;
  focus_loss.field = x;
  panel<CDlgCoordPan>()->installEventFilter(&focus_loss);
  QTest::keyClicks(x, "7");
  button(1099)->click();
  EXPECT_EQ(tool_name(), "旋转物体");
  EXPECT_EQ(model->get_wts(), MAT::get_identity());
  EXPECT_EQ(w->undo_man.can_undo(), 0);
}

TEST_F(ToolBar, ViewMenuChoosingAnotherToolEndsTheOneThatAsked) {
  select_model();
  w->SetTransformTool(0);
  auto* t = dynamic_cast<CMtTransfMesh*>(w->get_mt());
  ASSERT_NE(t, nullptr);
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return int(ID_TRANSFORM_ROTATE); });
  // A right click without a move, away from the gizmo.
  const IPoint pt(5, 5);
  t->v_on_mouse_move(0, pt);
  t->v_on_rbutton_down(MK_RBUTTON, pt);
  t->v_on_rbutton_up(0, pt);
  EXPECT_EQ(tool_name(), "旋转物体");
}

}  // namespace
