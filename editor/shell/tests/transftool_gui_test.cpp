// The transform tool in a perspective view: eye (0, 0, -10) looking at the
// origin, fov 90 degrees, 600 pixels high (and as wide, so the fov holds
// both ways), models at the origin, world coordinates. One pixel at the
// origin is then 1/60 of a unit and the X and Y axes are 116/60 units, 58
// pixels, long on screen.
#include "editor/shell/tools/transftool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/shell/tools/coordop.h"
#include "outside/lfcom/commonworld.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "testsupport/testsupport.h"

namespace {

bool finite(const MAT& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  return true;
}

// A model or camera class of its own that counts the matrices it is given
// and calls back when told that it moved.
template <class Base>
class Watching : public Base {
 public:
  explicit Watching(CBaseWorld* w) : Base(w) {}
  void set_wts(const MAT& m) override {
    ++sets;
    Base::set_wts(m);
  }
  void on_coord_changed() override {
    if (heard) heard();
  }
  int sets = 0;
  std::function<void()> heard;
};

class TransfTool : public ::testing::Test {
 protected:
  void SetUp() override {
    g_coord_system = 1;
    g_uniform_scale = 1;
    vp = w.layout.get(3);
    vp->update_aera_for_client_size(600, 600);
    CCamera& cam = vp->get_camera();
    cam.set_ortho_project(0);
    cam.set_view_params(VEC(0, 0, -10), VEC(0, 0, 0), VEC(0, 1, 0));
    cam.set_proj_params(90.0f, 1.0f, 10000.0f);
    w.shown_views = {vp};
    w.set_active_view(vp);
    a = add_model(MAT::get_identity());
  }
  void TearDown() override {
    w.clear_mt();
    g_coord_system = 0;
    g_uniform_scale = 1;
  }
  IModel* add_model(const MAT& m) {
    auto p = IModel::create_empty(&w, "m" + std::to_string(w.model_scene.models.size()));
    p->set_wts(m);
    w.model_scene.models.push_back(p);
    return p;
  }
  CMtTransfMesh* start(int mode) {
    w.clear_mt();
    return CMtTransfMesh::Start(&w, mode);
  }
  // The gizmo centre on screen plus an offset.
  IPoint at(CMtTransfMesh* t, int dx, int dy) {
    VEC s;
    EXPECT_TRUE(vp->proj_3dpos_to_screen(t->get_gizmo().center, s, MAT::get_identity()));
    return IPoint(int(std::lround(s.x)) + dx, int(std::lround(s.y)) + dy);
  }
  // Hover, press, move to the end point and release with the left button.
  void drag(CMtTransfMesh* t, IPoint from, IPoint to, bool right_release = false) {
    t->v_on_mouse_move(0, from);
    ASSERT_NE(t->get_hover_axes(), 0);
    t->v_on_lbutton_down(MK_LBUTTON, from);
    t->v_on_mouse_move(MK_LBUTTON, to);
    if (right_release)
      t->v_on_rbutton_up(MK_LBUTTON, to);
    else
      t->v_on_lbutton_up(0, to);
  }

