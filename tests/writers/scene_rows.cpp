// The scene's own writers: File > Save of an opened scene.
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "tests/writers/writers.h"

namespace writers {

namespace {

// The demo scene copied into the row's folder "scenes/" and opened through
// File > Open, then changed by a new model; returns the folder.
fs::path opened_demo(Run& run) {
  const fs::path folder = run.dir().path() / "scenes";
  fs::create_directories(folder);
  fs::copy_file(Run::build_install() / "demo.lfd", folder / "demo.lfd");
  if (!run.open_editor()) return {};
  lftest::FileDialogScript dialogs;
  dialogs.accept({(folder / "demo.lfd").string()});
  run.frame()->OnFileOpen();
  EXPECT_EQ(run.world()->get_project_filename(), (folder / "demo.lfd").string());
  auto m = IModel::create_empty(run.world(), "added");
  m->set_main_mesh(IMesh::create_from_sys_mesh(run.world()->core, meshgen::make_box(1, 1, 1), nullptr));
  run.world()->model_scene.models.push_back(m);
  run.world()->set_modified();
  return folder;
}

}  // namespace

std::vector<Row> scene_rows() {
  std::vector<Row> rows;
  for (Disk disk : {Disk::read_only, Disk::full}) {
    Row r;
    r.writer = "scene File > Save";
    r.disk = disk;
    r.prepare = opened_demo;
    r.act = [](Run& run) { run.frame()->OnCommand(ID_FILE_SAVE); };
    r.told = {"{folder}/demo.lfd", "{why}"};
    r.check = [](Run& run) { EXPECT_TRUE(run.world()->is_project_need_save()) << "the failed save counts as not saved"; };
    rows.push_back(r);
  }
  return rows;
}

}  // namespace writers
