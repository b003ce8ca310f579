// One drag step of the move tool with 5,000 of 10,000 models selected: the
// pointer moves along the X axis of the handle and the tool puts every saved
// matrix times the step's delta back on its model. The baseline applies the
// same delta to the same saved matrices directly. Prints "ratio:" tool step
// over the baseline (lower is better).
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "editor/shell/tools/transftool.h"
#include "outside/lfcom/commonworld.h"

namespace {

constexpr int kModels = 10000;
constexpr int kSelected = 5000;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  g_coord_system = 1;

  CCommonWorld w;
  CVport* vp = w.layout.get(3);
  vp->update_aera_for_client_size(600, 600);
  CCamera& cam = vp->get_camera();
  cam.set_ortho_project(0);
  cam.set_view_params(VEC(0, 0, -10), VEC(0, 0, 0), VEC(0, 1, 0));
  cam.set_proj_params(90.0f, 1.0f, 10000.0f);
  w.shown_views = {vp};
  w.set_active_view(vp);

  // Every other model selected, so the selected ones are spread over the
  // whole scene as a user's would be.
  std::vector<IVisItem*> selected;
  std::vector<IModel*> models;
  for (int i = 0; i < kModels; ++i) {
    auto m = IModel::create_empty(&w, "m" + std::to_string(i));
    m->set_wts(MAT::get_pan_matrix(float(i % 100) * 0.01f, float(i / 100) * 0.01f, 0.0f));
    w.model_scene.models.push_back(m);
    models.push_back(m);
    if (i % 2 == 0) selected.push_back(m);
  }
  w.selection.set_by_list(selected);
  std::printf("drag: %d models, %d selected\n", kModels, int(selected.size()));

  CMtTransfMesh* t = CMtTransfMesh::Start(&w, CMtTransfMesh::MODE_MOVE);
  if (!t) return 1;
  VEC c;
  if (!vp->proj_3dpos_to_screen(t->get_gizmo().center, c, MAT::get_identity())) return 1;
  const IPoint from(int(c.x) + 30, int(c.y));
  t->v_on_mouse_move(0, from);
  if (t->get_hover_axes() != 1) {
    std::fprintf(stderr, "drag: the pointer is not over the X axis\n");
    return 1;
  }
  t->v_on_lbutton_down(MK_LBUTTON, from);
  if (!t->is_dragging()) return 1;

  // The baseline's saved matrices and the delta of one 40-pixel step.
  std::vector<MAT> saved;
  for (IVisItem* i : selected) saved.push_back(i->get_wts());
  const MAT delta = MAT::get_pan_matrix(40.0f / 60.0f, 0.0f, 0.0f);

  int step = 0;
  const auto cmp = lfbench::compare(
      [&] {
        ++step;
        t->v_on_mouse_move(MK_LBUTTON, IPoint(from.x + (step % 2 ? 40 : 20), from.y));
      },
      [&] {
        for (std::size_t k = 0; k < selected.size(); ++k) selected[k]->set_wts(saved[k] * delta);
      },
      31);
  // The tool must really have moved the selection: a step that did nothing
  // would make any ratio meaningless. Put the matrices back, step 20 pixels.
  for (std::size_t k = 0; k < selected.size(); ++k) selected[k]->set_wts(saved[k]);
  t->v_on_mouse_move(MK_LBUTTON, IPoint(from.x + 20, from.y));
  const float moved = selected.back()->get_wts().m[3][0] - saved.back().m[3][0];
  if (!(moved > 0.3f && moved < 0.37f)) {
    std::fprintf(stderr, "drag: the selection did not move\n");
    return 1;
  }
  t->v_on_lbutton_up(0, IPoint(from.x + 40, from.y));
  lfbench::print("drag step through the move tool / applying the matrices directly", cmp);
  w.clear_mt();
  return 0;
}