  lftest::MessageBoxRecorder boxes;
  CCommonWorld w;
  CVport* vp = nullptr;
  IModel* a = nullptr;
};

TEST_F(TransfTool, GizmoSizeAndHover) {
  ASSERT_EQ(vp->get_rect().height, 600u);
  w.selection.set_item(a, 1);
  CMtTransfMesh* t = start(CMtTransfMesh::MODE_MOVE);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(w.get_mt(), t);
  EXPECT_NEAR(t->get_gizmo().axis[0].len(), 116.0f / 60.0f, 1e-4f);
  // X tip 58 px right of the centre.
  VEC c, tip;
  ASSERT_TRUE(vp->proj_3dpos_to_screen(VEC(0, 0, 0), c, MAT::get_identity()));
  ASSERT_TRUE(vp->proj_3dpos_to_screen(t->get_gizmo().axis[0], tip, MAT::get_identity()));
  EXPECT_NEAR(tip.x - c.x, 58.0f, 0.05f);

  EXPECT_EQ(t->v_on_mouse_move(0, at(t, 30, 11)), 1);
  EXPECT_EQ(t->get_hover_axes(), 1);
  EXPECT_EQ(t->v_on_mouse_move(0, at(t, 30, 11)), 0);  // unchanged: no redraw
  EXPECT_EQ(t->v_on_mouse_move(0, at(t, 30, 12)), 1);
  EXPECT_EQ(t->get_hover_axes(), 0);

  // Starting the current tool again changes nothing.
  EXPECT_EQ(CMtTransfMesh::Start(&w, CMtTransfMesh::MODE_MOVE), nullptr);
  EXPECT_EQ(w.get_mt(), t);

  // Uniform scaling picks all axes; mirror never hovers.
  CMtTransfMesh* s = start(CMtTransfMesh::MODE_SCALE);
  s->v_on_mouse_move(0, at(s, 30, 3));
  EXPECT_EQ(s->get_hover_axes(), 7);
  CMtTransfMesh* m = start(CMtTransfMesh::MODE_MIRROR);
  EXPECT_EQ(m->HitTestAt(at(m, 30, 0)), 0);
  EXPECT_EQ(m->HitTestAt(at(m, 0, -30)), 0);
}

TEST_F(TransfTool, GizmoSitsAtTheMeanAndLocalAxesFollowTheLastObject) {
  IModel* b = add_model(MAT::get_pan_matrix(3, 0, 0));
  IModel* c = add_model(MAT::get_rotation_matrix(VEC(0, 0, 0), VEC(0, 0, 1), 1.5707963f) *
                        MAT::get_pan_matrix(0, 3, 0));
  w.selection.set_by_list({a, b, c});
  g_coord_system = 0;
  CMtTransfMesh* t = start(CMtTransfMesh::MODE_MOVE);
  const GizmoFrame& g = t->get_gizmo();
  EXPECT_NEAR(g.center.x, 1.0f, 1e-5f);
  EXPECT_NEAR(g.center.y, 1.0f, 1e-5f);
  // Local axes: those of c, turned a quarter about z, each L long.
  const float l = g.axis[0].len();
  EXPECT_NEAR(l, 116.0f * (g.center - VEC(0, 0, -10)).len() / 600.0f, 1e-4f);
  EXPECT_NEAR(g.axis[0].y / l, 1.0f, 1e-5f);
  EXPECT_NEAR(g.axis[1].x / l, -1.0f, 1e-5f);
  // World axes after the switch.
  t->SetCoordSystem(1);
  EXPECT_NEAR(t->get_gizmo().axis[0].x, l, 1e-5f);
  EXPECT_EQ(g_coord_system, 1);
}

TEST_F(TransfTool, UniformScaleDragGrowsUpwards) {
  w.selection.set_item(a, 1);
  g_uniform_scale = 1;
  CMtTransfMesh* t = start(CMtTransfMesh::MODE_SCALE);
  const IPoint from = at(t, 30, 0);
  t->v_on_mouse_move(0, from);
  ASSERT_EQ(t->get_hover_axes(), 7);
  t->v_on_lbutton_down(MK_LBUTTON, from);
  t->v_on_mouse_move(MK_LBUTTON, IPoint(from.x, from.y - 70));
  t->v_on_lbutton_up(0, IPoint(from.x, from.y - 70));
  for (float d : {a->get_wts()._11, a->get_wts()._22, a->get_wts()._33}) EXPECT_NEAR(d, 2.006762f, 1e-4f);
}

TEST_F(TransfTool, NoSelectionNeverHovers) {
  CMtTransfMesh* t = start(CMtTransfMesh::MODE_MOVE);
  EXPECT_EQ(t->HitTestAt(IPoint(400, 300)), 0);
  EXPECT_EQ(t->HitTestAt(IPoint(430, 300)), 0);
}

TEST_F(TransfTool, MoveDragCommitsOneUndoableStep) {
  w.selection.set_item(a, 1);
  CMtTransfMesh* t = start(CMtTransfMesh::MODE_MOVE);
  drag(t, at(t, 30, 0), at(t, 40, 0));
  EXPECT_NEAR(a->get_wts()._41, 10.0f / 60.0f, 1e-5f);
  EXPECT_NEAR(t->get_drag_value(), 10.0f / 60.0f, 1e-5f);
  ASSERT_EQ(w.undo_man.can_undo(), 1);
  EXPECT_EQ(w.undo_man.get_undo_list().back()->get_name(), "坐标调整");
  EXPECT_EQ(w.model_scene.get_modify_flag() & 6, 6);
  w.undo_man.undo();
  const MAT id = MAT::get_identity();
  const MAT back = a->get_wts();
  EXPECT_EQ(std::memcmp(&back, &id, sizeof(MAT)), 0);

  // Back past the start moves the other way (the redraw after the undo puts
  // the gizmo back first).
  t->UpdateGizmo(vp);
  drag(t, at(t, 30, 0), at(t, 20, 0));
  EXPECT_NEAR(a->get_wts()._41, -10.0f / 60.0f, 1e-5f);
}

// A parallel view's zoom is its width, whatever the eye's distance: at
// every width and distance each tool's handle is 116 pixels long on screen
// and a move goes as far on screen as the pointer.
TEST_F(TransfTool, AParallelViewsHandleKeepsItsSizeAndAMoveFollowsThePointer) {
  w.selection.set_item(a, 1);
  CCamera& cam = vp->get_camera();
  cam.set_ortho_project(1);
  struct Case {
    float width, eye_z;
  };
  for (const Case& c : {Case{20, -10}, Case{6, -10}, Case{60, -500}}) {
    SCOPED_TRACE(c.width);
    cam.set_ortho_proj_box_width(c.width);
    cam.set_view_params(VEC(0, 0, c.eye_z), VEC(0, 0, 0), VEC(0, 1, 0));
    const MAT id = MAT::get_identity();
    for (int mode : {CMtTransfMesh::MODE_MOVE, CMtTransfMesh::MODE_ROTATE, CMtTransfMesh::MODE_SCALE}) {
      CMtTransfMesh* t = start(mode);
      VEC centre, tip;
      ASSERT_TRUE(vp->proj_3dpos_to_screen(t->get_gizmo().center, centre, id));
      ASSERT_TRUE(vp->proj_3dpos_to_screen(t->get_gizmo().center + t->get_gizmo().axis[0], tip, id));
      EXPECT_NEAR(tip.x - centre.x, 116.0f, 0.01f) << mode;
    }
    a->set_wts(id);
    CMtTransfMesh* t = start(CMtTransfMesh::MODE_MOVE);
    VEC before, after;
    ASSERT_TRUE(vp->proj_3dpos_to_screen(VEC(0, 0, 0), before, a->get_wts()));
    drag(t, at(t, 30, 0), at(t, 70, 0));
    ASSERT_TRUE(vp->proj_3dpos_to_screen(VEC(0, 0, 0), after, a->get_wts()));
    EXPECT_NEAR(after.x - before.x, 40.0f, 0.01f);
    EXPECT_NEAR(t->get_drag_value(), 40.0f * c.width / 600.0f, 1e-5f * c.width);
  }
}

TEST_F(TransfTool, RotateAndScaleShowTheirFigures) {
  w.selection.set_item(a, 1);
  struct Case {
    int mode;
    int dx, dy;
    float want;
  };
  const Case cases[] = {
      {CMtTransfMesh::MODE_ROTATE, 30, 30, -9.0f},
      {CMtTransfMesh::MODE_ROTATE, 30, -30, 9.0f},
      {CMtTransfMesh::MODE_SCALE, 100, 0, 2.006762f},
  };
  g_uniform_scale = 0;
  for (const Case& c : cases) {
    w.undo_man.clear();
    a->set_wts(MAT::get_identity());
    CMtTransfMesh* t = start(c.mode);
    drag(t, at(t, 30, 0), at(t, c.dx, c.dy));
    EXPECT_NEAR(t->get_drag_value(), c.want, 1e-4f) << c.mode << " " << c.dy;
  }
  EXPECT_NEAR(a->get_wts()._11, 2.006762f, 1e-4f);
}

TEST_F(TransfTool, RightReleaseRestoresAndAStillClickRecordsEqualMatrices) {
  const MAT start_m = MAT::get_pan_matrix(0.5f, 0, 0);
  a->set_wts(start_m);
  w.selection.set_item(a, 1);
  CMtTransfMesh* t = start(CMtTransfMesh::MODE_MOVE);
  drag(t, at(t, 30, 0), at(t, 50, 0), true);
  EXPECT_EQ(a->get_wts(), start_m);
  EXPECT_EQ(w.undo_man.can_undo(), 0);
  EXPECT_FALSE(t->is_dragging());

  drag(t, at(t, 30, 0), at(t, 30, 0));
  ASSERT_EQ(w.undo_man.can_undo(), 1);
  const COperation& op = *w.undo_man.get_undo_list().back();
  ASSERT_EQ(op.get_cmd_count(), 1u);
  const auto* cmd = dynamic_cast<const CCoordOp*>(op.get_cmd(0));
  ASSERT_NE(cmd, nullptr);
  ASSERT_EQ(cmd->get_old_list().size(), 1u);
  EXPECT_EQ(cmd->get_old_list()[0].second, cmd->get_new_list()[0].second);
}

TEST_F(TransfTool, NumericAndMirrorEdits) {
  a->set_wts(MAT::get_pan_matrix(2, 0, 0));
  IModel* b = add_model(MAT::get_pan_matrix(4, 0, 0));
  w.selection.set_by_list({a, b});
  CMtTransfMesh* mv = start(CMtTransfMesh::MODE_MOVE);
  mv->ApplyNumeric(1, 5.0f, 0);
  EXPECT_NEAR(a->get_wts()._42, 5.0f, 1e-5f);
  EXPECT_NEAR(b->get_wts()._42, 5.0f, 1e-5f);
  EXPECT_EQ(w.undo_man.can_undo(), 1);

  a->set_wts(MAT::get_pan_matrix(2, 0, 0));
  b->set_wts(MAT::get_pan_matrix(4, 0, 0));
  w.selection.set_by_list({a, b});
  g_uniform_scale = 0;
  CMtTransfMesh* sc = start(CMtTransfMesh::MODE_SCALE);
  sc->ApplyNumeric(0, 2.0f, 0);
  EXPECT_NEAR(a->get_wts()._41, 1.0f, 1e-5f);
  EXPECT_NEAR(b->get_wts()._41, 5.0f, 1e-5f);
  EXPECT_NEAR(a->get_wts()._11, 2.0f, 1e-5f);

  // Too small a factor: the message and an operation of unchanged matrices.
  const MAT before = a->get_wts();
  const int ops = w.undo_man.can_undo();
  sc->ApplyNumeric(0, 0.0005f, 0);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "比例太小!");
  EXPECT_EQ(a->get_wts(), before);
  EXPECT_EQ(w.undo_man.can_undo(), ops + 1);

