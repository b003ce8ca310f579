// The recent scene list without a menu: order, repeats, the limit of 16,
// the entries' command ids and texts, what the profile holds, and a save
// that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/shell/recent/mrulist.h"
#include "platform/registry/registry.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/owndisk.h"
#include "testsupport/testsupport.h"

namespace {

using Paths = std::vector<std::string>;

class RecentTest : public lftest::TempEnvTest {
 protected:
  static platform::registry::Profile profile() {
    return platform::registry::user_profile("Lumenfield-1.0", "LFD-Studio");
  }
  static std::string slot(int i) { return profile().get_string("MRU", std::to_string(i), "<missing>"); }
};

TEST_F(RecentTest, MostRecentFirstWithoutRepeats) {
  CMruList list;
  for (const char* p : {"/s/a.lfd", "/s/b.lfd", "/s/c.lfd"}) list.add(p);
  EXPECT_EQ(list.get_paths(), (Paths{"/s/c.lfd", "/s/b.lfd", "/s/a.lfd"}));

  // Reopening the third entry moves it to the front; the others keep their order.
  list.add("/s/a.lfd");
  EXPECT_EQ(list.get_paths(), (Paths{"/s/a.lfd", "/s/c.lfd", "/s/b.lfd"}));

  // Another letter case is another file.
  list.add("/s/B.lfd");
  EXPECT_EQ(list.get_paths(), (Paths{"/s/B.lfd", "/s/a.lfd", "/s/c.lfd", "/s/b.lfd"}));

  list.add("");
  EXPECT_EQ(list.get_paths().size(), 4u);
}

TEST_F(RecentTest, SixteenAtMostAndTheOldestDropsOff) {
  CMruList list;
  for (int i = 1; i <= 17; ++i) list.add("/s/" + std::to_string(i) + ".lfd");
  ASSERT_EQ(list.get_paths().size(), 16u);
  EXPECT_EQ(list.get_paths().front(), "/s/17.lfd");
  EXPECT_EQ(list.get_paths().back(), "/s/2.lfd");

  ASSERT_TRUE(list.save());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(slot(i), "/s/" + std::to_string(17 - i) + ".lfd");
  EXPECT_EQ(slot(16), "<missing>");
}

TEST_F(RecentTest, SurvivesARestart) {
  const Paths paths{"/场景/大厅 & 走廊.lfd", "/s/b.lfd", "/s/a.lfd"};
  {
    CMruList before;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) before.add(*it);
    ASSERT_TRUE(before.save());
  }
  CMruList after;
  after.load();
  EXPECT_EQ(after.get_paths(), paths);
  // Every slot is written, the unused ones empty.
  EXPECT_EQ(slot(3), "");
  EXPECT_EQ(slot(15), "");
}

TEST_F(RecentTest, AGapEndsTheStoredList) {
  auto p = profile();
  p.set_string("MRU", "0", "/s/a.lfd");
  p.set_string("MRU", "1", "/s/b.lfd");
  p.set_string("MRU", "2", "");
  p.set_string("MRU", "3", "/s/d.lfd");
  CMruList list;
  list.load();
  EXPECT_EQ(list.get_paths(), (Paths{"/s/a.lfd", "/s/b.lfd"}));
  list.save();
  EXPECT_EQ(slot(2), "");
  EXPECT_EQ(slot(3), "");
}

// The first save goes into a settings folder that is not there yet. When
// the list cannot be written (a full disk; a file size limit, which any
// user can set), the save says the file and the system's reason and leaves
// no settings folder behind; with room again it goes through.
TEST_F(RecentTest, AFirstSaveThatCannotBeWrittenLeavesNoSettingsFolder) {
  namespace fs = std::filesystem;
  const fs::path config = dir.config();
  fs::create_directories(config);
  const std::string file = profile().file();
  ASSERT_EQ(file, (config / "Lumenfield-1.0" / "LFD-Studio.conf").string());
  enum class Stop { full_disk, size_limit };
  struct Case {
    const char* what;
    Stop stop;
    const char* why;
  };
  const Case cases[] = {{"a full disk", Stop::full_disk, "No space left on device"},
                        {"a file size limit", Stop::size_limit, "File too large"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMruList list;
    list.add("/场景/大厅.lfd");
    std::string why;
    {
      std::unique_ptr<owndisk::ThreadMounts> mounts;
      std::unique_ptr<lftest::FileSizeLimit> limit;
      if (c.stop == Stop::full_disk) {
        // A small disk of the thread's own in the settings folder's place,
        // filled to the last byte.
        mounts = std::make_unique<owndisk::ThreadMounts>();
        if (!mounts->ok() || !owndisk::mount_small_disk(config, 64 * 1024)) continue;
        std::ofstream(config / "filler", std::ios::binary) << std::string(128 * 1024, 'x');
      } else {
        limit = std::make_unique<lftest::FileSizeLimit>(16);
      }
      EXPECT_FALSE(list.save(&why));
      EXPECT_EQ(lftest::TempDir::names_in(config),
                c.stop == Stop::full_disk ? std::set<std::string>{"filler"} : std::set<std::string>{});
      if (c.stop == Stop::full_disk) {
        EXPECT_TRUE(owndisk::unmount(config));
      }
    }
    EXPECT_EQ(why, file + ": " + c.why);
    EXPECT_TRUE(lftest::TempDir::names_in(config).empty());
    ASSERT_TRUE(list.save());
    EXPECT_EQ(slot(0), "/场景/大厅.lfd");
    fs::remove_all(config / "Lumenfield-1.0");
  }
}

TEST_F(RecentTest, NoProfileGivesAnEmptyList) {
  CMruList list;
  list.add("/s/stale.lfd");
  list.load();
  EXPECT_TRUE(list.get_paths().empty());
  EXPECT_EQ(list.get_path(ID_FILE_MRU_FIRST), "");
}

TEST_F(RecentTest, CommandIdsSelectEntries) {
  CMruList list;
  list.add("/s/a.lfd");
  list.add("/s/b.lfd");
  EXPECT_EQ(list.get_path(ID_FILE_MRU_FIRST), "/s/b.lfd");
  EXPECT_EQ(list.get_path(ID_FILE_MRU_FIRST + 1), "/s/a.lfd");
  EXPECT_EQ(list.get_path(ID_FILE_MRU_FIRST + 2), "");
  EXPECT_EQ(list.get_path(ID_FILE_MRU_FIRST - 1), "");
  EXPECT_EQ(list.get_path(ID_FILE_MRU_LAST), "");
  EXPECT_EQ(ID_FILE_MRU_LAST - ID_FILE_MRU_FIRST + 1, list.get_capacity());
}

TEST_F(RecentTest, EntryTexts) {
  struct Case {
    int index;
    const char* path;
    const char* text;
  };
  const Case cases[] = {
      {0, "/s/a.lfd", "&1 /s/a.lfd"},
      {15, "/s/p.lfd", "&16 /s/p.lfd"},
      // An ampersand of the path is doubled: it shows as itself, not as a mnemonic.
      {1, "/s/R&D/a&&b.lfd", "&2 /s/R&&D/a&&&&b.lfd"},
      {2, "/场景/大厅.lfd", "&3 /场景/大厅.lfd"},
  };
  for (const Case& c : cases) EXPECT_EQ(CMruList::entry_text(c.index, c.path), c.text) << c.path;
}

}  // namespace
