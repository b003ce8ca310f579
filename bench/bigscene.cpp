// A scene of 50,000 models in the editor (each a box with a mesh and a
// material of its own, its diffuse texture one of four shared pictures; the
// file about 476 MB), opened, closed, selected and moved as a user does it
// through the editor's commands, each operation with the editor's panels
// following it:
//   close        文件 › 关闭 of the open scene
//   reopen       文件 › 打开 of the same file over the open scene
//   select-all   Ctrl+A with nothing selected
//   undo         Ctrl+Z of a move of all 50,000 models (平移物体, 30 along X)
// against building the same scene: the bare loop that makes the 50,000
// models with their meshes, materials and textures in a world of its own
// (for the reopen, after the pak layer's eager read of the same file, the
// least a reopen must do). Each ratio is the operation's time over the
// baseline's, the median of rounds that time the two alternately in this
// one process (bench/compare.h), so an operation that grows with the models
// stays near its baseline whatever the machine. The views are left out of
// the editor while it is timed: drawing 50,000 models is the same work
// after any operation that changes what they show.
// Needs a display (run under xvfb-run). `bench_bigscene --write FILE N`
// writes the scene of N models as FILE, to try the editor on by hand.
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bigscene.h"
#include "bench/compare.h"
#include "core/pak/pakfile.h"
#include "editor/shell/app/app.h"
#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/tools/select.h"
#include "editor/shell/tools/transftool.h"
#include "editor/shell/world/world.h"
#include "platform/ui/ui.h"

namespace fs = std::filesystem;