  a->set_wts(MAT::get_pan_matrix(2, 0, 0));
  w.selection.set_item(a, 1);
  CMtTransfMesh* mi = start(CMtTransfMesh::MODE_MIRROR);
  mi->MirrorSelection(0);
  EXPECT_EQ(a->get_wts(), MAT(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1));
  w.undo_man.undo();
  EXPECT_EQ(a->get_wts(), MAT::get_pan_matrix(2, 0, 0));
}

TEST_F(TransfTool, DegenerateViewsKeepMatricesFinite) {
  w.selection.set_item(a, 1);
  // A collapsed pane.
  vp->update_aera_for_client_size(800, 0);
  CMtTransfMesh* t = start(CMtTransfMesh::MODE_SCALE);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(t->get_gizmo().axis[i].len()));
  t->ApplyNumeric(0, 2.0f, 0);
  t->MirrorSelection(1);
  EXPECT_TRUE(finite(a->get_wts()));

  // The eye at the gizmo centre: zero-length axes, nothing applied.
  vp->update_aera_for_client_size(600, 600);
  vp->get_camera().set_view_params(VEC(0, 0, 0), VEC(0, 0, 10), VEC(0, 1, 0));
  a->set_wts(MAT::get_identity());
  for (int mode : {CMtTransfMesh::MODE_MOVE, CMtTransfMesh::MODE_ROTATE, CMtTransfMesh::MODE_SCALE,
                   CMtTransfMesh::MODE_MIRROR}) {
    CMtTransfMesh* d = start(mode);
    if (mode == CMtTransfMesh::MODE_MIRROR)
      d->MirrorSelection(0);
    else
      d->ApplyNumeric(0, 2.0f, 0);
    EXPECT_TRUE(finite(a->get_wts())) << mode;
  }
  // A drag on a gizmo seen from inside: uniform scaling has no axis to test.
  g_uniform_scale = 1;
  CMtTransfMesh* s = start(CMtTransfMesh::MODE_SCALE);
  s->SaveMatrices();
  EXPECT_EQ(s->DragMatrix(s->get_gizmo(), 7, IPoint(300, 100), nullptr), MAT::get_identity());

  // What was written opens again.
  lftest::TempDir dir;
  const std::string path = (dir.path() / "degenerate.lfd").string();
  ASSERT_EQ(w.save_project(path, nullptr), 1);
  CBaseWorld other;
  EXPECT_EQ(other.open_project(path), 1);
}

