// The stand-alone build and what it builds: File > 编译独立执行Exe文件...
// staging in a temporary folder that is read-only or full (also with room
// for the player and the libraries but not for the scene), and the built
// program and the player started as a user starts them with their
// temporary folder read-only or full: their box (its text copied with the
// copy key, as a user passes it on) and what they write on stderr.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <X11/keysym.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/ini/inifile.h"
#include "core/log/log.h"
#include "editor/shell/commands/runcmds.h"
#include "editor/shell/dialogs/makepakdlg.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "platform/process/process.h"
#include "render/core/core.h"
#include "testsupport/modal.h"
#include "testsupport/xkeys.h"
#include "tests/writers/writers.h"

namespace writers {

namespace {

// The installation's programs and libraries: what the build packs.
bool packed_program(const std::string& name) {
  auto ends = [&](const char* ext) {
    const std::string e = ext;
    return name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  return name == "LFD-Player.exe" || ends(".so") || ends(".dll");
}

// Copies the build's programs and libraries into the row's installation
// (open_editor copied its data folders).
void install_programs() {
  const fs::path install = appinfo::get_install_path();
  for (const auto& e : fs::directory_iterator(Run::build_install())) {
    const std::string name = e.path().filename().string();
    if (!e.is_symlink() && e.is_regular_file() && packed_program(name)) {
      std::error_code ec;
      fs::copy_file(e.path(), install / name, ec);
      ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
  }
}

// The room the staged player, libraries and run-time data take on a disk
// of 4 KiB pages: a temporary folder with exactly this much free takes
// them and nothing of the scene.
std::uintmax_t staged_program_bytes() {
  std::vector<std::string> excluded;
  inifile::get_str_list_from_ini((Run::build_install() / "SysDataE" / "preset.ini").string(), "pak_excluded_dll",
                                 excluded);
  std::uintmax_t n = 0;
  for (const auto& e : fs::directory_iterator(Run::build_install())) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink() || !e.is_regular_file() || !packed_program(name)) continue;
    if (name != "LFD-Player.exe" && std::find(excluded.begin(), excluded.end(), name) != excluded.end()) continue;
    n += pages(e.file_size());
  }
  for (const auto& e : fs::recursive_directory_iterator(Run::build_install() / "SysDataR"))
    if (e.is_regular_file()) n += pages(e.file_size());
  return n;
}

// The demo copied into the row's "scenes/" with its side files and
// textures; the scene's path.
std::string whole_demo(Run& run) {
  const std::string scene = demo_scene(run);
  const fs::path folder = fs::path(scene).parent_path();
  for (const char* f : {"demo.ini", "demo.script"}) fs::copy_file(Run::build_install() / f, folder / f);
  fs::copy(Run::build_install() / "demo_textures", folder / "demo_textures", fs::copy_options::recursive);
  return scene;
}

// The whole demo opened through File > Open in the editor, whose
// installation has the programs; the scene's folder.
fs::path open_demo(Run& run) {
  const std::string scene = whole_demo(run);
  if (!run.open_editor()) return {};
  install_programs();
  open_scene(run, scene);
  return fs::path(scene).parent_path();
}

// 编译独立执行Exe文件... from the File menu, the output dialog taking the path.
void build_from_menu(Run& run, const std::string& out) {
  lftest::when_modal<CDlgMakePak>([out](CDlgMakePak* dlg) {
    dlg->GetEdit()->setText(QString::fromStdString(out));
    dlg->accept();
  });
  EXPECT_TRUE(run.frame()->OnCommand(ID_MAKE_STANDALONE_EXE));
}

bool logged(Run& run, log_level level, const std::string& text) {
  for (const CLogItem* i : run.world()->core->log->get_logs())
    if (i->get_level() == level && i->get_text() == text) return true;
  return false;
}

const char* const kOldProgram = "the old program, as the user built it before";

// The build's rows: what the build could not do first, then the same words
// for every one of them (the folder, the reason, the scene and the old
// program unchanged).
Row build_row(Disk disk, std::uintmax_t room, const char* first_words, bool old_program) {
  Row r;
  r.writer = std::string("stand-alone build (File > 编译独立执行Exe文件...), ") + first_words;
  r.disk = disk;
  r.room = room;
  r.prepare = [old_program](Run& run) -> fs::path {
    if (open_demo(run).empty()) return {};
    if (old_program) run.dir().write("out/demo.exe", kOldProgram);
    fs::create_directories(run.dir().path() / "out");
    // The editor's own working folder is there, as after any start.
    EXPECT_FALSE(appinfo::get_lfd_temp_path().empty());
    return run.dir().tmp();
  };
  r.act = [old_program](Run& run) {
    if (old_program) run.boxes->answer(platform::ui::Answer::Yes);  // 该文件已存在，是否覆盖？
    build_from_menu(run, (run.dir().path() / "out" / "demo.exe").string());
  };
  std::string untouched = "场景文件 {dir}/scenes/demo.lfd 没有改变";
  if (old_program) untouched += ", 原有的 {dir}/out/demo.exe 也没有改变";
  r.told = {first_words, "编译用的临时文件夹 {folder} 已满或无法写入 ({why})", untouched + "。"};
  r.check = [old_program](Run& run) {
    const fs::path out = run.dir().path() / "out" / "demo.exe";
    if (old_program)
      EXPECT_EQ(lftest::TempDir::read(out), kOldProgram);
    else
      EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(logged(run, log_error, "Failed to build EXE! " + out.string()));
    EXPECT_FALSE(run.world()->is_project_need_save()) << "the build changed the open scene";
  };
  return r;
}

// The build's output: the archiver writes the new program beside the old
// one and puts it in place only when it is whole.
Row output_row(Disk disk, bool old_program) {
  Row r;
  r.writer = "stand-alone build (File > 编译独立执行Exe文件...), the program it writes";
  r.disk = disk;
  r.prepare = [old_program](Run& run) -> fs::path {
    if (open_demo(run).empty()) return {};
    fs::create_directories(run.dir().path() / "out");
    if (old_program) run.dir().write("out/demo.exe", kOldProgram);
    return run.dir().path() / "out";
  };
  r.act = [old_program](Run& run) {
    if (old_program) run.boxes->answer(platform::ui::Answer::Yes);  // 该文件已存在，是否覆盖？
    build_from_menu(run, (run.folder / "demo.exe").string());
  };
  r.told = {old_program ? "{folder}/demo.exe, 该文件已存在，并且无法覆盖 ({why})!"
                        : "{folder}/demo.exe, 编译Exe文件失败 ({why})!"};
  r.check = [](Run& run) {
    EXPECT_TRUE(logged(run, log_error, "Failed to build EXE! " + (run.folder / "demo.exe").string()));
    // The build's own folder is gone.
    for (const std::string& name : lftest::TempDir::names_in(appinfo::get_lfd_temp_path()))
      EXPECT_NE(name.rfind("~pak", 0), 0u) << name;
  };
  return r;
}

// A program started as a user at the desktop starts it, with its own
// temporary folder; what it says on stderr goes to the run. Once its window
// titled `title` has the keyboard: a box has its text copied with the copy
// key (as a user passes it on) into `box` and is closed with Enter; any
// other window is closed with Esc.
struct Started {
  platform::process::Result result;
  bool shown = false;
  std::string box;
};

Started start_at_desktop(Run& run, const std::string& program, const std::vector<std::string>& args,
                         const fs::path& temp, const std::string& title, bool is_box) {
  // A desktop session has its runtime folder; the toolkit keeps its own
  // files there, not in the temporary folder.
  const fs::path runtime = run.dir().path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const std::string old_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  const char* had_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string old_runtime = had_runtime ? had_runtime : "";
  setenv("TMPDIR", temp.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  QGuiApplication::clipboard()->clear();
  Started s;
  std::string said;
  // The program runs from a thread of this one's: it sees the row's disks.
  std::thread t([&]() { s.result = platform::process::run(program, args, lftest::kProgramWaitMs, {}, &said); });
  unsigned long window = 0;
  s.shown = lftest::wait_until([&]() {
    const lftest::FocusWindow f = lftest::focus_window();
    window = f.id;
    return f.title == title;
  }, lftest::kProgramWaitMs);
  // A key that comes before the program took the keyboard is pressed again,
  // as a user would.
  if (s.shown && is_box) {
    lftest::wait_until([&]() {
      {
        lftest::HeldKey ctrl(XK_Control_L);
        lftest::HeldKey c(XK_c);
      }
      s.box = lftest::clipboard_text();
      return !s.box.empty();
    });
  }
  if (s.shown) {
    lftest::wait_until([&]() {
      // Only while the program's window has the keyboard: a key pressed
      // later would go to whatever comes next.
      if (lftest::focus_window().id != window) return true;
      lftest::HeldKey close(is_box ? XK_Return : XK_Escape);
      return false;
    });
  }
  t.join();
  setenv("TMPDIR", old_tmp.c_str(), 1);
  if (had_runtime)
    setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  run.told_stderr += said;
  return s;
}

// The built program's rows: built from the demo (prepare), then started
// with its temporary folder read-only or full.
Row built_program_row(Disk disk) {
  Row r;
  r.writer = "the built program unpacking itself into its temporary folder";
  r.disk = disk;
  r.prepare = [](Run& run) -> fs::path {
    if (open_demo(run).empty()) return {};
    fs::create_directories(run.dir().path() / "out");
    run.boxes->answer(platform::ui::Answer::No);  // no test run now
    build_from_menu(run, (run.dir().path() / "out" / "demo.exe").string());
    EXPECT_TRUE(logged(run, log_info, "Build EXE Ok! " + (run.dir().path() / "out" / "demo.exe").string()));
    const fs::path temp = run.dir().path() / "usertmp";
    fs::create_directories(temp);
    return temp;
  };
  auto box = std::make_shared<Started>();
  r.act = [box](Run& run) {
    *box = start_at_desktop(run, (run.dir().path() / "out" / "demo.exe").string(), {}, run.folder, "demo.exe", true);
  };
  const char* const told = "程序无法解压到临时文件夹 {folder} ({why})";
  r.told = {told};
  r.check = [box](Run& run) {
    EXPECT_TRUE(box->result.exited);
    EXPECT_EQ(box->result.exit_code, 1);
    // The box says what stderr says.
    std::string text = run.told_stderr;
    if (text.rfind("lfsfx: ", 0) == 0) text.erase(0, 7);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    EXPECT_EQ(box->box, text) << "the box does not say what the program wrote on stderr";
    EXPECT_NE(box->box.find("程序无法解压到临时文件夹 " + run.folder.string() + " (" + run.why + ")"), std::string::npos)
        << box->box;
  };
  return r;
}

// The player on a scene, its temporary folder read-only or full: it keeps
// nothing there, so it shows the scene and ends with Esc as ever, saying
// nothing.
Row player_row(Disk disk) {
  Row r;
  r.writer = "LFD-Player on a scene (nothing of it goes into its temporary folder)";
  r.disk = disk;
  auto title = std::make_shared<std::string>();
  r.prepare = [title](Run& run) -> fs::path {
    CBaseWorld w;
    EXPECT_EQ(w.open_project(whole_demo(run)), 1);
    *title = w.run_cfg.get_wnd_title();
    const fs::path temp = run.dir().path() / "usertmp";
    fs::create_directories(temp);
    return temp;
  };
  auto started = std::make_shared<Started>();
  r.act = [title, started](Run& run) {
    // The player's leak report is not this row's concern (see the player's tests).
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    *started = start_at_desktop(run, (Run::build_install() / "LFD-Player.exe").string(),
                                {(run.dir().path() / "scenes" / "demo.lfd").string()}, run.folder, *title, false);
  };
  r.check = [started](Run& run) {
    EXPECT_TRUE(started->shown) << "the player's window never took the keyboard";
    EXPECT_TRUE(started->result.exited);
    EXPECT_EQ(started->result.exit_code, 0);
    EXPECT_EQ(run.told_stderr.find("LFD-Player:"), std::string::npos) << run.told_stderr;
  };
  return r;
}

}  // namespace

std::vector<Row> build_rows() {
  std::vector<Row> rows;
  // A read-only temporary folder takes not even the build's own folder.
  rows.push_back(build_row(Disk::read_only, 0, "Can't create pak path!", true));
  // A full one takes the folders, not the player.
  rows.push_back(build_row(Disk::full, 0, "Err Copy Player File", false));
  // Room for the player and the libraries, none for the scene.
  rows.push_back(build_row(Disk::full, staged_program_bytes(), "场景副本保存失败", true));
  rows.push_back(output_row(Disk::read_only, true));
  rows.push_back(output_row(Disk::full, false));
  for (Disk disk : {Disk::read_only, Disk::full}) rows.push_back(built_program_row(disk));
  for (Disk disk : {Disk::read_only, Disk::full}) rows.push_back(player_row(disk));
  return rows;
}

}  // namespace writers
