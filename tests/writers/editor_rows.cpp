// The editor's other writers and the helper programs it starts: the image
// editors' list in preset.ini, the recent scenes in the user's settings, a
// picture of the view (工具 > 高精度抓图), a material library entry's textures
// copied into the temporary folder when it is applied, the start-up
// window's test file in the temporary folder, the editor's and the player's
// own screenshots (--lf-screenshot), the video memory probe's gpuprobe.ini,
// the scene type's registration (typebinder) and a video's pictures
// (导出AVI序列帧).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/dialogs/startuppage.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/texture/imagefiles.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/startupwnd.h"
#include "platform/process/process.h"
#include "platform/tests/testvideo.h"
#include "testsupport/modal.h"
#include "testsupport/testsupport.h"
#include "tests/writers/writers.h"

namespace writers {

namespace {

// The settings file that holds the recent list: the one ".conf" file below
// the settings folder.
std::string settings_file(const fs::path& config) {
  std::string found;
  for (const auto& e : fs::recursive_directory_iterator(config))
    if (e.path().extension() == ".conf") found = e.path().string();
  return found;
}

// Runs one of the installation's programs as the editor starts it (no
// arguments, unless given); what it says on its standard error is what the
// user is told.
void run_program(Run& run, const std::string& name, const std::vector<std::string>& args = {}) {
  std::string err;
  const auto r = platform::process::run((Run::build_install() / name).string(), args, lftest::kProgramWaitMs, {}, &err);
  EXPECT_TRUE(r.exited) << name;
  EXPECT_NE(r.exit_code, 0) << name << " says it succeeded";
  run.told_stderr += err;
}

// 指定图象编辑软件: a program added (/bin/true), then 确定. Whether the
// dialog closed (the list was written).
bool save_editor_list(Run& run) {
  CDlgAssignImgEditor dlg(run.frame());
  auto* add = dlg.findChild<QAbstractButton*>(QStringLiteral("ctl_3323"));  // 增加
  auto* ok = dlg.findChild<QAbstractButton*>(QStringLiteral("ctl_1"));    // 确 定
  if (!add || !ok) {
    ADD_FAILURE() << "no 增加 or 确 定";
    return false;
  }
  lftest::FileDialogScript dialogs;
  dialogs.accept({"/bin/true"});
  add->click();
  ok->click();
  return dlg.result() == QDialog::Accepted;
}

// 运行 > 项目设置 (F4), its 启动窗口 page: 显示启动窗口 ticked, then 测 试;
// the start-up window, when it shows, is closed as soon as it does; then
// 取 消. Whether the window showed.
bool test_startup_window(Run& run) {
  bool shown = false;
  lftest::when_modal<CDlgMainSetup>([&shown](CDlgMainSetup* dlg) {
    auto* tabs = dlg->findChild<CMyTabCtrl*>(QStringLiteral("ctl_1190"));
    CDlgEditStartup* page = dlg->GetStartupPage();
    auto* show = page->findChild<QCheckBox*>(QStringLiteral("ctl_3625"));    // 显示启动窗口
    auto* test = page->findChild<QAbstractButton*>(QStringLiteral("ctl_3436"));  // 测 试
    auto* cancel = dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_2"));    // 取 消
    EXPECT_TRUE(tabs && show && test && cancel);
    if (tabs && show && test) {
      tabs->ShowPage(PAGE_EDIT_STARTUP);
      if (!show->isChecked()) show->click();
      // The window is modal: the button returns once it is closed, or at
      // once when it does not show.
      QTimer closer;
      QObject::connect(&closer, &QTimer::timeout, [&shown]() {
        auto* window = qobject_cast<CDlgStartup*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) return;
        shown = true;
        window->reject();
      });
      closer.start(10);
      test->click();
    }
    if (cancel) cancel->click();
  });
  EXPECT_TRUE(run.frame()->OnCommand(32851));  // 运行 > 项目设置
  return shown;
}

// Every file below the folder named like the start-up window's test file.
std::vector<std::string> test_files_below(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == "temp_startup.tpk") found.push_back(it->path().string());
  return found;
}

// A picture the user took earlier, where the next one goes.
void old_picture(const fs::path& file) {
  QImage img(32, 24, QImage::Format_RGB32);
  img.fill(0xff336699u);
  ASSERT_TRUE(img.save(QString::fromStdString(file.string()), "PNG"));
}

