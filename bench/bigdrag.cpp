// Drags over every model of a large scene, as a user makes them in the
// editor: Ctrl+A, 平移物体, the pointer pressed in the view and moved 10
// pixels at a time, then let go. At 5,000 and at 50,000 chosen models (each
// a box with a mesh and a material of its own, as in bench_bigscene):
//   step          a move of the pointer along the handle's X axis: every
//                 chosen model follows, the panels follow, the view is
//                 drawn as the step left it
//   step, no view the same with the views left out: the tool's and the
//                 panels' part alone
//   release       the button let go after a step: the move recorded as one
//                 step of the history ("坐标调整"), the panels and the view
//                 following
//   camera turn   a move of the pointer with the button held away from the
//                 handle: the view's camera turns and the view is drawn
// against the least each must do, in the same run: every chosen model given
// its matrix for the step (the saved matrix times the step's delta) by a
// bare loop, then the view drawn once when the operation draws it (the view
// alone for the camera turn). Each ratio is the median of rounds that time
// the two alternately in this one process (bench/compare.h); then how much
// each grew from 5,000 to 50,000 models: work linear in the models grows as
// its baseline does (tenfold).
// Needs a display (run under xvfb-run).
#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bigscene.h"
#include "bench/compare.h"
#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tools/transftool.h"
#include "editor/shell/world/world.h"
#include "render/vport/vport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;
constexpr int kSelectAll = 32893;

void settle() { lfbench::settle_editor(); }
void must(bool ok, const char* what) { lfbench::must_succeed(ok, "bigdrag", what); }

// The pointer's events as the single view's window gets them from the
// window system; each well after the one before, so that no press is a
// double click.
void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  static ulong time = 0;
  QWindow* window = g_mainframe->GetSingleView()->get_present_window();
  QMouseEvent e(type, QPointF(at), QPointF(window->mapToGlobal(at)), button, held, Qt::NoModifier);
  time += 10000;
  e.setTimestamp(time);
  QCoreApplication::sendEvent(window, &e);
}

struct DragFigures {
  lfbench::Comparison step, step_no_view, release, camera_turn;
};

