/*
 * Exercises the log and the progress display through two recording sinks that derive from the base
 * classes and write down each hook call. The log tests add lines and compare three views of them:
 * the returned ids, the stored entries and the events the display was told. Scoped helpers,
 * CLogNames and CLogTab, change the text of lines logged during their lifetime, so the order in
 * which scopes open and close matters. CProgressBar is checked in the same way, by the exact
 * sequence of calls it makes on its sink.
 */
#include "core/log/log.h"
#include "core/log/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A display that writes down every hook call with what the item held then.
struct Event {
  std::string kind;  // "new", "remove", "clear"
  // Compared as an address and not read through: the entry may hold another line by then, which is
  // why id, level and text are copied beside it.
  const CLogItem* item = nullptr;
  int id = -1;
  int level = 0;
  std::string text;
};

// Records hook calls in order. The using lines make two base members public for the tests.
class RecordingLog : public CBaseLog {
 public:
  std::vector<Event> events;
  // Points to a flag outside the object, so that the flag can still be read once the destructor
  // has set it.
  bool* destroyed = nullptr;

  ~RecordingLog() override {
    if (destroyed) *destroyed = true;
  }
  using CBaseLog::find_log_from_id;
  using CBaseLog::reset_tab;

 protected:
  void ui_on_log_new(CLogItem* item) override { events.push_back(snap("new", item)); }
  // The copy has to be taken during the call, because the entry is refilled with the new line
  // right after it.
  void ui_on_log_remove(CLogItem* item) override { events.push_back(snap("remove", item)); }
  // No entry comes with this hook, so the event keeps its null item and the id -1.
  void ui_on_clear_all_logs() override {
    Event e;
    e.kind = "clear";
    events.push_back(e);
  }

 private:
  static Event snap(const char* kind, const CLogItem* item) {
    return {kind, item, item->id, static_cast<int>(item->level), item->text};
  }
};

// Ids in the order get_logs() lists the entries, which the tests expect to be oldest first.
std::vector<int> ids_of(const CBaseLog& log) {
  std::vector<int> ids;
  for (const CLogItem* item : log.get_logs()) ids.push_back(item->id);
  return ids;
}

// Both ends are included: range(1, 256) has 256 values.
std::vector<int> range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST(LogLevel, Names) {
  struct Case {
    int level;
    const char* name;
  };
  // Just the exact values 1, 2 and 4 have names. Sums such as 3 and 6, zero and negative values
  // give an empty text, not a null pointer.
  for (const Case& c : {Case{1, "信息"}, Case{2, "警告"}, Case{4, "错误"}, Case{0, ""}, Case{3, ""},
                        Case{8, ""}, Case{6, ""}, Case{-1, ""}}) {
    EXPECT_STREQ(CLogItem::get_level_name(static_cast<log_level>(c.level)), c.name) << c.level;
  }
}

TEST(BaseLog, JoinsTheLineAndTellsTheDisplay) {
  RecordingLog log;
  // add_log() returns the id of the new entry, counted from 0. The three parts are joined without
  // separators, and a null part counts as empty.
  EXPECT_EQ(log.add_log(log_error, "Save Failed! ", "demo.lfd", " (disk full)"), 0);
  EXPECT_EQ(log.add_log(log_warning, "only message"), 1);
  EXPECT_EQ(log.add_log(log_info, nullptr, "text", nullptr), 2);
  EXPECT_EQ(log.add_log(log_info, nullptr, nullptr, "data"), 3);
  // Even a line with nothing in it takes an id and an entry, so the last message below is empty.
  EXPECT_EQ(log.add_log(log_info, nullptr), 4);

  ASSERT_EQ(log.events.size(), 5u);
  EXPECT_EQ(log.events[0].kind, "new");
  EXPECT_EQ(log.events[0].text, "Save Failed! demo.lfd (disk full)");
  EXPECT_EQ(log.events[0].level, 4);
  EXPECT_EQ(log.events[1].text, "only message");
  EXPECT_EQ(log.events[1].level, 2);
  EXPECT_EQ(log.events[2].text, "text");
  EXPECT_EQ(log.events[3].text, "data");
  EXPECT_EQ(log.events[4].text, "");
  EXPECT_EQ(log.get_last_log_msg(), "");
  EXPECT_EQ(ids_of(log), range(0, 4));
}

TEST(BaseLog, EmptyLogHasNoLastMessageAndFindsNothing) {
  RecordingLog log;
  EXPECT_EQ(log.get_last_log_msg(), "");
  EXPECT_EQ(log.find_log_from_id(0), nullptr);
  EXPECT_TRUE(log.get_logs().empty());
}

