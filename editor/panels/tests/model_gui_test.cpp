// The model mode: the model browser on the creation tab and the model's
// property pages on the property tab.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QTest>

#include "core/log/status.h"
#include "editor/panels/group/groupeditor.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/model/modelmisc.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/object/objprop.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/model.h"
#include "outside/lfcom/cmdtest.h"
#include "outside/lfcom/eventbtn.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfcom/selobjs.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/superedit.h"
#include "render/camera/camera.h"
#include "render/core/core.h"
#include "testsupport/modal.h"
#include "testsupport/testsupport.h"

namespace {

// Keeps what a progress shows.
class RecordingStatus : public CBaseStatus {
 public:
  // Keeps the step counts in order, so a test can see the start of a progress and the 0 that ends
  // it.
  void show_progress(int steps) override { shown.push_back(steps); }
  void tick() override { ++ticks; }
  // A null text is kept as an empty one, because a std::string can't be built from a null pointer.
  void msg(const char* text, const char*) override { texts.push_back(text ? text : ""); }
  std::vector<int> shown;
  int ticks = 0;
  std::vector<std::string> texts;
};

// Runs the editor with three models and a camera. The tests drive the model's page and the browser
// through their real controls, found by number, and check the models afterwards.
class ModelPagesTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    frame = new CMainFrame();
    ASSERT_TRUE(frame->LoadFrame());
    frame->resize(1000, 800);
    frame->show();
    world = new CWorld();
    frame->SetWorld(world);
    for (const char* n : {"box01", "box02", "box03"}) {
      auto m = IModel::create_empty(world, n);
      // An empty mesh is enough to give the model something to show; the pages pass over a model
      // without one.
      m->set_main_mesh(IMesh::create_empty(world->core));
      world->model_scene.models.push_back(m);
      models.push_back(m);
    }
    camera = ICamObj::create_simple(world, "Camera01", CCamera());
    world->cam_scene.cams.push_back(camera);
    ASSERT_NE(g_model_prop_page, nullptr);
    // The casts are not checked at run time, so they rely on these pages being registered with
    // exactly these classes.
    misc = static_cast<CDlgModelMisc*>(g_model_prop_page->GetMiscPage());
    brower = static_cast<CDlgBrower*>(FindPanelPage(LF_CLASS_MODEL)->upper.data());
  }
  void TearDown() override {
    if (g_world) {
      g_world->selection.free(1);
      // The recorder is a member of the fixture, so the core gets its own status back before the
      // close can report to it and before the fixture goes.
      if (world->core && world->core->status == &status) world->core->status = &world->core->def_status;
      frame->CloseDown();
    }
    delete frame;
  }
  template <class T>
  T* ctl(int id) const {
    // Gives null when there is no control of that type and number. Most callers use the result
    // directly, so the type has to fit the control.
    return misc->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
  }
  // The selection as the user makes it: the editor refreshes with bit 2.
  void select(const std::vector<IVisItem*>& items) {
    world->selection.set_by_list(items);
    world->update_ui(2);
  }
  // As a click of the user: a check box or check button toggles, then reports.
  void click(QAbstractButton* b) { b->click(); }

  CMainFrame* frame = nullptr;
  CWorld* world = nullptr;
  std::vector<CMyComPtr<IModel>> models;
  CMyComPtr<ICamObj> camera;
  CDlgModelMisc* misc = nullptr;
  CDlgBrower* brower = nullptr;
  RecordingStatus status;
};