constexpr int kVideoFrames = 6;

// 导出AVI序列帧 on a video of six frames, into the row's folder "pictures/".
Row video_pictures_row(Disk disk, std::uintmax_t room) {
  Row r;
  r.writer = room ? "video pictures (导出AVI序列帧) with room for the first pictures"
                  : "video pictures (导出AVI序列帧)";
  r.disk = disk;
  r.room = room;
  r.prepare = [](Run& run) {
    run.open_editor();
    const fs::path video = run.dir().path() / "videos" / "clip.avi";
    fs::create_directories(video.parent_path());
    EXPECT_EQ(testvideo::write(video, testvideo::Kind::MjpegAvi, kVideoFrames, 64, 48), "");
    const fs::path folder = run.dir().path() / "pictures";
    fs::create_directories(folder);
    return folder;
  };
  r.act = [](Run& run) {
    lftest::FileDialogScript dialogs;
    dialogs.accept({(run.dir().path() / "videos" / "clip.avi").string()});
    dialogs.accept({run.folder.string()});
    ASSERT_TRUE(run.frame()->OnCommand(32960));
  };
  // The first picture that could not be written, and why.
  r.told = {room ? "{folder}/clip_000" : "{folder}/clip_0000.jpg", "{why}"};
  r.then = [](Run& run) {
    // With room, every picture is there (asked about none: none was left).
    for (int i = 0; i < kVideoFrames; ++i)
      ASSERT_FALSE(fs::exists(run.folder / ("clip_000" + std::to_string(i) + ".jpg"))) << i;
    lftest::FileDialogScript dialogs;
    dialogs.accept({(run.dir().path() / "videos" / "clip.avi").string()});
    dialogs.accept({run.folder.string()});
    ASSERT_TRUE(run.frame()->OnCommand(32960));
    EXPECT_TRUE(run.boxes->texts().empty()) << ::testing::PrintToString(run.boxes->texts());
    for (int i = 0; i < kVideoFrames; ++i)
      EXPECT_TRUE(fs::is_regular_file(run.folder / ("clip_000" + std::to_string(i) + ".jpg"))) << i;
  };
  return r;
}

}  // namespace

