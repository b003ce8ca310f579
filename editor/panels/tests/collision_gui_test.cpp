// The collision page: the list's collision columns, setting the type of the
// selected rows, the rebuild's log line, and the show and octree switches.
#include <gtest/gtest.h>

#include <QPushButton>

#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "editor/panels/environment/collision.h"
#include "editor/panels/environment/collisionlist.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "render/core/core.h"
#include "testsupport/testsupport.h"

namespace {

// The tests put models straight into the world behind the page's back, so those that read or
// select rows call refill first. The log is read from the world's core, where the page's actions
// leave their messages.
class CollisionTest : public FrameTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_frame());
    world = new CWorld();
    frame->SetWorld(world);
    page = frame->findChild<CDlgCollision*>();
    ASSERT_TRUE(page);
    // The page must have followed the frame to the new world, otherwise the models added below
    // would never appear in it.
    ASSERT_EQ(page->get_world(), world);
    list = page->list();
    page->show();
  }
  IModel* add_model(const char* name, int mesh_kind) {
    auto m = IModel::create_empty(world, name);
    if (mesh_kind == 1) m->set_main_mesh(IMesh::create_empty(world->core));
    // The generated box has four vertices of its own for each of its six sides and two triangles
    // per side, which makes 24 vertices and 12 faces, the numbers expected in the list and the
    // log.
    if (mesh_kind == 2) m->set_main_mesh(IMesh::create_from_sys_mesh(world->core, meshgen::make_box(1, 1, 1), nullptr));
    world->model_scene.models.push_back(m);
    return m;
  }
  void refill() { page->update_ui(-1); }
  QPushButton* button(int id) { return page->findChild<QPushButton*>(QStringLiteral("ctl_%1").arg(id)); }
  const CLogItem* last_log() const {
    const auto& logs = world->core->log->get_logs();
    // Null stands for an empty log, so callers assert the result before reading it.
    return logs.empty() ? nullptr : logs.back();
  }

  CDlgCollision* page = nullptr;
  CColReportList* list = nullptr;
};

TEST_F(CollisionTest, RowsShowTheTypeAndTheCollisionFaceCount) {
  struct Case {
    const char* name;
    int mesh_kind;  // 0 none, 1 empty mesh, 2 box
    int type;
    const char* type_name;
    const char* faces;
    int image;
  };
  // Faces count only when there is a mesh with faces and the type is not COL_SUBSTT_NONE: the box
  // gives 12 when on and 0 when off. The icon depends on the mesh alone, and even an empty one
  // gets the eye.
  const Case cases[] = {
      {"none", 0, COL_SUBSTT_ON, "开启", "0", CColReportList::IMG_NONE},
      {"empty", 1, COL_SUBSTT_ON, "开启", "0", CColReportList::IMG_EYE},
      {"box", 2, COL_SUBSTT_ON, "开启", "12", CColReportList::IMG_EYE},
      {"off", 2, COL_SUBSTT_NONE, "无", "0", CColReportList::IMG_EYE},
      {"visible", 2, COL_SUBSTT_VISIBLE, "与可见性一致", "12", CColReportList::IMG_EYE},
  };
  for (const Case& c : cases) {
    IModel* m = add_model(c.name, c.mesh_kind);
    std::string err;
    m->set_col_substt_type(nullptr, c.type, 0, nullptr, err);
  }
  refill();
  ASSERT_EQ(list->get_item_count(), 5);
  // Rows come in the order in which the models were added, so one index serves both the row and
  // its case.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(cases[i].name);
    const ReportListItemData* d = list->get_binded_data(i);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->captions, (std::vector<std::string>{cases[i].name, cases[i].type_name, cases[i].faces}));
    EXPECT_EQ(d->image, cases[i].image);
  }
}