namespace {

constexpr int kModels = 50000;
constexpr int kRounds = 5;
constexpr int kSelectAll = 32893, kSelectNone = 32828, kInvert = 32895, kUndo = 32980;

void settle() { lfbench::settle_editor(); }
void must(bool ok, const char* what) { lfbench::must_succeed(ok, "bigscene", what); }

void open_scene(const std::string& path, int count = kModels) {
  must(g_mainframe->GetFileCommands()->OpenSceneFile(path) == 1, "opening the scene");
  settle();
  must(g_world->model_scene.models.size() == std::size_t(count), "the scene's models");
}

// ---------------------------------------------------------------- commands at two sizes
//
// The commands that walk every model or draw a large scene for the first
// time, each at 5,000 and at 50,000 models against building the same scene
// of that size, then how much each grew from the smaller scene to the
// larger: a command whose cost is linear in the models grows about as its
// baseline does (tenfold).
//   save          文件 › 保存 (Ctrl+S) of the opened scene
//   select-all    Ctrl+A with nothing selected
//   invert        物体 › 选择 › 反选 with nothing selected
//   box select    a rectangle over the whole view with the region tool
//   four views    分割视图 (Alt+W) from one view to four, all four drawn
//   one view      分割视图 back to the one view, drawn

struct CommandFigures {
  lfbench::Comparison save, select_all, invert, box_select, four_views, one_view;
};

// A left-button drag from one corner of the active view to the other, as
// the pointer gives it to the view's window.
void drag_over_view() {
  CChildView* view = g_mainframe->GetSingleView();
  must(view && g_world->get_active_view(), "the single view");
  QWindow* window = view->get_present_window();
  const IRect a = g_world->get_active_view()->get_3d_aera();
  const QPoint from(a.left + 1, a.top + 1), to(a.right - 2, a.bottom - 2);
  // Each drag comes well after the one before: its press is no double click.
  static ulong time = 0;
  auto send = [window](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(window->mapToGlobal(at)), button, held, Qt::NoModifier);
    time += 10000;
    e.setTimestamp(time);
    QCoreApplication::sendEvent(window, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void command(int id) {
  must(g_mainframe->OnCommand(id), "a command");
  settle();
}

void set_layout(int split) {
  if (g_mainframe->IsSplitShown() != split) command(ID_SPLIT_VIEW);
  must(g_mainframe->IsSplitShown() == split, "the layout");
}

CommandFigures time_commands(const std::string& scene, int count, const std::vector<std::string>& pictures) {
  open_scene(scene, count);
  CommandFigures f;
  CBaseWorld built;
  auto build = [&] { lfbench::build_big_scene(built, count, pictures); };
  auto unbuild = [&] { built.model_scene.models.clear(); };
  auto select_none = [] { command(kSelectNone); };
  auto all_selected = [count](const char* what) { must(g_world->selection.size() == count, what); };

  f.save = lfbench::compare_prepared([] {}, [] { command(ID_FILE_SAVE); }, unbuild, build, kRounds);
  must(!g_world->is_project_need_save(), "saving");
  f.select_all = lfbench::compare_prepared(select_none, [] { command(kSelectAll); }, unbuild, build, kRounds);
  all_selected("selecting all");
  f.invert = lfbench::compare_prepared(select_none, [] { command(kInvert); }, unbuild, build, kRounds);
  all_selected("inverting the selection");

  g_world->StartSelectTool();
  settle();
  must(g_world->get_mt() && g_world->get_mt()->get_name() == CMtSelect::s_name, "starting the region tool");
  f.box_select = lfbench::compare_prepared(select_none, [] {
    drag_over_view();
    settle();
  }, unbuild, build, kRounds);
  all_selected("the box selection");
  g_world->api_reset_mt();

  // The layout's views draw the scene: they are the work here.
  f.four_views = lfbench::compare_prepared([] { set_layout(0); }, [] { command(ID_SPLIT_VIEW); }, unbuild, build,
                                           kRounds);
  f.one_view = lfbench::compare_prepared([] { set_layout(1); }, [] { command(ID_SPLIT_VIEW); }, unbuild, build,
                                         kRounds);
  set_layout(0);
  g_world->shown_views.clear();
  return f;
}

void print_commands(const char* size, const CommandFigures& f) {
  const std::string at = std::string(" (") + size + " models) / building the same scene";
  lfbench::print("save" + at, f.save);
  lfbench::print("select-all" + at, f.select_all);
  lfbench::print("invert" + at, f.invert);
  lfbench::print("box select" + at, f.box_select);
  lfbench::print("four views" + at, f.four_views);
  lfbench::print("one view" + at, f.one_view);
}

// Each command's time at the larger size over its time at the smaller, and
// the same for building the scene.
void print_growth(const CommandFigures& small, const CommandFigures& large) {
  auto line = [](const char* name, const lfbench::Comparison& s, const lfbench::Comparison& l) {
    lfbench::print_growth(name, "50,000/5,000", s, l, "building the scene");
  };
  line("save", small.save, large.save);
  line("select-all", small.select_all, large.select_all);
  line("invert", small.invert, large.invert);
  line("box select", small.box_select, large.box_select);
  line("four views", small.four_views, large.four_views);
  line("one view", small.one_view, large.one_view);
  std::fflush(stdout);
}

void commands_at_two_sizes(const fs::path& home, const std::string& large_scene) {
  constexpr int kSmall = kModels / 10;
  const std::string small_scene = (home / "small.lfd").string();
  must(lfbench::write_big_scene(small_scene, kSmall), "writing the smaller scene");
  const auto pictures = lfbench::big_scene_pictures(home / "big_textures");
  const CommandFigures small = time_commands(small_scene, kSmall, pictures);
  print_commands("5,000", small);
  const CommandFigures large = time_commands(large_scene, kModels, pictures);
  print_commands("50,000", large);
  print_growth(small, large);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) return lfbench::write_big_scene(argv[2], std::atoi(argv[3])) ? 0 : 1;

  // The editor keeps its settings and its scene in a folder of this run.
  lfbench::BenchHome bench_home("bigscene");
  const fs::path& home = bench_home.path();
  const std::string scene = (home / "big.lfd").string();
  must(lfbench::write_big_scene(scene, kModels), "writing the scene");
  std::printf("scene: %d models, %.1f MB\n", kModels, double(fs::file_size(scene)) / 1048576.0);
  std::fflush(stdout);

  QApplication qapp(argc, argv);
  lfbench::with_editor("bigscene", [&] {
    // The baseline's world and the pictures its models name.
    const auto pictures = lfbench::big_scene_pictures(home / "big_textures");
    CBaseWorld built;
    auto build = [&] { lfbench::build_big_scene(built, kModels, pictures); };
    auto unbuild = [&] { built.model_scene.models.clear(); };

    open_scene(scene);
    lfbench::print("close / building the same scene",
                   lfbench::compare_prepared([&] { open_scene(scene); },
                                             [&] {
                                               g_mainframe->OnCommand(ID_FILE_CLOSE);
                                               settle();
                                             },
                                             unbuild, build, kRounds));
    must(g_world->model_scene.models.empty(), "closing");

    open_scene(scene);
    lfbench::print("reopen / pak eager open of the file and building the same scene",
                   lfbench::compare_prepared([] {}, [&] { open_scene(scene); }, unbuild,
                                             [&] {
                                               CPakFile pak;
                                               must(pak.open(scene, 1) == 1, "reading the file");
                                               build();
                                             },
                                             kRounds));

    lfbench::print("select-all / building the same scene",
                   lfbench::compare_prepared(
                       [] {
                         g_mainframe->OnCommand(kSelectNone);
                         settle();
                       },
                       [] {
                         g_mainframe->OnCommand(kSelectAll);
                         settle();
                       },
                       unbuild, build, kRounds));
    must(g_world->selection.size() == kModels, "selecting all");

    // The move: every model 30 along X through the move tool, as its
    // panel's X field does, recorded as one step of the history.
    g_world->SetTransformTool(CMtTransfMesh::MODE_MOVE);
    settle();
    auto* tool = dynamic_cast<CMtTransfMesh*>(g_world->get_mt());
    must(tool != nullptr, "starting the move tool");
    const float x0 = g_world->model_scene.models.front()->get_wts()._41;
    lfbench::print("undo of a move / building the same scene",
                   lfbench::compare_prepared(
                       [&] {
                         tool->ApplyNumeric(0, 30.0f, 0);
                         settle();
                         must(std::fabs(g_world->model_scene.models.front()->get_wts()._41 - (x0 + 30.0f)) < 1e-3f,
                              "the move");
                       },
                       [] {
                         g_mainframe->OnCommand(kUndo);
                         settle();
                       },
                       unbuild, build, kRounds));
    must(g_world->model_scene.models.front()->get_wts()._41 == x0, "the undo");
    must(g_world->model_scene.models.back()->get_wts()._41 == float((kModels - 1) % 100) * 10.0f, "the undo");
    commands_at_two_sizes(home, scene);
  });
  return 0;
}
