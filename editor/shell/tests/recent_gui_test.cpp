// The recent scene list in the File menu and in the open button's pop-up.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "editor/shell/recent/mrulist.h"
#include "outside/lfcom/menufun.h"
#include "platform/registry/registry.h"
#include "testsupport/testsupport.h"

namespace {

// The File menu as the frame builds it: commands around the placeholder.
std::unique_ptr<QMenu> make_file_menu() {
  auto menu = std::make_unique<QMenu>("文件(&F)");
  menu->addAction("新建(&N)")->setData(32791);
  menu->addAction("打开(&O)...")->setData(32788);
  menu->addSeparator();
  // Two commands and a separator come first, so the placeholder stands at index 3, where the tests
  // look. It shares its id with the first entry.
  menu->addAction("最近文件")->setData(ID_FILE_MRU_FIRST);
  menu->addSeparator();
  menu->addAction("退出(&X)")->setData(57665);
  return menu;
}

struct Item {
  std::string text;
  int id;
  bool enabled;
  bool operator==(const Item& o) const { return text == o.text && id == o.id && enabled == o.enabled; }
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
  return os << "{" << i.text << ", " << i.id << ", " << i.enabled << "}";
}

std::vector<Item> items(QMenu* menu) {
  std::vector<Item> out;
  // A separator becomes "-", and the tests expect id 0 for it, so one comparison covers order,
  // grouping, ids and enabled state.
  for (QAction* a : menu->actions())
    out.push_back({a->isSeparator() ? "-" : a->text().toStdString(), menufun::get_command(a), a->isEnabled()});
  return out;
}

class RecentMenuTest : public lftest::TempEnvTest {
 protected:
  // The pop-up test's handler captures that test's locals by reference, so it must not stay
  // installed once the test body has returned.
  void TearDown() override { menufun::set_menu_exec_handler({}); }
  static void store(const std::vector<std::string>& paths) {
    auto p = platform::registry::user_profile("Lumenfield-1.0", "LFD-Studio");
    // All 16 slots are written each time, those past the end as empty strings, so store({}) leaves
    // nothing of a longer list stored before.
    for (std::size_t i = 0; i < 16; ++i) p.set_string("MRU", std::to_string(i), i < paths.size() ? paths[i] : "");
  }
};

TEST_F(RecentMenuTest, EmptyListShowsThePlaceholderDisabled) {
  auto menu = make_file_menu();
  CMruList list;
  list.set_file_menu(menu.get());
  list.load();
  EXPECT_EQ(list.get_placeholder(), "最近文件");
  list.update_menu_state();
  const auto got = items(menu.get());
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[3], (Item{"最近文件", ID_FILE_MRU_FIRST, false}));
}

TEST_F(RecentMenuTest, EntriesReplaceThePlaceholderInOrder) {
  store({"/s/b.lfd", "/s/R&D/a.lfd"});
  auto menu = make_file_menu();
  CMruList list;
  list.set_file_menu(menu.get());
  list.load();
  list.update_menu_state();
  std::vector<Item> want{{"新建(&N)", 32791, true},
                         {"打开(&O)...", 32788, true},
                         {"-", 0, true},
                         {"&1 /s/b.lfd", ID_FILE_MRU_FIRST, true},
                         {"&2 /s/R&&D/a.lfd", ID_FILE_MRU_FIRST + 1, true},
                         {"-", 0, true},
                         {"退出(&X)", 57665, true}};
  EXPECT_EQ(items(menu.get()), want);
  // Shown without the mnemonic marks, the path reads as itself.
  EXPECT_EQ(menu->actions()[4]->iconText().toStdString(), "2 /s/R&D/a.lfd");

  // A new scene goes first; the entries are rebuilt, not added to.
  list.add("/s/c.lfd");
  list.update_menu();
  const auto got = items(menu.get());
  // Six actions less the placeholder plus three entries make 8. Adding three to the two entries
  // already shown would give 10.
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[3], (Item{"&1 /s/c.lfd", ID_FILE_MRU_FIRST, true}));
  EXPECT_EQ(got[4], (Item{"&2 /s/b.lfd", ID_FILE_MRU_FIRST + 1, true}));
  EXPECT_EQ(got[5], (Item{"&3 /s/R&&D/a.lfd", ID_FILE_MRU_FIRST + 2, true}));
  EXPECT_EQ(got[7].id, 57665);
}