TEST_F(ModelPagesTest, ContainerHasTheMaterialAndOtherTabs) {
  CMyTabCtrl* tab = g_model_prop_page->GetTabCtrl();
  ASSERT_EQ(tab->GetTabBar()->count(), 2);
  EXPECT_EQ(tab->GetTabBar()->tabText(0).toStdString(), "材质 ");
  EXPECT_EQ(tab->GetTabBar()->tabText(1).toStdString(), "其它 ");
  EXPECT_EQ(tab->GetPageList().GetCurKey(), TAB_MODEL_MATERIAL);
  EXPECT_EQ(misc->get_world(), world);

  // The last item selected decides. With the camera first and box02 last the page works on box02;
  // the other way round it has no model.
  select({camera.get(), models[1].get()});
  EXPECT_EQ(g_model_prop_page->GetSelectedModel(), models[1].get());
  EXPECT_EQ(frame->GetMainBar()->GetProp()->GetShownPage(), g_model_prop_page);
  select({models[1].get(), camera.get()});
  EXPECT_EQ(g_model_prop_page->GetSelectedModel(), nullptr);
}

TEST_F(ModelPagesTest, FlagsGoToEverySelectedModelUnderARebuildProgress) {
  // Has to be in place before the click, as the progress runs inside the click's handler; TearDown
  // takes it out again.
  world->core->status = &status;
  select({models[0].get(), camera.get(), models[1].get(), models[2].get()});
  ASSERT_EQ(world->is_project_need_save(), 0);
  frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  g_model_prop_page->GetTabCtrl()->ShowPage(TAB_MODEL_MISC);

  click(ctl<QCheckBox>(3342));
  // The progress opens with the number of selected items, the camera included, and closes with 0.
  // Hence four ticks but five texts: the title and one for each item.
  EXPECT_EQ(status.shown, (std::vector<int>{4, 0}));
  EXPECT_EQ(status.ticks, 4);
  EXPECT_EQ(status.texts, (std::vector<std::string>{"Rebuild", "Rebuild box01", "Rebuild Camera01", "Rebuild box02",
                                                    "Rebuild box03"}));
  for (const auto& m : models) EXPECT_TRUE(m->have_flag(MODEL_BILLBOARD)) << m->get_name();
  EXPECT_EQ(world->is_project_need_save(), 1);

  // The sky sphere flag too; "Show Normals" only on the last selected model.
  click(ctl<QCheckBox>(3344));
  for (const auto& m : models) EXPECT_TRUE(m->have_flag(MODEL_SKY_SPHERE)) << m->get_name();
  misc->OnFlag(3343);  // its box is hidden: the handler alone
  EXPECT_FALSE(models[2]->have_flag(MODEL_SHOW_NORMALS));
  // setChecked doesn't count as a click, so the handler is still called by hand on the next line.
  ctl<QCheckBox>(3343)->setChecked(true);
  misc->OnFlag(3343);
  EXPECT_TRUE(models[2]->have_flag(MODEL_SHOW_NORMALS));
  EXPECT_FALSE(models[0]->have_flag(MODEL_SHOW_NORMALS));

  // A model without a mesh to show is left alone.
  models[0]->set_main_mesh(nullptr);
  // The first selected model has no mesh now, and the others still have to get the flag, so the
  // loop must skip it and go on.
  click(ctl<QCheckBox>(3345));
  EXPECT_FALSE(models[0]->have_flag(MODEL_NO_SNAP));
  EXPECT_TRUE(models[1]->have_flag(MODEL_NO_SNAP));
}

