// The scene diagnosis opened from the run menu over a scene the editor
// opened: the window shows the world's text, with the textures the editor
// loaded and their memory, and names from files as they are written.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "editor/shell/dialogs/diagnosis.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfmdl/mesh.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/material/material.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"
#include "testsupport/namedpipe.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

class DiagnosisTest : public studiotest::EditorTest {};

// The run menu's "场景诊断".
QAction* diagnosis_action(CMainFrame* frame) {
  for (int i = 0; i < 11; ++i) {
    QMenu* popup = frame->GetMainMenuPopup(i);
    if (popup && popup->title() == QStringLiteral("运行(&R)")) return menufun::find_command(popup, 32963);
  }
  return nullptr;
}

TEST_F(DiagnosisTest, RunMenuShowsTheTextWithNamesFromFilesAsWritten) {
  // Names that read as markup: a model "<b>粗</b>" and a picture whose path
  // ends in "<b>x</b>.bmp" (the folder "<b>x<" holding "b>.bmp").
  const fs::path picture = dir.path() / "<b>x<" / "b>.bmp";
  {
    const std::vector<std::uint32_t> px(64 * 64, 0xFF336699u);
    const auto bytes = platform::imageio::encode_bmp24(px.data(), 64, 64, 64, true);
    dir.write(fs::relative(picture, dir.path()).string(), std::string(bytes.begin(), bytes.end()));
  }
  const std::string scene = (dir.path() / "hall.lfd").string();
  {
    CBaseWorld maker;
    auto mesh = IMesh::create_from_sys_mesh(maker.core, meshgen::make_box(10.0f, 10.0f, 10.0f), nullptr);
    ITexture* t = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(picture.string().c_str(), nullptr, CTexFileCreateOpt(), 0);
    auto m = IModel::create_empty(&maker, "<b>粗</b>");
    m->set_main_mesh(mesh);
    maker.model_scene.models.push_back(m);
    ASSERT_EQ(maker.save_project(scene, nullptr), 1);
  }

  ASSERT_TRUE(start({scene}));
  std::list<CTexFile*> files;
  g_world->core->tex_man->get_tex_files(files, tff_all, 1);
  ASSERT_EQ(files.size(), 1u);
  CTexFile* file = files.front();
  // The editor builds the scene's pictures once its first frame is drawn.
  ASSERT_TRUE(lftest::wait_until([&]() { return file->is_loaded() == 1; }));

  QAction* action = diagnosis_action(g_mainframe);
  ASSERT_NE(action, nullptr);
  std::string shown, title;
  studiotest::when_modal<CDlgSuggest>([&](CDlgSuggest* d) {
    title = d->windowTitle().toStdString();
    shown = d->GetEdit()->toPlainText().toStdString();
    d->accept();
  });
  action->trigger();

  EXPECT_EQ(title, "优化建议和统计信息");
  EXPECT_EQ(shown, g_world->get_world_info());
  // 64 x 64 in A8R8G8B8 with its full chain of levels: 21844 bytes.
  for (const char* line : {"\n  1. <b>粗</b>: 面 12, 顶点 24\n", "\n贴图文件: 1 (已加载 1, 未加载 0)\n",
                           "\n已加载贴图占用内存: 21.3 KB\n",
                           "\n  <b>x</b>.bmp: 64 x 64 BMP → 64 x 64 A8R8G8B8, 已加载, 21.3 KB\n",
                           "\n没有需要优化的地方。"})
    EXPECT_NE(shown.find(line), std::string::npos) << line;
}

// A picture the scene names that is there but cannot be read as a file (a
// named pipe, a folder or a device by its name) is said with the one
// reader's words, as the editor's info bar says it, where the diagnosis
// said "文件不存在" before; a picture that is not there still is. The
// diagnosis never waits on the named pipe.
TEST_F(DiagnosisTest, PicturesThatCannotBeReadAreToldWhy) {
  lftest::NamedPipe pipe(dir.path() / "wall.png");
  fs::create_directories(dir.path() / "floor.png");
  fs::create_symlink("/dev/null", dir.path() / "screen.png");
  const struct {
    const char* picture;
    const char* why;
  } cases[] = {
      {"wall.png", "是命名管道, 不是普通文件, 无法读取"},
      {"floor.png", "是文件夹, 不是文件"},
      {"screen.png", "是设备, 不是普通文件, 无法读取"},
      {"gone.png", "文件不存在"},
  };
  const std::string scene = (dir.path() / "hall.lfd").string();
  {
    CBaseWorld maker;
    for (const auto& c : cases) {
      auto mesh = IMesh::create_from_sys_mesh(maker.core, meshgen::make_box(10.0f, 10.0f, 10.0f), nullptr);
      ITexture* t = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
      t->enable_texture(1);
      t->create_tex_file((dir.path() / c.picture).string().c_str(), nullptr, CTexFileCreateOpt(), 0);
      auto m = IModel::create_empty(&maker, c.picture);
      m->set_main_mesh(mesh);
      maker.model_scene.models.push_back(m);
    }
    ASSERT_EQ(maker.save_project(scene, nullptr), 1);
  }

  ASSERT_TRUE(start({scene}));
  QAction* action = diagnosis_action(g_mainframe);
  ASSERT_NE(action, nullptr);
  std::string shown;
  studiotest::when_modal<CDlgSuggest>([&](CDlgSuggest* d) {
    shown = d->GetEdit()->toPlainText().toStdString();
    d->accept();
  });
  action->trigger();

  const std::string heading = "\n以下贴图文件找不到或无法读取:\n";
  const std::size_t suggestions = shown.find(heading);
  ASSERT_NE(suggestions, std::string::npos) << shown;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    const std::string item = std::string("\n  ") + c.picture + ": " + c.why;
    // Its line among the textures, and its item under the suggestion.
    EXPECT_NE(shown.find(item + ", 未加载, 大小未知\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(item, suggestions), std::string::npos) << shown;
  }
  EXPECT_FALSE(pipe.waited()) << "the diagnosis waited on the named pipe";
}

}  // namespace