DragFigures time_drags(const std::string& scene, int count) {
  must(g_mainframe->GetFileCommands()->OpenSceneFile(scene) == 1, "opening the scene");
  settle();
  must(g_world->model_scene.models.size() == std::size_t(count), "the scene's models");
  must(g_mainframe->OnCommand(kSelectAll), "selecting all");
  settle();
  must(g_world->selection.size() == count, "selecting all");
  g_world->SetTransformTool(CMtTransfMesh::MODE_MOVE);
  settle();
  auto* tool = dynamic_cast<CMtTransfMesh*>(g_world->get_mt());
  must(tool != nullptr, "starting the move tool");
  CVport* vp = g_world->get_active_view();
  must(vp != nullptr, "the active view");
  const std::vector<CVport*> views{vp};
  g_world->shown_views = views;

  // The middle of the handle's X axis on the screen; a step of 10 pixels
  // along it.
  tool->UpdateGizmo(vp);
  const GizmoFrame& g = tool->get_gizmo();
  VEC c, t;
  must(vp->proj_3dpos_to_screen(g.center, c, MAT::get_identity()) &&
           vp->proj_3dpos_to_screen(g.center + g.axis[0], t, MAT::get_identity()),
       "the handle on the screen");
  const QPoint on_axis(int(std::lround((c.x + t.x) / 2)), int(std::lround((c.y + t.y) / 2)));
  const float len = std::hypot(t.x - c.x, t.y - c.y);
  must(len > 20.0f, "a handle long enough to drag");
  const QPoint step(int(std::lround((t.x - c.x) / len * 10.0f)), int(std::lround((t.y - c.y) / len * 10.0f)));

  // The baseline: the bare loop over the chosen models, the view drawn.
  std::vector<IModel*> models;
  std::vector<MAT> saved;
  for (const auto& m : g_world->model_scene.models) {
    models.push_back(m.get());
    saved.push_back(m->get_wts());
  }
  const MAT delta = MAT::get_pan_matrix(0.5f, 0.0f, 0.0f);
  auto bare_step = [&] {
    for (std::size_t k = 0; k < models.size(); ++k) models[k]->IVisItem::set_wts(saved[k] * delta);
  };
  auto bare_step_drawn = [&] {
    bare_step();
    vp->update_view();
  };

  auto press_at = [&](QPoint at) {
    send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    settle();
  };
  auto press = [&] {
    press_at(on_axis);
    must(tool->is_dragging(), "the drag's start on the handle");
  };
  // Alternately one and two steps from where the drag started: the models
  // go back and forth.
  int steps = 0;
  QPoint from = on_axis;
  auto drag_step = [&] {
    ++steps;
    send(QEvent::MouseMove, from + (steps % 2 ? step : step * 2), Qt::NoButton, Qt::LeftButton);
    settle();
  };
  auto release = [&] {
    send(QEvent::MouseButtonRelease, from + step, Qt::LeftButton, Qt::NoButton);
    settle();
  };

  DragFigures f;
  press();
  const float x0 = g_world->model_scene.models.front()->get_wts()._41;
  f.step = lfbench::compare(drag_step, bare_step_drawn, kRounds, 20.0);
  must(std::fabs(g_world->model_scene.models.front()->get_wts()._41 - x0) > 1e-4f, "the drag moving the models");
  g_world->shown_views.clear();
  f.step_no_view = lfbench::compare(drag_step, bare_step, kRounds, 20.0);
  g_world->shown_views = views;
  release();
  must(!tool->is_dragging(), "the drag's end");
  // Each drag before a release one step along the axis, or back: the
  // handle stays under the pointer's press.
  int drags = 0;
  f.release = lfbench::compare_prepared(
      [&] {
        press();
        send(QEvent::MouseMove, on_axis + (++drags % 2 ? step : -step), Qt::NoButton, Qt::LeftButton);
        settle();
      },
      [&] {
        release();
        must(!tool->is_dragging(), "the drag's end");
      },
      [] {}, bare_step_drawn, kRounds);

  // Away from the handle (near the view's top left corner) a drag turns the
  // camera.
  const IRect area = vp->get_3d_aera();
  from = QPoint(area.left + 20, area.top + 20);
  press_at(from);
  must(!tool->is_dragging(), "a press away from the handle");
  const VEC eye = vp->get_camera().get_eye_pos();
  f.camera_turn = lfbench::compare(drag_step, [&] { vp->update_view(); }, kRounds, 20.0);
  must(!(vp->get_camera().get_eye_pos() == eye), "the drag turning the camera");
  release();
  return f;
}

void print_figures(const char* size, const DragFigures& f) {
  const std::string at = std::string(" (") + size + " models chosen) / ";
  lfbench::print("step" + at + "setting every model's matrix, the view drawn", f.step);
  lfbench::print("step, no view" + at + "setting every model's matrix", f.step_no_view);
  lfbench::print("release" + at + "setting every model's matrix, the view drawn", f.release);
  lfbench::print("camera turn" + at + "the view drawn", f.camera_turn);
}

void print_growth(const DragFigures& small, const DragFigures& large) {
  auto line = [](const char* name, const lfbench::Comparison& s, const lfbench::Comparison& l) {
    lfbench::print_growth(name, "50,000/5,000", s, l, "baseline");
  };
  line("step", small.step, large.step);
  line("step, no view", small.step_no_view, large.step_no_view);
  line("release", small.release, large.release);
  line("camera turn", small.camera_turn, large.camera_turn);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  lfbench::BenchHome bench_home("bigdrag");
  const fs::path& home = bench_home.path();
  const std::string small = (home / "small.lfd").string(), large = (home / "large.lfd").string();
  must(lfbench::write_big_scene(small, 5000), "writing the smaller scene");
  must(lfbench::write_big_scene(large, 50000), "writing the larger scene");

  QApplication qapp(argc, argv);
  lfbench::with_editor("bigdrag", [&] {
    const DragFigures s = time_drags(small, 5000);
    print_figures("5,000", s);
    const DragFigures l = time_drags(large, 50000);
    print_figures("50,000", l);
    print_growth(s, l);
  });
  return 0;
}
