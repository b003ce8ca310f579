// Tree files cut short or damaged at their start (what a full disk or a
// writer killed early leaves behind) given to every reader of whole tree
// files in the world library and the model library: each refuses the file,
// tells why, and holds nothing of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/runcfg.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "render/core/core.h"
#include "testsupport/cuttreefiles.h"
#include "testsupport/testsupport.h"

namespace {

struct Reader {
  const char* what;
  // Reads the file; true when the reader accepted it.
  std::function<bool(const std::string& path)> read;
};

TEST(CutTreeFiles, EveryReaderRefusesThemAndTellsTheUser) {
  lftest::TempDir dir;
  lftest::MessageBoxRecorder boxes;
  CBaseWorld world;
  gCore core;
  const Reader readers[] = {
      {"scene", [&](const std::string& p) { return world.open_project(p) == 1; }},
      {"scene import", [&](const std::string& p) { return world.import_objs(p, 1, 0) == 1; }},
      {"start-up information",
       [&](const std::string& p) {
         CStartupInfo info;
         std::string picture;
         return info.load_startup_info_from_tpk_file(core.log, p, &picture) == 1;
       }},
      {"material file", [&](const std::string& p) { return bool(matlib::load_mtl_from_mtl_file(&core, p)); }},
      {"model file", [&](const std::string& p) { return bool(IXFile::create_xfile_from_file(&core, p, nullptr, 2)); }},
  };
  for (const lftest::CutTreeFile& f : lftest::cut_tree_files()) {
    const std::string path = dir.write(std::string(f.what) + ".tpk", f.bytes).string();
    for (const Reader& r : readers) {
      SCOPED_TRACE(std::string(r.what) + ", " + f.what);
      boxes.clear();
      EXPECT_FALSE(r.read(path));
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{path + " , 不是一个有效的tpk格式文件!"});
    }
  }
  // The world holds nothing of the refused files.
  EXPECT_TRUE(world.model_scene.models.empty());
  EXPECT_TRUE(world.cam_scene.cams.empty());
  EXPECT_EQ(world.get_project_filename(), "");
}

}  // namespace