// The mean of the selected objects' translations: the gizmo centre of
// models without a mesh.
VEC mean_position(CBaseWorld& w) {
  VEC sum(0, 0, 0);
  for (IVisItem* i : w.selection.get_list()) sum += VEC(i->get_wts()._41, i->get_wts()._42, i->get_wts()._43);
  return sum * (1.0f / static_cast<float>(w.selection.size()));
}

// Objects that leave the scene during a drag are never touched again and
// stay out of its undo record, however they left: through a redo that the
// selection hears of, or taken out of the list or replaced there directly,
// which nobody hears of. The others keep following the pointer, the later
// ones after the gap included.
TEST_F(TransfTool, ObjectsLeavingTheSceneMidDragAreLeftAlone) {
  enum How { REDO_DELETE, ERASED, REPLACED };
  for (How how : {REDO_DELETE, ERASED, REPLACED}) {
    SCOPED_TRACE(how);
    w.clear_mt();
    w.selection.free();
    w.undo_man.clear();
    w.model_scene.models.clear();
    // Placed unevenly, so that the centre of any two differs from that of
    // all three.
    const MAT placed[3] = {MAT::get_pan_matrix(0, 0, 0), MAT::get_pan_matrix(0, 0.1f, 0),
                           MAT::get_pan_matrix(0, 0.4f, 0)};
    IModel* m[3];
    for (int i = 0; i < 3; ++i) m[i] = add_model(placed[i]);
    CMyComPtr<IModel> b = m[1];  // kept to read after it leaves
    if (how == REDO_DELETE) {
      w.selection.set_item(b, 1);
      ASSERT_EQ(w.api_del_sels(1), 1);
      w.api_sys_undo_redo(1);
      ASSERT_EQ(w.model_scene.models.size(), 3u);
    }
    w.selection.set_by_list({m[0], m[1], m[2]});
    CMtTransfMesh* t = start(CMtTransfMesh::MODE_MOVE);
    const IPoint from = at(t, 30, 0);
    t->v_on_mouse_move(0, from);
    ASSERT_EQ(t->get_hover_axes(), 1);
    t->v_on_lbutton_down(MK_LBUTTON, from);
    t->v_on_mouse_move(MK_LBUTTON, IPoint(from.x + 10, from.y));
    const MAT b_when_gone = b->get_wts();
    EXPECT_NEAR(b_when_gone._41, 10.0f / 60.0f, 1e-4f);
    CMyComPtr<IModel> stranger;
    switch (how) {
      case REDO_DELETE:
        w.api_sys_undo_redo(0);
        ASSERT_EQ(w.selection.size(), 2);
        break;
      case ERASED:
        w.model_scene.models.erase(w.model_scene.models.begin() + 1);
        break;
      case REPLACED:
        stranger = IModel::create_empty(&w, "stranger");
        w.model_scene.models[1] = stranger;
        break;
    }
    for (int dx : {25, 20}) {
      t->v_on_mouse_move(MK_LBUTTON, IPoint(from.x + dx, from.y));
      const VEC g = t->get_gizmo().center, want = mean_position(w);
      EXPECT_NEAR(g.x, want.x, 1e-5f) << dx;
      EXPECT_NEAR(g.y, want.y, 1e-5f) << dx;
    }
    t->v_on_lbutton_up(0, IPoint(from.x + 20, from.y));
    // The centre sits a little off the view's axis: a pixel there is a
    // shade more than 1/60.
    EXPECT_NEAR(t->get_drag_value(), 20.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(m[0]->get_wts()._41, t->get_drag_value(), 1e-6f);
    EXPECT_NEAR(m[2]->get_wts()._41, t->get_drag_value(), 1e-6f);
    EXPECT_EQ(b->get_wts(), b_when_gone);
    if (stranger) {
      EXPECT_EQ(stranger->get_wts(), MAT::get_identity());
    }

    ASSERT_EQ(w.undo_man.get_undo_list().back()->get_name(), "坐标调整");
    const auto* cmd = dynamic_cast<const CCoordOp*>(w.undo_man.get_undo_list().back()->get_cmd(0));
    ASSERT_NE(cmd, nullptr);
    std::vector<CGuid> recorded;
    for (const auto& e : cmd->get_old_list()) recorded.push_back(e.first);
    EXPECT_EQ(recorded, (std::vector<CGuid>{m[0]->get_id(), m[2]->get_id()}));
    w.undo_man.undo();
    EXPECT_EQ(m[0]->get_wts(), placed[0]);
    EXPECT_EQ(m[2]->get_wts(), placed[2]);
    EXPECT_EQ(b->get_wts(), b_when_gone);
  }
}

// Cubes whose meshes sit off their models' origins, turned differently: the
// gizmo stays at the mean of the cubes' centres after every step of a drag
// in each mode, its axes as long as the view asks there, and the camera
// orbits the middle of their boxes once the drag is over.
TEST_F(TransfTool, GizmoAndRotateCentreFollowTheSelectionThroughADrag) {
  const VEC offset[3] = {VEC(0.5f, 0, 0), VEC(0, -0.25f, 0.5f), VEC(0.2f, 0.2f, 0)};
  const MAT place[3] = {MAT::get_pan_matrix(-1.0f, 0.5f, 0.0f),
                        MAT::get_rotation_matrix(VEC(0, 0, 0), VEC(0, 0, 1), 0.7f) * MAT::get_pan_matrix(1, 0, 1),
                        MAT::get_rotation_matrix(VEC(0, 0, 0), VEC(0, 1, 0), -1.1f) * MAT::get_pan_matrix(0, -1, 0)};
  std::vector<IModel*> cubes;
  for (int i = 0; i < 3; ++i) {
    IModel* c = add_model(place[i]);
    auto mesh = IMesh::create_from_sys_mesh(w.core, meshgen::make_box(0.25f, 0.25f, 0.25f), nullptr);
    mesh->set_wts(MAT::get_pan_matrix(offset[i]));
    c->set_main_mesh(mesh);
    cubes.push_back(c);
  }
  w.selection.set_by_list({cubes[0], cubes[1], cubes[2]});
  auto cube_mean = [&] {
    VEC sum(0, 0, 0);
    for (int i = 0; i < 3; ++i) sum += offset[i].get_vertex_transf(cubes[i]->get_wts());
    return sum * (1.0f / 3.0f);
  };
  auto box_middle = [&] {
    CBox box;
    for (int i = 0; i < 3; ++i)
      for (int corner = 0; corner < 8; ++corner) {
        const VEC local(corner & 1 ? 0.25f : -0.25f, corner & 2 ? 0.25f : -0.25f, corner & 4 ? 0.25f : -0.25f);
        box += (local + offset[i]).get_vertex_transf(cubes[i]->get_wts());
      }
    return box.center();
  };
  auto expect_near = [](const VEC& got, const VEC& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
  };
  g_uniform_scale = 0;
  for (int mode : {CMtTransfMesh::MODE_MOVE, CMtTransfMesh::MODE_ROTATE, CMtTransfMesh::MODE_SCALE}) {
    SCOPED_TRACE(mode);
    CMtTransfMesh* t = start(mode);
    const VEC start_mean = cube_mean();
    expect_near(t->get_gizmo().center, start_mean, "before");
    const IPoint from = at(t, 30, 0);
    t->v_on_mouse_move(0, from);
    ASSERT_EQ(t->get_hover_axes(), 1);
    t->v_on_lbutton_down(MK_LBUTTON, from);
    for (IPoint to : {IPoint(from.x + 12, from.y), IPoint(from.x + 40, from.y + 25), IPoint(from.x - 9, from.y)}) {
      t->v_on_mouse_move(MK_LBUTTON, to);
      const GizmoFrame& g = t->get_gizmo();
      expect_near(g.center, cube_mean(), "step");
      EXPECT_NEAR(g.axis[0].len(), 116.0f * (g.center - VEC(0, 0, -10)).len() / 600.0f, 1e-4f);
    }
    t->v_on_lbutton_up(0, IPoint(from.x - 9, from.y));
    expect_near(t->get_gizmo().center, cube_mean(), "after");
    expect_near(t->get_rotate_center(), box_middle(), "rotate centre");
    // The move carried the centre away; rotating and scaling about it keep it.
    if (mode == CMtTransfMesh::MODE_MOVE) {
      EXPECT_GT((cube_mean() - start_mean).len(), 0.1f);
    }
  }
}

// A drag of many objects, a camera among them, through several steps: undo
// puts back every matrix as it was, redo every one as the drag left it, and
// the objects left out of the selection never change.
TEST_F(TransfTool, UndoAndRedoOfALargeDragRestoreEveryMatrix) {
  std::vector<IVisItem*> all{a}, picked{a};
  for (int i = 1; i < 120; ++i) {
    const float f = static_cast<float>(i);
    IModel* m = add_model(MAT::get_rotation_matrix(VEC(0, 0, 0), VEC(1, 1, 0).get_normalize(), 0.05f * f) *
                          MAT::get_pan_matrix(0.01f * f, -0.02f * f, 0.03f * f));
    all.push_back(m);
    if (i % 3 != 1) picked.push_back(m);
  }
  auto cam = make_com_ptr(new ICamObj(&w));
  w.cam_scene.cams.push_back(cam);
  cam->set_wts(MAT::get_pan_matrix(0.5f, 0.5f, 0.5f));
  all.push_back(cam);
  picked.push_back(cam);
  w.selection.set_by_list(picked);
  std::vector<MAT> before;
  for (IVisItem* i : all) before.push_back(i->get_wts());

  CMtTransfMesh* t = start(CMtTransfMesh::MODE_ROTATE);
  const IPoint from = at(t, 30, 0);
  t->v_on_mouse_move(0, from);
  ASSERT_EQ(t->get_hover_axes(), 1);
  t->v_on_lbutton_down(MK_LBUTTON, from);
  for (int dy : {10, 30, 45}) t->v_on_mouse_move(MK_LBUTTON, IPoint(from.x + 30, from.y + dy));
  t->v_on_lbutton_up(0, IPoint(from.x + 30, from.y + 45));
  EXPECT_EQ(w.model_scene.get_modify_flag() & 6, 6);
  std::vector<MAT> after;
  for (IVisItem* i : all) after.push_back(i->get_wts());

  auto same = [](const MAT& x, const MAT& y) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (!(std::fabs(x.m[r][c] - y.m[r][c]) <= 1e-5f)) return false;
    return true;
  };
  for (std::size_t k = 0; k < all.size(); ++k) {
    const bool selected = w.selection.is_selected(all[k]);
    EXPECT_EQ(same(after[k], before[k]), !selected) << k;
  }
  ASSERT_EQ(w.undo_man.can_undo(), 1);
  w.undo_man.undo();
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_TRUE(same(all[k]->get_wts(), before[k])) << k;
  w.undo_man.redo();
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_TRUE(same(all[k]->get_wts(), after[k])) << k;
}

