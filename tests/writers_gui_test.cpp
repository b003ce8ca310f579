// Every writer of the programs fails on a read-only folder and on a full
// disk the same way: the user is told what, where and why, and the folder is
// left as it was. The rows are in writers/; this runs them.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/logbar/logbar.h"
#include "editor/shell/world/world.h"
#include "outside/lfui/imagelist.h"
#include "platform/folders/folders.h"
#include "platform/gfx/device.h"
#include "testsupport/owndisk.h"
#include "testsupport/testsupport.h"
#include "tests/writers/writers.h"

namespace writers {

fs::path Run::build_install() { return fs::path(filefun::get_module_path()); }

std::string demo_scene(Run& run, const std::string& name) {
  const fs::path folder = run.dir().path() / "scenes";
  fs::create_directories(folder);
  fs::copy_file(Run::build_install() / "demo.lfd", folder / name, fs::copy_options::overwrite_existing);
  return (folder / name).string();
}

// The dialog's answer is queued before the command, and the scene must be open when OnFileOpen
// returns, because the world's file name is checked right after it.
void open_scene(Run& run, const std::string& scene) {
  lftest::FileDialogScript dialogs;
  dialogs.accept({scene});
  run.frame()->OnFileOpen();
  EXPECT_EQ(run.world()->get_project_filename(), scene);
}

// Fits a row's prepare: the editor's installation is locked at once, while the separate "data"
// folder returned here is the one the test then makes read-only or full. install() runs as the
// argument, so its copy is finished before the folder is locked.
fs::path read_only_installation(Run& run) {
  EXPECT_TRUE(run.make_unwritable(run.install()));
  const fs::path data = run.dir().path() / "data";
  fs::create_directories(data);
  return data;
}

// Only boxes whose sole choice is Ok count as reports; questions with other buttons are left out.
std::vector<std::string> reports(Run& run) {
  std::vector<std::string> out;
  for (const auto& box : run.boxes->boxes())
    if (box.buttons == platform::ui::Buttons::Ok) out.push_back(box.text);
  return out;
}

// Counts boxes, not occurrences: a box holding the text twice adds one.
int boxes_naming(Run& run, const std::string& text) {
  int n = 0;
  for (const std::string& box : run.boxes->texts()) n += box.find(text) != std::string::npos;
  return n;
}

int log_lines_naming(Run& run, const std::string& text) {
  int n = 0;
  for (const CLogItem* item : run.frame()->GetLogBar()->GetDlg()->GetLog().get_logs())
    n += item->get_text().find(text) != std::string::npos;
  return n;
}

// Exactly one log line may contain the text, so a failure logged twice fails here as well as one
// not logged. The status bar pane may say more around it.
void logged(Run& run, const std::string& line) {
  EXPECT_EQ(log_lines_naming(run, line), 1) << line;
  const std::string status = run.frame()->GetMessageBar()->GetPaneText(1);
  EXPECT_NE(status.find(line), std::string::npos) << "the status bar says: " << status;
}

// An ASSERT here leaves only this function, so a caller goes on unless it looks at
// HasFatalFailure.
void apply_library_material(Run& run, const std::string& entry) {
  ASSERT_TRUE(run.frame()->OnCommand(32893));  // 选择 > 所有可见对象
  ASSERT_TRUE(run.frame()->OnCommand(ID_MATLIB));
  ASSERT_NE(g_matlib_panel, nullptr);
  g_matlib_panel->ShowTab(0);
  CImageListCtrl* list = g_matlib_panel->GetSysList();
  // The entry is found by its preview's full path in the row's own installation: "Brick" becomes
  // install/SysDataE/matlib/Brick.jpg. The editor therefore has to be running on install().
  const int item = list->find_from_filename((run.install() / "SysDataE" / "matlib" / (entry + ".jpg")).string());
  ASSERT_GE(item, 0) << entry;
  list->select_item(item, 0);
  auto* ok = g_matlib_panel->findChild<QAbstractButton*>("ctl_1");
  ASSERT_NE(ok, nullptr);
  ok->click();
}

namespace {

// The rows by group: each group runs as a test of its own, so that groups
// run side by side and one slow group does not hold up the others.
struct Group {
  const char* name;
  // A function instead of finished rows, since kGroups is set up before main and building rows can
  // touch the disk: scene_rows asks for the size of demo.lfd.
  std::vector<Row> (*rows)();
};
// Shown by its name where a test names its parameter.
void PrintTo(const Group& g, std::ostream* os) { *os << g.name; }
const Group kGroups[] = {{"Scene", scene_rows},     {"FirstUse", firstuse_rows}, {"Editor", editor_rows},
                         {"Library", library_rows}, {"Build", build_rows},       {"Installer", installer_rows}};

// The search goes on behind the inserted value, so a value containing its own key cannot loop
// forever. Keys are applied in order: with {folder} as /t/scenes, "{folder}/demo.lfd" becomes
// "/t/scenes/demo.lfd".
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& [key, value] : keys)
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

// Copies what a folder holds into another, links as links.
void copy_into(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // fs::copy makes the target folder but not its missing parents. `from` may also be a single
  // file, as when the small disk is filled entry by entry.
  fs::create_directories(to.parent_path(), ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  ASSERT_FALSE(ec) << from << " -> " << to << ": " << ec.message();
}

// Estimates the disk space generously: a file counts its whole pages plus one page, anything else
// one page. A file of 5000 bytes gives 8192 + 4096 = 12288.
std::uintmax_t bytes_below(const fs::path& folder) {
  std::uintmax_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) n += pages(it->file_size(ec)) + 4096;
    else n += 4096;
  return n;
}

class RowRun : public Run {
 public:
  const lftest::TempDir& dir() const override { return dir_; }

