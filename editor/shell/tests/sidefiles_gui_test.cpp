// The scene's ".ini" side file that is no file (a folder, a named pipe, a
// device), met as a user meets it: the scene opened from the command line
// says so in one line of the info bar, and Ctrl+S typed on the keyboard
// replaces nothing and says why in its box, in the reader's words. A pipe
// is never waited on.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "editor/shell/logbar/logbar.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/tests/taggedscene.h"
#include "outside/lfui/reportlist.h"
#include "render/core/core.h"
#include "testsupport/notafile.h"

namespace {

namespace fs = std::filesystem;

class SideFiles : public studiotest::EditorTest {
 protected:
  // The texts of the rows the info bar lists.
  static std::vector<std::string> info_bar_rows() {
    std::vector<std::string> out;
    auto* list = g_mainframe->GetLogBar()->GetDlg()->findChild<CLogReport*>(QStringLiteral("ctl_3319"));
    if (!list) return {"<no list ctl_3319>"};
    for (int i = 0; i < list->get_item_count(); ++i) out.push_back(list->get_binded_data(i)->captions.at(2));
    return out;
  }
};

TEST_F(SideFiles, ASideFileThatIsNoFileIsSaidOnOpeningAndNotReplacedBySaving) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  using lftest::NotAFile;
  int n = 0;
  for (const NotAFile::Kind kind : NotAFile::kEveryKind) {
    SCOPED_TRACE(NotAFile::name(kind));
    const fs::path folder = dir.path() / ("scenes" + std::to_string(n++));
    fs::create_directories(folder);
    const std::string scene = studiotest::save_box_scene((folder / "demo.lfd").string());
    ASSERT_FALSE(scene.empty());
    const fs::path ini = folder / "demo.ini";
    NotAFile side(ini, kind);
    const auto before = taggedscene::snapshot(folder);

    lftest::MessageBoxRecorder boxes;
    ASSERT_TRUE(start({scene}));
    hide_splash();
    ASSERT_EQ(g_world->get_project_filename(), scene);
    ASSERT_EQ(g_world->model_scene.models.size(), 1u);
    const std::string line = "场景附属文件读取失败: " + ini.string() + ", " + NotAFile::reader_words(kind) + "!";
    std::vector<std::string> naming;
    for (const std::string& row : info_bar_rows())
      if (row.find(ini.string()) != std::string::npos) naming.push_back(row);
    EXPECT_EQ(naming, std::vector<std::string>{line});
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.texts());

    ASSERT_TRUE(focus(g_mainframe));
    ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
    {
      lftest::HeldKey control(XK_Control_L);
      lftest::HeldKey s(XK_s);
    }
    ASSERT_TRUE(studiotest::spin_until([&]() { return boxes.count() > 0; })) << "Ctrl+S said nothing";
    const std::string why = std::string(" (demo.ini: ") + NotAFile::reader_words(kind) + ")";
    const std::string refusal = "场景文件保存失败: " + scene + ", 写入文件失败" + why + "!\nSave Failed! " + scene + why;
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{refusal});
    EXPECT_EQ(taggedscene::snapshot(folder), before);
    EXPECT_FALSE(side.waited()) << "the editor waited on the named pipe";
    finish();
  }
}

}  // namespace