std::vector<Row> editor_rows() {
  std::vector<Row> rows;
  for (Disk disk : {Disk::read_only, Disk::full}) {
    Row r;
    r.disk = disk;

    // 指定图象编辑软件: a program added, then 确定 writes the list into the
    // installation's preset.ini (an installation its user may write).
    r.writer = "image editors list (指定图象编辑软件 > 确定)";
    r.prepare = [](Run& run) {
      run.open_editor();
      return run.install() / "SysDataE";
    };
    r.act = [](Run& run) { EXPECT_FALSE(save_editor_list(run)) << "the dialog stays for another try"; };
    r.told = {"{folder}/preset.ini", "图象编辑器列表未保存", "{why}"};
    rows.push_back(r);

    // An installation its user cannot write keeps preset.ini in the user's
    // data folder, copied there on first use: while that folder has no
    // room (or is read-only), each 确定 tries the copy again and names the
    // data folder's file and its reason, never the installation's. With
    // room, the next 确定 writes the copy.
    r.writer = "image editors list, read-only installation (指定图象编辑软件 > 确定, twice)";
    r.prepare = read_only_installation;
    // Copies with room for them are made whole: the check says so.
    r.may_change = {"lumenfield/"};
    r.act = [](Run& run) {
      ASSERT_TRUE(run.open_editor());
      for (int i = 0; i < 2; ++i) EXPECT_FALSE(save_editor_list(run)) << "the dialog stays for another try";
    };
    r.told = {"无法写入 {folder}/lumenfield/SysDataE/preset.ini , 图象编辑器列表未保存!\n{why}"};
    r.check = [](Run& run) {
      const std::string text = "无法写入 " + (run.folder / "lumenfield" / "SysDataE" / "preset.ini").string();
      EXPECT_EQ(boxes_naming(run, text), 2) << ::testing::PrintToString(run.boxes->texts());
      for (const std::string& box : run.boxes->texts())
        EXPECT_EQ(box.find(run.install().string()), std::string::npos) << box;
      copies_whole(run);
    };
    r.then = [](Run& run) {
      EXPECT_TRUE(save_editor_list(run));
      std::vector<std::string> stored;
      LoadImgEditorList(stored);
      EXPECT_EQ(stored, std::vector<std::string>{"/bin/true"});
      EXPECT_NE(lftest::TempDir::read(run.folder / "lumenfield" / "SysDataE" / "preset.ini").find("/bin/true"),
                std::string::npos);
      EXPECT_EQ(reports(run), std::vector<std::string>{});
    };
    rows.push_back(r);
    r.check = nullptr;
    r.then = nullptr;
    r.may_change = {};

    // Opening a scene puts it at the top of the recent list, which lives in
    // the user's settings (written there by an earlier open).
    r.writer = "recent scenes list (File > Open)";
    r.prepare = [](Run& run) {
      const fs::path config = run.dir().config();
      if (!run.open_editor()) return fs::path();
      open_scene(run, demo_scene(run, "first.lfd"));
      EXPECT_FALSE(settings_file(config).empty()) << "the recent list was not written at all";
      return config;
    };
    r.act = [](Run& run) {
      open_scene(run, demo_scene(run, "second.lfd"));
      open_scene(run, demo_scene(run, "third.lfd"));
    };
    r.told = {"最近打开的文件列表无法保存"};
    r.check = [](Run& run) {
      // The settings file, the system's reason, and once for the two opens.
      const std::string line = settings_file(run.folder) + ": " + run.why;
      int n = 0;
      for (const std::string& text : run.boxes->texts()) n += text.find(line) != std::string::npos;
      EXPECT_EQ(n, 1) << line << "\n" << ::testing::PrintToString(run.boxes->texts());
    };
    rows.push_back(r);
    r.check = nullptr;

    // The first scene the user ever opens: the recent list's settings
    // folder is new. A list that cannot be written there leaves no folder
    // behind; with room again the next open writes it.
    r.writer = "recent scenes list, the first open (File > Open)";
    r.prepare = [](Run& run) {
      const fs::path config = run.dir().config();
      fs::create_directories(config);
      if (!run.open_editor()) return fs::path();
      EXPECT_EQ(settings_file(config), "") << "the editor's start wrote the recent list";
      return config;
    };
    r.act = [](Run& run) { open_scene(run, demo_scene(run, "first.lfd")); };
    r.told = {"最近打开的文件列表无法保存:\n{folder}/", "/LFD-Studio.conf: {why}"};
    r.then = [](Run& run) {
      const std::string second = demo_scene(run, "second.lfd");
      open_scene(run, second);
      EXPECT_EQ(reports(run), std::vector<std::string>{});
      const std::string file = settings_file(run.folder);
      ASSERT_NE(file, "") << "the recent list was not written";
      EXPECT_NE(lftest::TempDir::read(file).find(second), std::string::npos);
    };
    rows.push_back(r);
    r.then = nullptr;

    // 工具 > 高精度抓图 (Ctrl+P): the view's picture into a folder of the
    // user's, by the dialog's 抓 图 !.
    r.writer = "picture of the view (工具 > 高精度抓图)";
    r.prepare = [](Run& run) {
      run.open_editor();
      const fs::path folder = run.dir().path() / "pictures";
      fs::create_directories(folder);
      return folder;
    };
    r.act = [](Run& run) {
      ASSERT_TRUE(run.frame()->OnCommand(ID_EXPORT_IMAGE));
      auto* dlg = run.frame()->findChild<CDlgExportImg*>();
      ASSERT_NE(dlg, nullptr);
      auto* file = dlg->findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgExportImg::IDC_FILE));
      auto* grab = dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_1"));    // 抓 图 !
      auto* cancel = dlg->findChild<QAbstractButton*>(QStringLiteral("ctl_2"));  // 取 消
      ASSERT_TRUE(file && grab && cancel);
      file->selectAll();
      QTest::keyClicks(file, QString::fromStdString((run.folder / "view.jpg").string()));
      grab->click();
      cancel->click();
    };
    r.told = {"{folder}/view.jpg", "{why}"};
    rows.push_back(r);

    // 材质库 > 确定 on a model: the entry's textures are copied into the
    // editor's own folder in the temporary folder ($TMPDIR) first.
    r.writer = "material library entry applied (材质库 > 确定)";
    // The editor starts on the full or read-only temporary folder, as it
    // would find it.
    r.prepare = [](Run& run) {
      demo_scene(run);
      run.install();
      return run.dir().tmp();
    };
    r.act = [](Run& run) {
      ASSERT_TRUE(run.open_editor());
      open_scene(run, (run.dir().path() / "scenes" / "demo.lfd").string());
      apply_library_material(run, "Brick");
    };
    r.told = {"Brick.material, 材质未应用:\n无法复制材质贴图到临时文件夹 {folder}: {why}"};
    // The editor's private folder in the temporary folder is its own.
    r.may_change = {"lumenfield-" + std::to_string(::geteuid()) + "/"};
    r.check = [](Run& run) {
      EXPECT_EQ(run.world()->model_scene.get_modify_flag() & 4, 0) << "a material was applied";
      // The 信息栏 and the status bar say what failed: the file opened.
      logged(run, (run.install() / "SysDataE" / "matlib" / "Brick.material").string() +
                      ", 材质未应用: 无法复制材质贴图到临时文件夹 " + run.folder.string() + ": " + run.why);
      EXPECT_EQ(log_lines_naming(run, "材质文件打开失败"), 0);
    };
    rows.push_back(r);
    r.check = nullptr;
    r.may_change = {};

    // LFD-Studio started from a command line to take its own picture once
    // its first frame is drawn (what ./run.sh does without a display).
    r.writer = "LFD-Studio --lf-screenshot";
    r.prepare = [](Run& run) {
      const fs::path folder = run.dir().path() / "shots";
      fs::create_directories(folder);
      return folder;
    };
    r.act = [](Run& run) {
      // The leak report of a sanitizer build is no concern of this row.
      setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
      run_program(run, "lfd-studio",
                  {(Run::build_install() / "demo.lfd").string(), "--lf-screenshot=" + (run.folder / "shot.png").string()});
    };
    r.told = {"{folder}/shot.png", "{why}"};
    rows.push_back(r);

    // LFD-Player started from a command line to take its picture once its
    // window is drawn, where an older picture of the user's is; once there
    // is room again the new one takes its place.
    r.writer = "LFD-Player --lf-screenshot";
    r.prepare = [](Run& run) {
      const fs::path folder = run.dir().path() / "shots";
      fs::create_directories(folder);
      old_picture(folder / "shot.png");
      return folder;
    };
    r.act = [](Run& run) {
      setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
      const fs::path shot = run.folder / "shot.png";
      run_program(run, "LFD-Player.exe",
                  {(Run::build_install() / "demo.lfd").string(), "--lf-screenshot=" + shot.string()});
    };
    r.told = {"{folder}/shot.png", "{why}"};
    r.then = [](Run& run) {
      const fs::path shot = run.folder / "shot.png";
      const std::vector<std::string> args = {(Run::build_install() / "demo.lfd").string(),
                                             "--lf-screenshot=" + shot.string()};
      const auto r = platform::process::run((Run::build_install() / "LFD-Player.exe").string(), args, lftest::kProgramWaitMs);
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.exit_code, 0);
      const QImage img(QString::fromStdString(shot.string()));
      EXPECT_FALSE(img.isNull());
      EXPECT_NE(img.size(), QSize(32, 24)) << "the old picture is still there";
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(run.folder)) names.push_back(e.path().filename().string());
      EXPECT_EQ(names, std::vector<std::string>{"shot.png"}) << "nothing but the picture";
    };
    rows.push_back(r);
    r.then = nullptr;

    // 运行 > 项目设置 > 启动窗口 > 测 试 writes the window's information
    // into the editor's own folder in the temporary folder ($TMPDIR) and
    // shows it; the file goes with the window. A test that worked earlier
    // left the editor's folder there; then the temporary folder filled or
    // became read-only.
    const std::string test_told =
        "无法保存配置信息!\n启动窗口测试用的临时文件夹 {folder} 已满或无法写入 ({why})。";
    auto one_box = [](Run& run) {
      EXPECT_EQ(run.boxes->count(), 1u) << ::testing::PrintToString(run.boxes->texts());
    };
    auto test_works_again = [](Run& run) {
      EXPECT_TRUE(test_startup_window(run)) << ::testing::PrintToString(run.boxes->texts());
      EXPECT_EQ(test_files_below(run.dir().path()), std::vector<std::string>{});
    };
    r.writer = "start-up window test (运行 > 项目设置 > 启动窗口 > 测 试)";
    r.prepare = [](Run& run) {
      if (!run.open_editor()) return fs::path();
      EXPECT_TRUE(test_startup_window(run)) << ::testing::PrintToString(run.boxes->texts());
      EXPECT_EQ(test_files_below(run.dir().path()), std::vector<std::string>{}) << "left after the window closed";
      return run.dir().tmp();
    };
    r.act = [](Run& run) { EXPECT_FALSE(test_startup_window(run)); };
    r.told = {test_told};
    r.check = one_box;
    r.then = test_works_again;
    rows.push_back(r);

    // The editor started on the full or read-only temporary folder, from
    // the folder of the user's scene (its current folder): where the editor
    // can make no folder of its own, nothing is written anywhere, the
    // current folder least of all.
    r.writer = "start-up window test, the editor started from the scene's folder on that temporary folder";
    r.prepare = [](Run& run) {
      demo_scene(run);
      run.install();
      return run.dir().tmp();
    };
    r.act = [](Run& run) {
      const fs::path scenes = run.dir().path() / "scenes";
      struct InFolder {
        fs::path old = fs::current_path();
        explicit InFolder(const fs::path& to) { fs::current_path(to); }
        ~InFolder() { fs::current_path(old); }
      } in_scenes(scenes);
      ASSERT_TRUE(run.open_editor());
      open_scene(run, (scenes / "demo.lfd").string());
      EXPECT_FALSE(test_startup_window(run));
    };
    r.told = {test_told};
    // The editor's folder in the temporary folder is its own (a full disk
    // still takes a folder); no test file may be in it.
    r.may_change = {"lumenfield-" + std::to_string(::geteuid()) + "/"};
    r.check = [one_box](Run& run) {
      one_box(run);
      EXPECT_EQ(test_files_below(run.dir().path()), std::vector<std::string>{});
    };
    r.then = test_works_again;
    rows.push_back(r);
    r.check = nullptr;
    r.then = nullptr;
    r.may_change = {};

    // GpuProbe, started by the editor after its first frame: the video
    // memory size into gpuprobe.ini of the user's settings folder.
    // Read-only: a user whose settings folder holds nothing of ours yet;
    // full: the folder made by an earlier run.
    r.writer = "GpuProbe (gpuprobe.ini)";
    r.prepare = [](Run& run) {
      fs::create_directories(run.dir().config());
      if (run.disk == Disk::full) fs::create_directories(run.dir().config() / "lumenfield");
      return run.dir().config();
    };
    r.act = [](Run& run) { run_program(run, "gpuprobe.dll"); };
    r.told = {"{folder}/lumenfield/gpuprobe.ini: {why}"};
    rows.push_back(r);
    // Its first run on a full disk: the settings folder it made for the
    // file goes again with the failed write.
    if (disk == Disk::full) {
      r.writer = "GpuProbe (gpuprobe.ini), the first run";
      r.prepare = [](Run& run) {
        fs::create_directories(run.dir().config());
        return run.dir().config();
      };
      rows.push_back(r);
    }

    // typebinder, started by the editor at every start: the scene type's
    // package goes through the temporary folder to xdg-mime (a stand-in here
    // that keeps what it was given).
    r.writer = "typebinder (the .lfd scene type)";
    r.prepare = [](Run& run) {
      const fs::path bin = run.dir().path() / "bin";
      run.dir().write("bin/xdg-mime", "#!/bin/sh\ncp \"$4\" '" + (run.dir().path() / "given.xml").string() + "'\n");
      fs::permissions(bin / "xdg-mime", fs::perms::owner_all);
      return run.dir().tmp();
    };
    r.act = [](Run& run) {
      const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
      setenv("PATH", ((run.dir().path() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
      run_program(run, "SysDataE/typebinder");
      setenv("PATH", old.c_str(), 1);
    };
    r.told = {"{folder}: {why}"};
    r.check = [](Run& run) {
      EXPECT_FALSE(fs::exists(run.dir().path() / "given.xml")) << "a package was handed on";
    };
    rows.push_back(r);
    r.check = nullptr;

    // 导出AVI序列帧: one picture per frame of a video into a folder.
    rows.push_back(video_pictures_row(disk, 0));
  }
  // Room for the first pictures only: those made go again, so that no
  // part of the sequence is left as if it were the video's.
  rows.push_back(video_pictures_row(Disk::full, 2 * 4096));
  return rows;
}

}  // namespace writers