  explicit RowRun(const owndisk::ThreadMounts& mounts) : mounts_(mounts) {}

  fs::path install() override {
    const fs::path install = dir_.path() / "install";
    // The folder's existence marks the copy as made, so nothing else may create "install" before
    // the first call.
    if (!fs::exists(install))
      for (const char* part : {"SysDataE", "SysDataR", "Userdata", "help"}) {
        if (fs::exists(build_install() / part)) copy_into(build_install() / part, install / part);
      }
    return install;
  }

  bool make_unwritable(const fs::path& folder) override {
    // Kept until the row's run is destroyed, so the folder stays locked through act, check and
    // then. An empty reason means it could not be locked.
    unwritable_.push_back(std::make_unique<owndisk::UnwritableFolder>(mounts_, folder));
    return !unwritable_.back()->reason().empty();
  }

  CMainFrame* open_editor() override {
    const fs::path install = this->install();
    // Only the first call remembers the old path; a second one would otherwise save the row's own
    // folder as the path to restore.
    if (!install_moved_) old_install_ = appinfo::set_install_path(install.string() + "/");
    install_moved_ = true;
    gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8});
    frame_ = open_main_frame();
    if (!frame_) {
      ADD_FAILURE() << "the main frame could not be made";
      return nullptr;
    }
    world_ = new CWorld();
    if (!start_world_in(frame_, world_, true)) {
      // frame_ stays set although null is returned, so that close_editor still takes the frame
      // down.
      ADD_FAILURE() << "no device";
      return nullptr;
    }
    return frame_;
  }
  CMainFrame* frame() const override { return frame_; }
  CWorld* world() const override { return world_; }

  // Its install folder back as it was, too.
  void close_editor() override {
    // Runs twice in a normal row, at its end and from the destructor; the cleared frame_ and
    // install_moved_ make the second call do nothing. After an early return only the destructor
    // calls it.
    if (frame_) {
      if (g_world) {
        g_world->selection.free(1);
        frame_->CloseDown();
      }
      delete frame_;
      frame_ = nullptr;
      world_ = nullptr;
      gfx::set_display_mode_override(std::nullopt);
    }
    // Outside the block above because open_editor moves the path before it makes the frame, which
    // may fail.
    if (install_moved_) appinfo::set_install_path(old_install_);
    install_moved_ = false;
  }
  ~RowRun() override {
    close_editor();
    // The folders made read-only become writable again before the row's
    // folder goes.
    unwritable_.clear();
  }

 private:
  // Must outlive the run; the test declares its mounts ahead of the loop over the rows.
  const owndisk::ThreadMounts& mounts_;
  lftest::TempDir dir_;
  std::vector<std::unique_ptr<owndisk::UnwritableFolder>> unwritable_;
  CMainFrame* frame_ = nullptr;
  CWorld* world_ = nullptr;
  bool install_moved_ = false;
  std::string old_install_;
};

const char* disk_name(Disk d) { return d == Disk::read_only ? "read-only folder" : "full disk"; }

// Texts that name a file the user never made: the writers' staging names
// (".~lfcopy-", ".~lfmake-", ".~lfinst-", ".lfsave-"...) and the private
// working folders.
const char* const kPrivateNames[] = {"-temp-", "~save-", "~mtl-", "~pak", "~pmetdfl", ".~lf", ".lfsave-", ".lfprobe-"};

class Writers : public ::testing::TestWithParam<Group> {};