TEST(BaseLog, RingDropsTheOldestAndTellsTheDisplayFirst) {
  RecordingLog log;
  // Fills the log exactly to its capacity with ids 0 to 255; the next line is the first that needs
  // an old entry's place.
  for (int i = 0; i < CBaseLog::capacity; ++i) log.add_log(log_info, ("line " + std::to_string(i)).c_str());
  ASSERT_EQ(log.get_logs().size(), 256u);
  // Remembered to show that the entry object itself is reused, not freed and allocated anew.
  const CLogItem* first = log.get_logs().front();
  log.events.clear();

  EXPECT_EQ(log.add_log(log_error, "line 256"), 256);

  // The oldest entry is handed to the display with its old contents, then
  // reused in place for the new line.
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].kind, "remove");
  EXPECT_EQ(log.events[0].item, first);
  EXPECT_EQ(log.events[0].id, 0);
  EXPECT_EQ(log.events[0].text, "line 0");
  EXPECT_EQ(log.events[1].kind, "new");
  EXPECT_EQ(log.events[1].item, first);
  EXPECT_EQ(log.events[1].id, 256);
  EXPECT_EQ(log.events[1].level, 4);
  EXPECT_EQ(log.events[1].text, "line 256");

  EXPECT_EQ(log.get_logs().size(), 256u);
  // The same object has moved from the front of the list to its back.
  EXPECT_EQ(log.get_logs().back(), first);
  EXPECT_EQ(ids_of(log), range(1, 256));
  EXPECT_EQ(log.get_last_log_msg(), "line 256");
}

TEST(BaseLog, LongRunKeepsTheNewest256InOrder) {
  RecordingLog log;
  for (int i = 0; i < 1000; ++i) log.add_log(log_info, std::to_string(i).c_str());
  // 1000 lines less the 256 kept leave 744 as the oldest id.
  EXPECT_EQ(ids_of(log), range(744, 999));
  for (const CLogItem* item : log.get_logs()) EXPECT_EQ(item->text, std::to_string(item->id));
  // Every reuse was announced, oldest first.
  std::vector<int> removed;
  for (const Event& e : log.events)
    if (e.kind == "remove") removed.push_back(e.id);
  EXPECT_EQ(removed, range(0, 743));
}

TEST(BaseLog, FindFromIdOnlyWithinTheEntriesInUse) {
  RecordingLog log;
  // 300 lines reuse 44 entries, so the ids 44 to 299 can be found and 300 hasn't been given out
  // yet.
  for (int i = 0; i < 300; ++i) log.add_log(log_info, std::to_string(i).c_str());
  // Ids 0..43 were reused away.
  EXPECT_EQ(log.find_log_from_id(0), nullptr);
  EXPECT_EQ(log.find_log_from_id(43), nullptr);
  ASSERT_NE(log.find_log_from_id(44), nullptr);
  EXPECT_EQ(log.find_log_from_id(44)->text, "44");
  ASSERT_NE(log.find_log_from_id(299), nullptr);
  EXPECT_EQ(log.find_log_from_id(299)->text, "299");
  EXPECT_EQ(log.find_log_from_id(300), nullptr);
  EXPECT_EQ(log.find_log_from_id(-1), nullptr);
}

TEST(BaseLog, DisabledUiStillStoresAndStillClears) {
  RecordingLog log;
  log.enable_ui(0);
  EXPECT_EQ(log.is_enable_ui(), 0);
  // Four lines more than fit, so with the display enabled there would be "remove" events as well
  // as "new" ones.
  for (int i = 0; i < 260; ++i) log.add_log(log_info, "x");
  EXPECT_TRUE(log.events.empty());  // neither new nor remove
  EXPECT_EQ(log.get_logs().size(), 256u);
  log.clear_all();
  ASSERT_EQ(log.events.size(), 1u);
  // Switching the display off silences the hooks for single lines, but not the one for clearing.
  EXPECT_EQ(log.events[0].kind, "clear");
  log.enable_ui(1);
  log.add_log(log_info, "y");
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[1].kind, "new");
}

