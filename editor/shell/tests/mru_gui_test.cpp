// The recent scene list: 16 paths at most, most recent first, kept in the
// profile and shown in the File menu in place of its placeholder.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/mru/mru.h"
#include "outside/lfcom/menufun.h"
#include "testsupport/testsupport.h"

namespace {

class MruTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    app.SetRegistryKey("Lumenfield-1.0");
    frame = new CMainFrame();
    ASSERT_TRUE(frame->LoadFrame());
    g_mru_list.paths.clear();
  }
  void TearDown() override {
    delete frame;
    g_mru_list.paths.clear();
  }
  // The File menu's entries from the first recent id on: "text|enabled".
  std::vector<std::string> menu_entries() {
    QMenu* file = frame->GetMainMenuPopup(0);
    frame->UpdateMenuItems(file);
    std::vector<std::string> out;
    for (QAction* a : file->actions()) {
      const int id = menufun::get_command(a);
      if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST)
        out.push_back(a->text().toStdString() + (a->isEnabled() ? "|on" : "|off"));
    }
    return out;
  }

  CLFApp app;
  CMainFrame* frame = nullptr;
};

TEST_F(MruTest, LoadStopsAtTheFirstEmptyValue) {
  auto profile = app.GetProfile();
  EXPECT_EQ(profile.file(), (dir.config() / "Lumenfield-1.0" / "LFD-Studio.conf").string());
  profile.set_string("MRU", "0", "/s/a.lfd");
  profile.set_string("MRU", "1", "/s/b.lfd");
  profile.set_string("MRU", "2", "");
  profile.set_string("MRU", "3", "/s/d.lfd");
  LoadMruList();
  EXPECT_EQ(g_mru_list.paths, (std::vector<std::string>{"/s/a.lfd", "/s/b.lfd"}));
  EXPECT_EQ(g_mru_list.placeholder, "最近文件");
  EXPECT_EQ(menu_entries(), (std::vector<std::string>{"&1 /s/a.lfd|on", "&2 /s/b.lfd|on"}));

  // The next save writes every slot anew.
  SaveMruList();
  EXPECT_EQ(profile.get_string("MRU", "2", "x"), "");
  EXPECT_EQ(profile.get_string("MRU", "3", "x"), "");
  EXPECT_EQ(profile.get_string("MRU", "15", "x"), "");
  EXPECT_EQ(profile.get_string("MRU", "1"), "/s/b.lfd");
}

TEST_F(MruTest, EmptyListShowsThePlaceholderDisabled) {
  LoadMruList();
  EXPECT_TRUE(g_mru_list.paths.empty());
  EXPECT_EQ(menu_entries(), std::vector<std::string>{"最近文件|off"});
  EXPECT_EQ(GetMruPath(ID_FILE_MRU_FIRST), "");
}

TEST_F(MruTest, AddMovesToTheFrontAndDropsTheOldest) {
  LoadMruList();
  for (int i = 0; i < 17; ++i) AddToMruList("/s/" + std::to_string(i) + ".lfd");
  ASSERT_EQ(g_mru_list.paths.size(), 16u);
  EXPECT_EQ(g_mru_list.paths.front(), "/s/16.lfd");
  EXPECT_EQ(g_mru_list.paths.back(), "/s/1.lfd");  // "/s/0.lfd" dropped off

  // The third entry goes to the front; the others keep their order.
  AddToMruList("/s/14.lfd");
  EXPECT_EQ((std::vector<std::string>(g_mru_list.paths.begin(), g_mru_list.paths.begin() + 4)),
            (std::vector<std::string>{"/s/14.lfd", "/s/16.lfd", "/s/15.lfd", "/s/13.lfd"}));
  EXPECT_EQ(g_mru_list.paths.size(), 16u);
  // Another letter case is another entry.
  AddToMruList("/S/14.LFD");
  EXPECT_EQ(g_mru_list.paths[0], "/S/14.LFD");
  EXPECT_EQ(g_mru_list.paths[1], "/s/14.lfd");

  UpdateMruMenu();
  const auto entries = menu_entries();
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries[0], "&1 /S/14.LFD|on");
  EXPECT_EQ(entries[15].substr(0, 4), "&16 ");
  EXPECT_EQ(GetMruPath(ID_FILE_MRU_FIRST + 1), "/s/14.lfd");
  EXPECT_EQ(GetMruPath(ID_FILE_MRU_LAST + 1), "");
  EXPECT_EQ(GetMruPath(ID_FILE_MRU_FIRST - 1), "");
}

}  // namespace