TEST_F(RecentMenuTest, LoadingAgainKeepsThePlaceholderText) {
  store({"/s/a.lfd"});
  auto menu = make_file_menu();
  CMruList list;
  list.set_file_menu(menu.get());
  list.load();
  store({});
  // After the first load an entry can stand where the placeholder was. Its text must not be taken
  // for the placeholder's, or an empty list would show an old path.
  list.load();
  EXPECT_EQ(list.get_placeholder(), "最近文件");
  list.update_menu_state();
  EXPECT_EQ(items(menu.get())[3], (Item{"最近文件", ID_FILE_MRU_FIRST, false}));
}

TEST_F(RecentMenuTest, FollowsAMenuBuiltAgain) {
  store({"/s/a.lfd"});
  auto first = make_file_menu();
  QMenu* current = first.get();
  CMruList list;
  // The lambda captures current by reference, so assigning current below is enough to redirect the
  // list. Here load() is expected to fill the menu without a call to update_menu_state().
  list.set_file_menu_source([&current]() { return current; });
  list.load();
  EXPECT_EQ(items(first.get())[3], (Item{"&1 /s/a.lfd", ID_FILE_MRU_FIRST, true}));

  // The frame replaced its menu: the next load fills the new one.
  auto second = make_file_menu();
  current = second.get();
  list.load();
  EXPECT_EQ(list.get_placeholder(), "最近文件");
  EXPECT_EQ(items(second.get())[3], (Item{"&1 /s/a.lfd", ID_FILE_MRU_FIRST, true}));
  list.add("/s/b.lfd");
  list.update_menu();
  EXPECT_EQ(items(second.get())[3], (Item{"&1 /s/b.lfd", ID_FILE_MRU_FIRST, true}));
  EXPECT_EQ(items(first.get())[3], (Item{"&1 /s/a.lfd", ID_FILE_MRU_FIRST, true}));
}

TEST_F(RecentMenuTest, PopupUnderTheOpenButtonGivesTheChosenPath) {
  store({"/s/b.lfd", "/s/a.lfd"});
  CMruList list;
  auto menu = make_file_menu();
  list.set_file_menu(menu.get());
  list.load();
  QPushButton button("open");
  button.setGeometry(40, 30, 60, 20);

  std::vector<Item> shown;
  int choice = ID_FILE_MRU_FIRST + 1;
  // The handler stands in for the user: it records the items shown and returns the picked id. It
  // reads choice at each call, so later changes take effect without installing it again. The
  // expected point is the button's lower left corner, (0, 20) in its own coordinates.
  menufun::set_menu_exec_handler([&](QMenu* m, const QPoint& at) {
    shown = items(m);
    EXPECT_EQ(at, button.mapToGlobal(QPoint(0, button.height())));
    return choice;
  });
  EXPECT_EQ(list.track_popup(&button), "/s/a.lfd");
  EXPECT_EQ(shown, (std::vector<Item>{{"&1 /s/b.lfd", ID_FILE_MRU_FIRST, true},
                                      {"&2 /s/a.lfd", ID_FILE_MRU_FIRST + 1, true}}));
  // Id 0 stands for a pop-up closed without a pick, which gives an empty path.
  choice = 0;
  EXPECT_EQ(list.track_popup(&button), "");

  // An empty list pops up the disabled placeholder.
  CMruList empty;
  // The handler answers with the first entry's id, yet an empty list has no path behind that id,
  // so the result stays empty.
  choice = ID_FILE_MRU_FIRST;
  EXPECT_EQ(empty.track_popup(&button), "");
}

}  // namespace