TEST_F(ModelPagesTest, DistanceTriggerEnablesItsControls) {
  // Set before the selection, because the radius is written out in the world's unit when the page
  // fills.
  world->unit.set_type(UNIT_M);
  models[0]->trigger_radius = 12.5f;
  select({models[0].get()});
  auto* radius = ctl<CSuperEdit>(3610);
  EXPECT_EQ(radius->text().toStdString(), "12.50 (M)");
  struct Control {
    int id;
    bool follows_trigger;
  };
  // The first six controls are enabled only while the trigger is on. The last four have to stay
  // enabled in both states.
  const Control controls[] = {{3610, true},  {3611, true},  {3606, true},  {3608, true},  {3607, true},
                              {3609, true},  {3623, false}, {3624, false}, {3621, false}, {3602, false}};
  for (bool on : {true, false}) {
    // A click toggles, so it is made only when the box isn't in the wanted state yet.
    if (ctl<QCheckBox>(3612)->isChecked() != on) click(ctl<QCheckBox>(3612));
    EXPECT_EQ(models[0]->dist_trigger, on ? 1 : 0);
    // For 3610 with the trigger off the expected value is false; for 3623 it is true with the
    // trigger on or off.
    for (const Control& c : controls)
      EXPECT_EQ(misc->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(c.id))->isEnabled(), !c.follows_trigger || on)
          << c.id << (on ? " on" : " off");
  }

  // A radius entered goes to every selected model.
  select({models[0].get(), models[1].get()});
  // The loop ended with the trigger off, and the radius field takes input only while it is on.
  click(ctl<QCheckBox>(3612));
  radius->setFocus();
  radius->setText("40");
  // Setting the text alone doesn't enter it; Return does. The number has no unit, so it is read in
  // the world's metres.
  QTest::keyClick(radius, Qt::Key_Return);
  EXPECT_FLOAT_EQ(models[0]->trigger_radius, 40.0f);
  EXPECT_FLOAT_EQ(models[1]->trigger_radius, 40.0f);
}

TEST_F(ModelPagesTest, EventsAndTriggerObjectsOfTheLastModel) {
  select({models[0].get(), models[1].get()});
  // Stands in for the event dialog: it hands back a new event, and 1 says that the dialog was
  // accepted.
  auto old_events = CEventBtn::set_handler([](CBaseWorld*, QWidget*, IBaseEvent*, CMyComPtr<IBaseEvent>& out) {
    out = IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), "site");
    return 1;
  });
  click(ctl<CButtonST>(3613));
  CEventBtn::set_handler(old_events);
  ASSERT_NE(models[1]->get_enter_event(), nullptr);
  // Unlike the radius, an event goes to the last selected model only.
  EXPECT_EQ(models[0]->get_enter_event(), nullptr);
  EXPECT_EQ(ctl<CButtonST>(3613)->text().toStdString(), models[1]->get_enter_event()->get_desc());
  // The button is a check button used as a plain one, so the page has to release it after the
  // dialog.
  EXPECT_EQ(ctl<CButtonST>(3613)->GetCheck(), 0);
  click(ctl<CButtonST>(3615));
  EXPECT_EQ(models[1]->get_enter_event(), nullptr);
  EXPECT_EQ(ctl<CButtonST>(3613)->text().toStdString(), "None");

  models[1]->dist_trigger = 1;
  // The trigger was set on the model directly, so the page needs a refresh before its button for
  // the objects is enabled.
  world->update_ui(1);
  auto old_sel = CDlgSelObjs::set_handler([&](int, CBaseWorld*, const std::vector<CGuid>&, std::vector<CGuid>& out) {
    out = {models[2]->get_id()};
    return 1;
  });
  click(ctl<CButtonST>(3611));
  // Put back right after the click, because the handler refers to the fixture's models.
  CDlgSelObjs::set_handler(old_sel);
  EXPECT_EQ(models[1]->trigger_objs, std::vector<CGuid>{models[2]->get_id()});
  EXPECT_EQ(ctl<CButtonST>(3611)->text().toStdString(), "box03");
  EXPECT_EQ(ctl<CButtonST>(3611)->GetCheck(), 0);
}