TEST_F(CollisionTest, RebuildingAnEmptySceneLogsZeroCounts) {
  page->RebuildCollisionScene();
  const CLogItem* item = last_log();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->get_text(), "Build Collision Scene OK, ver count = 0, face_count = 0");
  EXPECT_EQ(item->get_level(), log_info);

  add_model("box", 2);
  // The button must do the same as the direct call above. The list is not refilled and no type is
  // set on the box, so the rebuild reads the scene itself and a new model takes part in collision
  // by default.
  button(3265)->click();
  ASSERT_TRUE(last_log());
  EXPECT_EQ(last_log()->get_text(), "Build Collision Scene OK, ver count = 24, face_count = 12");
}

TEST_F(CollisionTest, SettingATypeWithoutASelectedRowOnlyLogs) {
  add_model("box", 2);
  refill();
  // Row -1 leaves nothing selected, the case under test.
  list->select_item(-1, 0);
  button(3269)->click();
  const CLogItem* item = last_log();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->get_text(), "Nothing selected!");
  EXPECT_EQ(item->get_level(), log_error);
  EXPECT_EQ(world->is_project_need_save(), 0);
}

TEST_F(CollisionTest, TheTypeOfTheSelectedRowIsSavedAndClosingAsks) {
  IModel* a = add_model("a", 2);
  IModel* b = add_model("b", 2);
  std::string err;
  // Both models are set to NONE first, since a new model already collides; an ON found afterwards
  // can only come from the button.
  a->set_col_substt_type(nullptr, COL_SUBSTT_NONE, 0, nullptr, err);
  b->set_col_substt_type(nullptr, COL_SUBSTT_NONE, 0, nullptr, err);
  refill();
  list->select_item(0, 0);
  button(3269)->click();
  EXPECT_EQ(a->get_col_substt_type(), COL_SUBSTT_ON);
  EXPECT_EQ(b->get_col_substt_type(), COL_SUBSTT_NONE);
  // Column 1 is the type. It is read without a refill, so the button's action has to update the
  // row itself.
  EXPECT_EQ(list->get_binded_data(0)->captions[1], "开启");
  EXPECT_NE(world->is_project_need_save(), 0);

  const std::string path = (dir.path() / "col.lfd").string();
  ASSERT_EQ(world->save_project(path, nullptr), 1);
  CPakFile pak;
  // The saved file is opened as a plain pak and read node by node, which checks what was written
  // without relying on the world's own loading.
  ASSERT_TRUE(pak.open(path, 0));
  CPakNode* models = pak.get_root()->find("models");
  ASSERT_TRUE(models);
  std::vector<int> types;
  for (CPakNode* m : models->get_children()) {
    // The start value of -1 keeps a missing entry from passing for a real type in the comparison
    // below.
    int t = -1;
    EXPECT_TRUE(lf3dio::get_int(m, "col_substt_type", t));
    types.push_back(t);
  }
  EXPECT_EQ(types, (std::vector<int>{COL_SUBSTT_ON, COL_SUBSTT_NONE}));
}

TEST_F(CollisionTest, LeavingThePageHidesTheCollisionScene) {
  auto* show = page->findChild<CButtonST*>(QStringLiteral("ctl_3264"));
  ASSERT_TRUE(show);
  show->click();
  EXPECT_EQ(world->model_scene.show_collide, 1);
  page->on_set_active(0);
  // Going inactive clears the world's flag; the button is compared only after the update that
  // brings it in line with the flag.
  EXPECT_EQ(world->model_scene.show_collide, 0);
  page->update_ui(1);
  EXPECT_EQ(show->GetCheck(), 0);
}

TEST_F(CollisionTest, TheOctreeSwitchSetsTheFlag) {
  auto* octree = page->findChild<CButtonST*>(QStringLiteral("ctl_3274"));
  ASSERT_TRUE(octree);
  // The button is first matched to the world, so that the click toggles from the true state. The
  // expected value is worked out from the state before, whichever default the world has.
  page->update_ui(1);
  ASSERT_EQ(octree->GetCheck(), world->collide_scene.octree_on);
  const int before = world->collide_scene.octree_on;
  octree->click();
  EXPECT_EQ(world->collide_scene.octree_on, before ? 0 : 1);
  EXPECT_NE(world->is_project_need_save(), 0);
}

}  // namespace
