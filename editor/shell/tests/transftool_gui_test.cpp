// The transform tool in a perspective view: eye (0, 0, -10) looking at the
// origin, fov 90 degrees, 600 pixels high (and as wide, so the fov holds
// both ways), models at the origin, world coordinates. One pixel at the
// origin is then 1/60 of a unit and the X and Y axes are 116/60 units, 58
// pixels, long on screen.
#include "editor/shell/tools/transftool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "editor/shell/tools/coordop.h"
#include "outside/lfcom/commonworld.h"
#include "testsupport/testsupport.h"

namespace {

bool finite(const MAT& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  return true;
}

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
  t->v_on_lbutton_up(0, IPoint(from.x + 20, from.y));
  EXPECT_NEAR(a->get_wts()._41, 20.0f / 60.0f, 1e-5f);
  EXPECT_EQ(b->get_wts(), MAT::get_pan_matrix(0, 3, 0));
  ASSERT_EQ(w.undo_man.can_undo(), 1);
  w.undo_man.undo();
  EXPECT_EQ(a->get_wts(), MAT::get_identity());
  EXPECT_EQ(b->get_wts(), MAT::get_pan_matrix(0, 3, 0));
}

}  // namespace