// The trigger objects chosen in the real list of the world's objects: the
// model's choice shows selected when the list opens again, Ctrl+click adds
// one, OK keeps what is selected and Cancel changes nothing.
TEST_F(ModelPagesTest, TriggerObjectsAreChosenInTheListOfObjects) {
  select({models[1].get()});
  click(ctl<QCheckBox>(3612));
  ASSERT_EQ(models[1]->dist_trigger, 1);
  struct Seen {
    std::vector<std::string> listed, selected;
  };
  // Opens the list with the button, clicks the names (Ctrl held from the
  // second on) and answers with the button of that role.
  const auto choose = [&](std::vector<std::string> names, QDialogButtonBox::StandardButton answer) {
    // Filled while the click below is still running. The callback may refer to it, as the dialog
    // is closed before this function returns, and it keeps copies of the names and the answer.
    Seen seen;
    lftest::when_modal<QDialog>([&seen, names, answer](QDialog* d) {
      auto* list = d->findChild<QListWidget*>();
      auto* buttons = d->findChild<QDialogButtonBox*>();
      if (!list || !buttons) {
        ADD_FAILURE() << "the list of objects lacks its list or its buttons";
        // Closes the dialog even when the test has failed, since the click would otherwise wait in
        // it without end.
        return d->reject();
      }
      // Reads the rows before the first click, so it records what the list showed when it opened.
      for (int row = 0; row < list->count(); ++row) {
        seen.listed.push_back(list->item(row)->text().toStdString());
        if (list->item(row)->isSelected()) seen.selected.push_back(seen.listed.back());
      }
      bool first = true;
      for (const std::string& name : names) {
        const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
        if (found.isEmpty()) {
          ADD_FAILURE() << name << " is not listed";
          continue;
        }
        // The rectangle is in the coordinates of the viewport, which is why the click goes there
        // and not to the list widget.
        const QRect at = list->visualItemRect(found.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                          at.center());
        first = false;
      }
      QTest::mouseClick(buttons->button(answer), Qt::LeftButton);
    });
    click(ctl<CButtonST>(3611));
    return seen;
  };

  const Seen first = choose({"box03"}, QDialogButtonBox::Ok);
  // The models come first in the order of the scene, then the camera.
  EXPECT_EQ(first.listed, (std::vector<std::string>{"box01", "box02", "box03", "Camera01"}));
  EXPECT_TRUE(first.selected.empty());
  EXPECT_EQ(models[1]->trigger_objs, std::vector<CGuid>{models[2]->get_id()});
  EXPECT_EQ(ctl<CButtonST>(3611)->text().toStdString(), "box03");
  EXPECT_EQ(world->is_project_need_save(), 1);

  // A click without Ctrl starts the choice anew; Ctrl adds.
  const Seen second = choose({"box01", "Camera01"}, QDialogButtonBox::Ok);
  EXPECT_EQ(second.selected, std::vector<std::string>{"box03"});
  EXPECT_EQ(models[1]->trigger_objs, (std::vector<CGuid>{models[0]->get_id(), camera->get_id()}));
  // One object shows by its name, as box03 did above; from two on the button shows their number.
  EXPECT_EQ(ctl<CButtonST>(3611)->text().toStdString(), "2 个物体");

  const Seen cancelled = choose({"box02"}, QDialogButtonBox::Cancel);
  // The list opened with the choice made before, and the click on box02 was dropped by Cancel.
  EXPECT_EQ(cancelled.selected, (std::vector<std::string>{"box01", "Camera01"}));
  EXPECT_EQ(models[1]->trigger_objs, (std::vector<CGuid>{models[0]->get_id(), camera->get_id()}));
  EXPECT_EQ(ctl<CButtonST>(3611)->GetCheck(), 0);
}

TEST_F(ModelPagesTest, ScriptButtonMakesTheFunctionOnceAndOpensTheEditorEachTime) {
  std::vector<std::string> opened;
  // Takes the place of the script editor and checks that the function exists by the time the
  // editor is asked to open it.
  auto old = CDlgCmdTest::set_handler([&](const std::string& name, CBaseWorld* w, QWidget*) {
    EXPECT_NE(w->config_scene.find_function(name), nullptr);
    opened.push_back(name);
    return 1;
  });
  // Without a model the button only springs back.
  select({camera.get()});
  click(ctl<CButtonST>(3617));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(world->config_scene.funcs.empty());
  EXPECT_EQ(ctl<CButtonST>(3617)->GetCheck(), 0);

  select({models[0].get()});
  // The second click has to find the function made by the first: the editor opens twice, but only
  // one function is added.
  click(ctl<CButtonST>(3617));
  click(ctl<CButtonST>(3617));
  click(ctl<CButtonST>(3624));  // enabled while the trigger is off
  CDlgCmdTest::set_handler(old);
  const std::string click_fn = IFunc::get_fire_func_name("box01", FIRE_CLICK);
  const std::string leave_fn = IFunc::get_fire_func_name("box01", FIRE_TRIGGER_LEAVE);
  EXPECT_EQ(opened, (std::vector<std::string>{click_fn, click_fn, leave_fn}));
  // One function for the click and one for leaving the trigger, although the editor was opened
  // three times.
  ASSERT_EQ(world->config_scene.funcs.size(), 2u);
  EXPECT_EQ(ctl<CButtonST>(3617)->GetCheck(), 0);
  EXPECT_EQ(world->is_project_need_save(), 1);
}