// Plain models and cameras mixed with objects of classes that have their
// own set_wts and move notice: those get every step's matrix through their
// own set_wts and hear of every step once, when every moved object already
// has its new matrix. Once the selection changes mid-drag, the objects now
// selected hear of the steps, though the drag still moves the first ones.
TEST_F(TransfTool, ObjectsWithTheirOwnHooksHearEveryStepOnceAllHaveMoved) {
  auto wm = make_com_ptr(new Watching<IModel>(&w));
  auto wc = make_com_ptr(new Watching<ICamObj>(&w));
  auto later = make_com_ptr(new Watching<IModel>(&w));
  wm->set_wts(MAT::get_pan_matrix(0, 0.2f, 0));
  wc->set_wts(MAT::get_pan_matrix(0.1f, -0.3f, 0.5f));
  later->set_wts(MAT::get_pan_matrix(0, 2, 0));
  w.model_scene.models.push_back(wm);
  w.cam_scene.cams.push_back(wc);
  w.model_scene.models.push_back(later);
  auto cam = make_com_ptr(new ICamObj(&w));
  cam->set_wts(MAT::get_pan_matrix(-0.2f, 0, 0.4f));
  w.cam_scene.cams.push_back(cam);
  IModel* b = add_model(MAT::get_pan_matrix(0, -0.4f, 0));
  const std::vector<IVisItem*> moved{a, wm, cam, wc, b};
  std::vector<float> start_x;
  for (IVisItem* i : moved) start_x.push_back(i->get_wts()._41);
  // What each notice saw: how far every moved object had gone along X.
  std::vector<std::vector<float>> seen_by_wm, seen_by_wc;
  auto seen = [&](std::vector<std::vector<float>>& out) {
    return [&] {
      out.emplace_back();
      for (std::size_t k = 0; k < moved.size(); ++k) out.back().push_back(moved[k]->get_wts()._41 - start_x[k]);
    };
  };
  wm->heard = seen(seen_by_wm);
  wc->heard = seen(seen_by_wc);
  int later_heard = 0;
  later->heard = [&] { ++later_heard; };
  w.selection.set_by_list(moved);

  CMtTransfMesh* t = start(CMtTransfMesh::MODE_MOVE);
  const IPoint from = at(t, 30, 0);
  t->v_on_mouse_move(0, from);
  ASSERT_EQ(t->get_hover_axes(), 1);
  t->v_on_lbutton_down(MK_LBUTTON, from);
  for (int dx : {10, 25, 20}) {
    SCOPED_TRACE(dx);
    seen_by_wm.clear();
    seen_by_wc.clear();
    const int wm_sets = wm->sets, wc_sets = wc->sets;
    t->v_on_mouse_move(MK_LBUTTON, IPoint(from.x + dx, from.y));
    const float step = t->get_drag_value();
    EXPECT_GT(step, 0.1f);
    for (const auto* s : {&seen_by_wm, &seen_by_wc}) {
      ASSERT_EQ(s->size(), 1u);
      for (std::size_t k = 0; k < moved.size(); ++k) EXPECT_NEAR(s->front()[k], step, 1e-4f) << k;
    }
    EXPECT_EQ(wm->sets, wm_sets + 1);
    EXPECT_EQ(wc->sets, wc_sets + 1);
    EXPECT_NEAR(wm->get_wts()._41, step, 1e-5f);
  }

  w.selection.set_by_list({a, later});
  seen_by_wm.clear();
  seen_by_wc.clear();
  for (int dx : {15, 5}) t->v_on_mouse_move(MK_LBUTTON, IPoint(from.x + dx, from.y));
  EXPECT_EQ(later_heard, 2);
  EXPECT_TRUE(seen_by_wm.empty());
  EXPECT_TRUE(seen_by_wc.empty());
  EXPECT_NEAR(wm->get_wts()._41, t->get_drag_value(), 1e-5f);
  EXPECT_EQ(later->get_wts(), MAT::get_pan_matrix(0, 2, 0));
  t->v_on_lbutton_up(0, IPoint(from.x + 5, from.y));
}

