// The editor's other writers and the helper programs it starts: the image
// editors' list in preset.ini, the recent scenes in the user's settings, a
// picture of the view (文件 > 导出图片), a material library entry's textures
// copied into the temporary folder when it is applied, the editor's own
// screenshot (--lf-screenshot), the video memory probe's gpuprobe.ini, the
// scene type's registration (typebinder) and a video's pictures
// (导出AVI序列帧).
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/shell/dialogs/exportimg.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/world/world.h"
#include "platform/process/process.h"
#include "platform/tests/testvideo.h"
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
  const auto r = platform::process::run((Run::build_install() / name).string(), args, 120000, {}, &err);
  EXPECT_TRUE(r.exited) << name;
  EXPECT_NE(r.exit_code, 0) << name << " says it succeeded";
  run.told_stderr += err;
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
    r.act = [](Run& run) {
      CDlgAssignImgEditor dlg(run.frame());
      auto* add = dlg.findChild<QAbstractButton*>(QStringLiteral("ctl_3323"));  // 增加
      auto* ok = dlg.findChild<QAbstractButton*>(QStringLiteral("ctl_1"));  // 确 定
      ASSERT_TRUE(add && ok);
      lftest::FileDialogScript dialogs;
      dialogs.accept({"/usr/bin/gimp"});
      add->click();
      ok->click();
      EXPECT_NE(dlg.result(), QDialog::Accepted) << "the dialog stays for another try";
    };
    r.told = {"{folder}/preset.ini", "图象编辑器列表未保存", "{why}"};
    rows.push_back(r);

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

    // 文件 > 导出图片: the view's picture into a folder of the user's.
    r.writer = "picture of the view (文件 > 导出图片)";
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
    r.told = {"Brick.material", "{folder}: {why}"};
    // The editor's private folder in the temporary folder is its own.
    r.may_change = {"lumenfield-" + std::to_string(::geteuid()) + "/"};
    r.check = [](Run& run) {
      EXPECT_EQ(run.world()->model_scene.get_modify_flag() & 4, 0) << "a material was applied";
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
