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
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/tools/transftool.h"
#include "editor/shell/world/world.h"
#include "platform/ui/ui.h"

namespace fs = std::filesystem;

namespace {

constexpr int kModels = 50000;
constexpr int kRounds = 5;
constexpr int kSelectAll = 32893, kSelectNone = 32828, kUndo = 32980;

// Every event the operation left behind is handled: the panels' refresh
// it queued, the widgets' paints.
void settle() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

void must(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "bigscene: %s failed\n", what);
  std::exit(1);
}

void open_scene(const std::string& path) {
  must(g_mainframe->GetFileCommands()->OpenSceneFile(path) == 1, "opening the scene");
  settle();
  must(g_world->model_scene.models.size() == std::size_t(kModels), "the scene's models");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) return lfbench::write_big_scene(argv[2], std::atoi(argv[3])) ? 0 : 1;

  // The editor keeps its settings and its scene in a folder of this run.
  const fs::path home = fs::temp_directory_path() / ("lf_bench_bigscene_" + std::to_string(::getpid()));
  fs::create_directories(home);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  const std::string scene = (home / "big.lfd").string();
  must(lfbench::write_big_scene(scene, kModels), "writing the scene");
  std::printf("scene: %d models, %.1f MB\n", kModels, double(fs::file_size(scene)) / 1048576.0);
  std::fflush(stdout);

  QApplication qapp(argc, argv);
  // Closing a moved scene asks whether to save it: no.
  platform::ui::set_message_box_handler(
      [](const platform::ui::MessageBoxRequest&) { return platform::ui::Answer::No; });
  {
    CLFApp app;
    must(app.InitInstance({}), "starting the editor");
    while (!app.GetSplash()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    app.GetSplash()->hide();
    settle();
    g_world->shown_views.clear();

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
    app.ExitInstance();
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