TEST_P(Writers, EveryWriterSaysWhatWhereAndWhyAndLeavesItsFolderAsItWas) {
  owndisk::ThreadMounts mounts;
  // Without a mount namespace there is neither a full disk of the test's
  // own nor a folder the superuser cannot write.
  if (!mounts.ok()) GTEST_SKIP() << "no mount namespace for the test thread";
  const std::vector<Row> rows = GetParam().rows();
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.writer + ", " + disk_name(row.disk));
    // Declared before the mounts below and so destroyed after them: the disk is unmounted, or the
    // folder unlocked, before the row's temporary folder is deleted.
    RowRun run(mounts);
    run.disk = row.disk;
    // Set ahead of prepare, which may change it; from there on run.room counts, not row.room.
    run.room = row.room;
    lftest::MessageBoxRecorder boxes;
    run.boxes = &boxes;
    run.folder = row.prepare(run);
    // An ASSERT inside prepare ends only the function it stands in, so it is looked for here.
    // Returning also drops the group's remaining rows, while a failed EXPECT lets them run.
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_FALSE(run.folder.empty());
    ASSERT_TRUE(fs::is_directory(run.folder)) << run.folder;
    const auto before = lftest::TempDir::tree(run.folder);

    // The next row starts on plain folders again.
    struct Mounted {
      // Stays empty until the mount has succeeded, so a failed mount is never unmounted.
      fs::path at;
      ~Mounted() {
        if (!at.empty()) owndisk::unmount(at);
      }
    } mounted;
    std::unique_ptr<owndisk::UnwritableFolder> unwritable;
    if (row.disk == Disk::read_only) {
      unwritable = std::make_unique<owndisk::UnwritableFolder>(mounts, run.folder);
      run.why = unwritable->reason();
      ASSERT_FALSE(run.why.empty());
    } else {
      // A disk of its own in the folder's place, holding what the folder held.
      const fs::path aside = run.dir().path() / "aside";
      fs::create_directories(aside);
      // Copied out first because the mount hides what the folder held.
      copy_into(run.folder, aside);
      // The extra 1 MiB covers what the estimate misses; the filler then takes up whatever is left
      // over. With 12288 bytes of content and a room of 8192 the disk is asked to have 1069056
      // bytes.
      ASSERT_TRUE(owndisk::mount_small_disk(run.folder, bytes_below(aside) + run.room + 1024 * 1024));
      mounted.at = run.folder;
      for (const auto& e : fs::directory_iterator(aside)) copy_into(e.path(), run.folder / e.path().filename());
      struct statvfs st {};
      ASSERT_EQ(::statvfs(run.folder.c_str(), &st), 0);
      const std::uintmax_t free_bytes = std::uintmax_t(st.f_bavail) * st.f_frsize;
      // Also guards the unsigned subtraction below, which would wrap to a huge filler if less than
      // the room were free.
      ASSERT_GE(free_bytes, run.room);
      {
        // The inner scope closes the stream, so the filler's bytes are written before the row
        // acts. With 1056768 bytes free and a room of 8192 it takes 1048576.
        std::ofstream filler(run.folder / "filler", std::ios::binary);
        filler << std::string(free_bytes - run.room, 'x');
      }
      run.why = "No space left on device";
      ASSERT_EQ(lftest::TempDir::tree(run.folder), before);
    }
    // Boxes shown during prepare do not count as telling the user of the failure.
    boxes.clear();

    row.act(run);
    if (::testing::Test::HasFatalFailure()) return;

    std::vector<std::string> said = boxes.texts();
    // Standard error joins as one more text, so a pattern may be found there or in a box, but not
    // spread over two of them.
    if (!run.told_stderr.empty()) said.push_back(run.told_stderr);
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"{why}", run.why},
        {"{dir}", platform::folders::without_slash(run.dir().path().string())},
        {"{folder}", platform::folders::without_slash(run.folder.string())}};
    for (const std::string& pattern : row.told) {
      const std::string text = replaced(pattern, keys);
      bool found = false;
      for (const std::string& s : said) found = found || s.find(text) != std::string::npos;
      EXPECT_TRUE(found) << "not told: " << text << "\ntold:\n" << ::testing::PrintToString(said);
    }
    for (const std::string& s : said)
      for (const char* name : kPrivateNames) EXPECT_EQ(s.find(name), std::string::npos) << s;

    // Taken before check and then, since then may write into the folder.
    auto after = lftest::TempDir::tree(run.folder);
    auto expected = before;
    for (const std::string& name : row.may_change) {
      // "logs/" drops "logs", "logs/" and "logs/a.txt" but keeps "logs2". Names go from both
      // trees, so a file present on one side only makes no difference either.
      if (!name.empty() && name.back() == '/') {
        // Everything below it, and the folder itself.
        for (auto* tree : {&after, &expected})
          for (auto it = tree->begin(); it != tree->end();)
            it = it->first.rfind(name, 0) == 0 || it->first + "/" == name ? tree->erase(it) : std::next(it);
        continue;
      }
      after.erase(name);
      expected.erase(name);
    }
    EXPECT_EQ(after, expected);
    if (row.check) row.check(run);
    if (row.then && !::testing::Test::HasFatalFailure()) {
      // Set only for the read-only case, so it tells the two apart. The full disk stays mounted
      // and merely loses its filler, which leaves then a small disk, not an unlimited one.
      if (unwritable)
        unwritable.reset();
      else
        fs::remove(run.folder / "filler");
      // then sees only the boxes of its own actions.
      boxes.clear();
      row.then(run);
    }
    // Closed while the row's disk is still mounted and the boxes are still recorded; the
    // destructor would come after both are gone.
    run.close_editor();
  }
}

// The group's name ends the test's name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Writers, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace writers