TEST(BaseLog, ClearAllKeepsCountingAndStartsTheRingAgain) {
  RecordingLog log;
  // More lines than fit, so the clear meets a log that has already begun to reuse entries.
  for (int i = 0; i < 300; ++i) log.add_log(log_info, "x");
  log.clear_all();
  EXPECT_EQ(log.get_last_log_msg(), "");
  EXPECT_TRUE(log.get_logs().empty());
  EXPECT_EQ(log.find_log_from_id(299), nullptr);
  log.events.clear();

  for (int i = 0; i < 256; ++i) log.add_log(log_info, "after");
  // Room again for 256 entries: none is dropped, ids go on from 300.
  for (const Event& e : log.events) EXPECT_EQ(e.kind, "new");
  EXPECT_EQ(ids_of(log), range(300, 555));
  log.add_log(log_info, "one more");
  // The "remove" comes directly before the "new" of the line that took the place.
  EXPECT_EQ(log.events[log.events.size() - 2].kind, "remove");
  EXPECT_EQ(log.events[log.events.size() - 2].id, 300);
}

// A writer's temporary names read as the user's names in every line logged
// while it works, in the entry and in what the display is told; an inner
// writer's names go first, and once a scope ends its names do not apply.
TEST(LogNames, LinesLoggedMeanwhileNameTheFilesAsTheUserKnowsThem) {
  RecordingLog log;
  {
    // The names apply to the log from here to the end of the scope.
    CLogNames outer(&log);
    outer.name("b-temp-7.lfd", "b.lfd");
    outer.name("/s/b-temp-7.lfd", "/s/b.lfd");
    // A full path goes before the file name it ends with, whichever was named first.
    outer.name("/p/~w/", "/tmp/");
    // Replacement covers the whole joined line, so the path in the second part and both bare names
    // in the third are changed.
    log.add_log(log_error, "Can't wirte to file: ", "/s/b-temp-7.lfd", " (b-temp-7.lfd: disk full) b-temp-7.lfd");
    {
      // A section logs its own name first and indents what follows, which is where the lone "save"
      // in the expected lines comes from.
      CLogTab section(&log, "save");
      CLogNames inner(&log);
      inner.name("/p/~w/x.tpk", "the preview file");
      // Both scopes match the first path. The inner name wins and gives "the preview file"; with
      // the outer one it would read "/tmp/x.tpk". The second path matches the outer prefix alone.
      log.add_log(log_error, "/p/~w/x.tpk, /p/~w/y");
    }
    // Naming a name again gives it the new name.
    outer.name("b-temp-7.lfd", "c.lfd");
    // With the inner scope closed, the same path now gets the outer prefix and becomes
    // "/tmp/x.tpk".
    log.add_log(log_info, "b-temp-7.lfd /p/~w/x.tpk");
  }
  log.add_log(log_info, "b-temp-7.lfd");
  // A scope without a log names nothing in any log.
  CLogNames none(nullptr);
  none.name("b-temp-7.lfd", "x");
  // The object can still translate text by itself, although no log uses it.
  EXPECT_EQ(none.apply("b-temp-7.lfd"), "x");
  log.add_log(log_info, "b-temp-7.lfd");

  // Collected separately, as the display and the stored entries must both have the translated
  // text.
  std::vector<std::string> told, kept;
  for (const Event& e : log.events)
    if (e.kind == "new") told.push_back(e.text);
  for (const CLogItem* item : log.get_logs()) kept.push_back(item->text);
  const std::vector<std::string> expected = {"Can't wirte to file: /s/b.lfd (b.lfd: disk full) b.lfd",
                                             "save",
                                             "    the preview file, /tmp/y",
                                             "c.lfd /tmp/x.tpk",
                                             "b-temp-7.lfd",
                                             "b-temp-7.lfd"};
  EXPECT_EQ(told, expected);
  EXPECT_EQ(kept, expected);
}

TEST(LogTab, NestedSectionsIndentByFourBlanks) {
  RecordingLog log;
  {
    // The constructor logs the joined name at the current depth and then raises the depth, so a
    // heading stands one step to the left of its content.
    CLogTab outer(&log, "Loading ", "scene.lfd");
    EXPECT_EQ(outer.get_name(), "Loading scene.lfd");
    log.add_log(log_info, "a");
    {
      CLogTab inner(&log, "Textures");
      log.add_log(log_warning, "b", "+", "c");
      EXPECT_EQ(log.get_tab_depth(), 2);
    }
    log.add_log(log_error, "d");
  }
  log.add_log(log_info, "e");

  std::vector<std::string> texts;
  for (const CLogItem* item : log.get_logs()) texts.push_back(item->text);
  // Four blanks per open section: "b+c" is logged at depth 2 and gets eight, "d" is back at depth
  // 1, and "e" has none.
  const std::vector<std::string> want = {
      "Loading scene.lfd", "    a", "    Textures", "        b+c", "    d", "e",
  };
  EXPECT_EQ(texts, want);
  // The section names are logged at level 1.
  EXPECT_EQ(log.get_logs().front()->level, log_info);
  EXPECT_EQ(log.get_tab_depth(), 0);
}

