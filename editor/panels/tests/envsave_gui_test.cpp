// Every environment page and the group editor: one edit, then closing the
// editor asks whether to save.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "editor/panels/environment/collision.h"
#include "editor/panels/environment/collisionlist.h"
#include "editor/panels/environment/fog.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/group/groupeditor.h"
#include "editor/panels/group/grouptree.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/superedit.h"
#include "testsupport/testsupport.h"

namespace {

// Gives the edit focus, replaces its text and presses Return, as a user finishing an entry would.
// A null edit fails the assertion and returns from this helper alone; the test body runs on.
void type(CSuperEdit* edit, const char* text) {
  ASSERT_TRUE(edit);
  edit->setFocus();
  edit->setText(QString::fromUtf8(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

// Finds a control by the object name built from its id, so 1183 looks for "ctl_1183". Gives null
// when the page has no such child of type T.
template <class T>
T* child(QWidget* page, int id) {
  return page->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
}

// One page's scenario. The test runs prepare, clears the modify flags, then runs edit, so whatever
// prepare marks does not count.
struct Case {
  const char* what;
  // Puts what the edit needs into the scene (before it counts as saved).
  std::function<void(CWorld*)> prepare;
  std::function<void(CMainFrame*, CWorld*)> edit;
};

// The parameter is an index into cases(), not the case itself.
class EnvironmentSaveQuestion : public lftest::TempEnvTest, public testing::WithParamInterface<int> {};

// The table is built on first call, and its order decides which index runs which case.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"fog start", [](CWorld* w) { w->env_scene.fog_on = 1; },
       [](CMainFrame* f, CWorld*) { type(child<CSuperEdit>(f->findChild<CDlgFog*>(), 1183), "250"); }},
      {"sky box rotation",
       [](CWorld* w) { w->skybox_scene.set_sky_box(ISkybox::create_empty(w)); },
       [](CMainFrame* f, CWorld*) {
         auto* page = f->findChild<CDlgSkybox*>();
         page->update_ui(1);
         type(child<CSuperEdit>(page, 3246), "30");
       }},
      {"sky box removed",
       [](CWorld* w) { w->skybox_scene.set_sky_box(ISkybox::create_empty(w)); },
       [](CMainFrame* f, CWorld*) { child<CButtonST>(f->findChild<CDlgSkybox*>(), 3224)->click(); }},
      {"sun height",
       [](CWorld* w) { w->env_scene.set_sun_obj(ISunObj::create_empty(w)); },
       [](CMainFrame*, CWorld*) {
         // The sun page is reached through its global pointer, so these cases leave the frame
         // argument unnamed.
         g_sun_panel->update_ui(1);
         type(child<CSuperEdit>(g_sun_panel, 3428), "20");
       }},
      {"sun direction",
       [](CWorld* w) { w->env_scene.set_sun_obj(ISunObj::create_empty(w)); },
       [](CMainFrame*, CWorld*) {
         g_sun_panel->update_ui(1);
         type(child<CSuperEdit>(g_sun_panel, 3429), "-40");
       }},
      {"sun removed",
       [](CWorld* w) { w->env_scene.set_sun_obj(ISunObj::create_empty(w)); },
       [](CMainFrame*, CWorld*) { child<CButtonST>(g_sun_panel, 3431)->click(); }},
      {"collision type",
       [](CWorld* w) { w->model_scene.models.push_back(IModel::create_empty(w, "m")); },
       [](CMainFrame* f, CWorld*) {
         auto* page = f->findChild<CDlgCollision*>();
         // prepare put the model straight into the scene after the world was set, so the page is
         // refreshed before row 0 of its list is picked.
         page->update_ui(-1);
         page->list()->select_item(0, 0);
         child<QPushButton>(page, 3267)->click();
       }},
      {"octree", [](CWorld*) {},
       [](CMainFrame* f, CWorld*) {
         auto* page = f->findChild<CDlgCollision*>();
         page->update_ui(1);
         child<CButtonST>(page, 3274)->click();
       }},
      {"new group", [](CWorld*) {},
       [](CMainFrame* f, CWorld*) {
         f->ShowGroupEditor();
         child<QPushButton>(f->GetGroupEditor(), 3504)->click();
       }},
  };
  return all;
}

TEST_P(EnvironmentSaveQuestion, AnEditMakesClosingAskToSave) {
  const Case& c = cases()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(c.what);
  auto* frame = new CMainFrame();
  ASSERT_TRUE(frame->LoadFrame());
  frame->resize(1000, 700);
  frame->show();
  auto* world = new CWorld();
  frame->SetWorld(world);
  c.prepare(world);
  // Clears the flag of all four scenes, since prepare may have touched one of them. Without this
  // the question could come from the setup and not from the edit.
  for (CBaseScene* s : std::vector<CBaseScene*>{&world->model_scene, &world->skybox_scene, &world->env_scene,
                                                &world->collide_scene})
    s->clear_modify_flag();
  ASSERT_EQ(world->is_project_need_save(), 0);
  c.edit(frame, world);
  // The recorder has to exist before close(), which asks its question there and then and gets No
  // as the answer.
  lftest::MessageBoxRecorder boxes;
  boxes.answer(platform::ui::Answer::No);
  frame->close();
  // Comparing the whole list also fails on a second box or on none.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
  EXPECT_EQ(g_world, nullptr);
  delete frame;
}

// Range(0, 9) gives 0 to 8, one for each of the nine entries in cases(). A new entry runs only
// when the end is raised with it, and an end past the table would index outside the vector.
INSTANTIATE_TEST_SUITE_P(Pages, EnvironmentSaveQuestion, testing::Range(0, 9));

}  // namespace