TEST_F(ModelPagesTest, BrowserListsModelsOnBitFourAndFollowsTheSelection) {
  CModelReportList* list = brower->GetList();
  // The refresh with 4 builds the rows. As checked below, 1 updates the rows that are there and 2
  // only takes over the selection.
  world->update_ui(4);
  ASSERT_EQ(list->get_item_count(), 3);
  EXPECT_EQ(list->get_binded_data(2)->captions.front(), "box03");

  // A new model shows only once the scene's objects are said to have changed.
  auto extra = IModel::create_empty(world, "box04");
  world->model_scene.models.push_back(extra);
  models[0]->set_name("renamed");
  // The renamed model shows its new name, but box04, already in the scene, gets no row yet.
  world->update_ui(1);
  EXPECT_EQ(list->get_item_count(), 3);
  EXPECT_EQ(list->get_binded_data(0)->captions.front(), "renamed");
  world->update_ui(2);
  EXPECT_EQ(list->get_item_count(), 3);
  world->update_ui(4);
  EXPECT_EQ(list->get_item_count(), 4);

  // Models selected in a view are selected in the list.
  world->selection.set_by_list({models[2].get(), camera.get(), extra.get()});
  world->update_ui(2);
  std::vector<IModel*> shown;
  list->get_ptr_binded_from_selected_items(shown);
  // The camera was selected between the two models and has no row here, so it is passed over.
  EXPECT_EQ(shown, (std::vector<IModel*>{models[2].get(), extra.get()}));
}

TEST_F(ModelPagesTest, BrowserButtonsAndListPlace) {
  auto* group = brower->findChild<CButtonST*>("ctl_1084");
  auto* import = brower->findChild<CButtonST*>("ctl_1083");
  auto* export_ = brower->findChild<CButtonST*>("ctl_1085");
  ASSERT_TRUE(group && import && export_);
  // The group button shows the group editor.
  EXPECT_TRUE(group->isEnabled());
  click(group);
  ASSERT_TRUE(frame->GetGroupEditor());
  EXPECT_TRUE(frame->GetGroupEditor()->isVisible());
  EXPECT_EQ(import->toolTip().toStdString(), "从lfd文件中导入物体");
  EXPECT_EQ(export_->toolTip().toStdString(), "导出选择物体到指定lfd文件");
  EXPECT_EQ(brower->GetList()->image_list().size(), 2);

  // Both ask for a scene file; cancelled, nothing else happens.
  lftest::FileDialogScript dialogs;
  // Both cancels are queued before the clicks, because each click waits for its file dialog to be
  // answered.
  dialogs.cancel();
  dialogs.cancel();
  // The export works on the selected objects, so one is selected before its button is clicked.
  select({models[0].get()});
  click(import);
  click(export_);
  EXPECT_EQ(dialogs.requests().size(), 2u);
  EXPECT_EQ(world->model_scene.models.size(), 3u);

  const int top = brower->GetList()->y();
  brower->resize(300, 500);
  brower->PlaceList();
  // The list keeps its top edge and leaves 4 pixels on the other sides: 300 less twice 4 gives the
  // width of 292, and the bottom ends 4 above 500.
  EXPECT_EQ(brower->GetList()->geometry(), QRect(4, top, 292, 500 - 4 - top));
  EXPECT_GT(top, import->geometry().bottom());
}

}  // namespace