TEST(LogTab, EndClosesOnceAndTheDestructorDoesNotCloseAgain) {
  RecordingLog log;
  CLogTab outer(&log, "outer");
  {
    CLogTab inner(&log, "inner");
    inner.end();
    EXPECT_EQ(log.get_tab_depth(), 1);
    // A second end must not take the outer section's indentation away.
    inner.end("ignored", "ignored");
    EXPECT_EQ(log.get_tab_depth(), 1);
  }
  // Checked again after the destructor of inner, which had nothing left to close.
  EXPECT_EQ(log.get_tab_depth(), 1);
  log.add_log(log_info, "x");
  EXPECT_EQ(log.get_last_log_msg(), "    x");
  outer.end();
  EXPECT_EQ(log.get_tab_depth(), 0);
}

TEST(LogTab, DepthNeverFallsBelowZero) {
  RecordingLog log;
  {
    CLogTab a(&log, "a");
    CLogTab b(&log, "b");
    log.reset_tab();  // more sections now end than the log counts open
  }
  // Both destructors have run at depth 0 by now; a count gone negative would spoil the indentation
  // of later sections.
  EXPECT_EQ(log.get_tab_depth(), 0);
  log.add_log(log_info, "flush");
  EXPECT_EQ(log.get_last_log_msg(), "flush");
}

TEST(LogTab, WithoutALogDoesNothing) {
  // The name is joined as usual, while the constructor, end() and the destructor have to get by
  // without a log.
  CLogTab tab(static_cast<CBaseLog*>(nullptr), "nothing", "here");
  EXPECT_EQ(tab.get_name(), "nothinghere");
  tab.end();
}

TEST(BaseLog, DerivedSinkIsDestroyedThroughTheBase) {
  // Deleting a derived object through a base pointer is undefined without a virtual destructor, so
  // this is settled at compile time.
  static_assert(std::has_virtual_destructor_v<CBaseLog>);
  static_assert(std::has_virtual_destructor_v<CBaseStatus>);
  bool destroyed = false;
  std::unique_ptr<CBaseLog> log = std::make_unique<RecordingLog>();
  // The flag is declared before the log and so outlives it.
  static_cast<RecordingLog*>(log.get())->destroyed = &destroyed;
  log.reset();
  EXPECT_TRUE(destroyed);
}

// ---- status and progress ----

namespace {
// Writes each call down as text. A null argument becomes "<null>", which keeps it apart from an
// empty string.
class RecordingStatus : public CBaseStatus {
 public:
  std::vector<std::string> calls;
  void show_progress(int steps) override { calls.push_back("show " + std::to_string(steps)); }
  void set_pos(int position) override { calls.push_back("pos " + std::to_string(position)); }
  void tick() override { calls.push_back("tick"); }
  void msg(const char* text, const char* more) override {
    calls.push_back(std::string("msg ") + (text ? text : "<null>") + "|" + (more ? more : "<null>"));
  }
};
}  // namespace

TEST(ProgressBar, DrivesTheSinkOverItsScope) {
  RecordingStatus status;
  {
    // Construction shows the range and then the title; leaving the scope sends "show 0", which
    // takes the display down.
    CProgressBar bar(&status, 3, "Reloading textures");
    bar.tick();
    bar.set_pos(2);
    bar.msg("a.jpg");
    bar.tick();
  }
  const std::vector<std::string> want = {
      "show 3", "msg Reloading textures|<null>", "tick", "pos 2", "msg a.jpg|<null>", "tick", "show 0",
  };
  EXPECT_EQ(status.calls, want);
}

TEST(ProgressBar, EndedBarDoesNotHideAgain) {
  RecordingStatus status;
  {
    // The sink gets an empty text here, not a null pointer, as "msg |<null>" below shows.
    CProgressBar bar(&status, 10, nullptr);  // no title: an empty text
    bar.end();
    EXPECT_TRUE(bar.is_ended());
    // Neither this call nor the destructor adds another "show 0".
    bar.end();
  }
  const std::vector<std::string> want = {"show 10", "msg |<null>", "show 0"};
  EXPECT_EQ(status.calls, want);
}

TEST(ProgressBar, EndedBarDoesNotHideALaterOne) {
  RecordingStatus status;
  CProgressBar first(&status, 2, "first");
  first.end();
  CProgressBar second(&status, 5, "second");
  first.end();  // must not hide the second bar's display
  // Looked at while both bars are alive, before the second one's destructor hides its own display.
  EXPECT_EQ(status.calls.back(), "msg second|<null>");
}