TEST_F(TransfTool, SelectionChangeMidDragNeverSwapsMatrices) {
  IModel* b = add_model(MAT::get_pan_matrix(0, 3, 0));
  w.selection.set_item(a, 1);
  CMtTransfMesh* t = start(CMtTransfMesh::MODE_MOVE);
  const IPoint from = at(t, 30, 0);
  t->v_on_mouse_move(0, from);
  t->v_on_lbutton_down(MK_LBUTTON, from);
  t->v_on_mouse_move(MK_LBUTTON, at(t, 40, 0));
  w.selection.set_item(b, 1);  // same count, another object
  t->v_on_mouse_move(MK_LBUTTON, IPoint(from.x + 20, from.y));
  // The gizmo shows the selection as it now is, though the drag moves a.
  EXPECT_EQ(t->get_gizmo().center, VEC(0, 3, 0));
  t->v_on_lbutton_up(0, IPoint(from.x + 20, from.y));
  EXPECT_NEAR(a->get_wts()._41, 20.0f / 60.0f, 1e-5f);
  EXPECT_EQ(b->get_wts(), MAT::get_pan_matrix(0, 3, 0));
  ASSERT_EQ(w.undo_man.can_undo(), 1);
  w.undo_man.undo();
  EXPECT_EQ(a->get_wts(), MAT::get_identity());
  EXPECT_EQ(b->get_wts(), MAT::get_pan_matrix(0, 3, 0));
}

}  // namespace
