// The stand-alone executable build: the output dialog's checks, the staging
// and the archiver's run with a stand-in archiver in a temporary
// installation, the test run it offers, and the whole build with the real
// programs, whose player shows the demo as the editor draws it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <archive.h>
#include <archive_entry.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/file/safedelete.h"
#include "core/log/log.h"
#include "editor/panels/tests/frametest.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/commands/runcmds.h"
#include "editor/shell/commands/standalone.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/dialogs/makepakdlg.h"
#include "editor/shell/dialogs/startuppage.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/saveasanswer.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/startupwnd.h"
#include "outside/lf3d/vport.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "pakpassword.h"
#include "platform/gfx/device.h"
#include "platform/imageio/imageio.h"
#include "platform/folders/folders.h"
#include "platform/process/process.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texture.h"
#include "testsupport/namedpipe.h"
#include "testsupport/owndisk.h"
#include "testsupport/pictures.h"
#include "testsupport/sounds.h"
#include "testsupport/selfrun.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

// Runs fn on the dialog of type T once it is the modal window.
template <class T>
void on_modal(std::function<void(T*)> fn) {
  auto* timer = new QTimer();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, fn]() {
    if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      fn(dlg);
    }
  });
  timer->start();
}

// Accepts the output dialog with the path.
void accept_output(const std::string& path) {
  on_modal<CDlgMakePak>([path](CDlgMakePak* dlg) {
    dlg->GetEdit()->setText(QString::fromStdString(path));
    dlg->accept();
  });
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Writes <folder>/hall.lfd, a scene of one textured cube, with a start-up
// window showing the picture and a sound the cube plays when clicked, when
// given; its path, "" when it could not be written.
std::string save_cube_scene(const fs::path& folder, const std::string& picture = {}, const std::string& sound = {}) {
  const fs::path tex = folder / "bricks.png";
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(qRgb(180, 60, 40));
  img.setPixel(3, 3, qRgb(10, 200, 10));
  if (!img.save(QString::fromStdString(tex.string()))) return {};
  const std::string scene = (folder / "hall.lfd").string();
  CBaseWorld maker;
  auto mesh = IMesh::create_from_sys_mesh(maker.core, meshgen::make_box(20.0f, 20.0f, 20.0f), nullptr);
  ITexture* t = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
  t->enable_texture(1);
  t->create_tex_file(tex.string().c_str(), nullptr, CTexFileCreateOpt(), 0);
  auto m = IModel::create_empty(&maker, "cube");
  m->set_main_mesh(mesh);
  maker.model_scene.models.push_back(m);
  if (!picture.empty()) {
    CStartupInfo info;
    info.show = 1;
    info.picture = picture;
    maker.set_startup_info(info);
  }
  if (!sound.empty()) {
    auto music = IMusic::create_music(sound);
    maker.music_man.add_music(music);
    m->set_event1(IBaseEvent::create_event(EVT_PLAY_MUSIC, music->get_id(), ""));
  }
  return maker.save_project(scene, nullptr) == 1 ? scene : std::string();
}

// A world on an off-screen device that opened <folder>/hall.lfd, a scene
// of one textured cube.
class SceneWorld {
 public:
  explicit SceneWorld(const fs::path& folder) : scene(save_cube_scene(folder)) {
    if (scene.empty()) return;
    auto* dev = new CDevice(w.core);
    if (dev->create_windowed_device(nullptr, gfx::FMT_D24S8, 200, 150) != 1) {
      delete dev;
      return;
    }
    w.init_3d_envment(dev);
    ok = w.open_project(scene) == 1;
  }

  std::vector<std::string> log_texts() const {
    std::vector<std::string> out;
    for (const CLogItem* i : w.core->log->get_logs()) out.push_back(i->get_text());
    return out;
  }
  bool logged(log_level level, const std::string& text) const {
    for (const CLogItem* i : w.core->log->get_logs())
      if (i->get_level() == level && i->get_text() == text) return true;
    return false;
  }

  CBaseWorld w;
  std::string scene;
  bool ok = false;
};

// ---------------------------------------------------------------- the dialog

TEST(MakePakDialog, ChecksThePathBeforeItTakesIt) {
  lftest::TempDir dir;
  const std::string existing = dir.write("old.exe", "x").string();
  struct Case {
    std::string text;
    Answer answer;  // for the overwrite question
    const char* message;  // "" none; the path is then taken unless No
    bool taken;
  };
  const std::vector<Case> cases{
      {"", Answer::No, "请先设置输出的文件名!", false},
      {"/x/hall.txt", Answer::No, "输出文件必须具有 .exe 扩展名!", false},
      {"hall.exe", Answer::No, "输出文件必须带有路径!", false},
      {"/x/hall.EXE", Answer::No, "", true},
      {"/x/hallexe", Answer::No, "", true},
      {existing, Answer::No, "该文件已存在，是否覆盖？", false},
      {existing, Answer::Yes, "该文件已存在，是否覆盖？", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    lftest::MessageBoxRecorder boxes;
    boxes.answer(c.answer);
    std::string path = "before";
    CDlgMakePak dlg(&path);
    dlg.GetEdit()->setText(QString::fromStdString(c.text));
    dlg.accept();
    if (*c.message) {
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_NE(boxes.texts()[0].find(c.message), std::string::npos) << boxes.texts()[0];
    } else {
      EXPECT_EQ(boxes.count(), 0u);
    }
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.taken);
    EXPECT_EQ(path, c.taken ? c.text : "before");
  }
}

TEST(MakePakDialog, ProposesTheSceneNameAndKeepsTheLastPathUntilAnotherScene) {
  lftest::TempDir dir;
  lftest::MessageBoxRecorder boxes;
  CWorld w;
  std::string proposed;
  auto cancel_and_keep = [&proposed]() {
    on_modal<CDlgMakePak>([&proposed](CDlgMakePak* dlg) {
      proposed = dlg->GetEdit()->text().toStdString();
      dlg->reject();
    });
  };

  std::string path;
  cancel_and_keep();
  EXPECT_EQ(MakeStandaloneExe(&w, path, nullptr), 0);
  EXPECT_EQ(proposed, "");

  w.set_project_filename("/s/hall.lfd");
  cancel_and_keep();
  MakeStandaloneExe(&w, path, nullptr);
  EXPECT_EQ(proposed, "/s/hall.exe");

  path = "/y/last.exe";
  cancel_and_keep();
  MakeStandaloneExe(&w, path, nullptr);
  EXPECT_EQ(proposed, "/y/last.exe");

  // The world keeps the last path until a scene is opened or a new one started.
  w.SetOutputPath("/y/last.exe");
  w.new_project();
  EXPECT_EQ(w.GetOutputPath(), "");
  CBaseWorld other;
  const std::string scene = (dir.path() / "other.lfd").string();
  ASSERT_EQ(other.save_project(scene, nullptr), 1);
  w.SetOutputPath("/y/last.exe");
  ASSERT_EQ(w.open_project(scene), 1);
  EXPECT_EQ(w.GetOutputPath(), "");
}

// ---------------------------------------------------------------- a stand-in archiver

class StandaloneFake : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    inst_ = dir.path() / "inst";
    const std::string preset = lftest::TempDir::read(filefun::get_module_path() + "SysDataE/preset.ini");
    ASSERT_FALSE(preset.empty());
    dir.write("inst/SysDataE/preset.ini", preset);
    dir.write("inst/LFD-Player.exe", "#!/bin/sh\n");
    fs::permissions(inst_ / "LFD-Player.exe", fs::perms(0755));
    for (const char* f : {"liba.so", "liblfdstudio_core.so", "other.dll", "notes.txt", "lfsfx.dll"})
      dir.write(std::string("inst/") + f, f);
    dir.write("inst/SysDataR/x/y.txt", "y");
    record_ = dir.path() / "record.txt";
    old_inst_ = appinfo::set_install_path(inst_.string());
    out_ = (dir.path() / "out" / "hall.exe").string();
    fs::create_directories(dir.path() / "out");
    scene_ = std::make_unique<SceneWorld>(dir.path());
    ASSERT_TRUE(scene_->ok);
  }
  void TearDown() override { appinfo::set_install_path(old_inst_); }

  // The stand-in archiver: records its arguments, its working folder and the
  // files it was given, then does what `then` says.
  void write_archiver(const std::string& then) {
    dir.write("inst/pak.dll", "#!/bin/sh\n{ printf '%s\\n' \"$@\"; pwd; find . -type f | sort; } > '" +
                                  record_.string() + "'\n" + then + "\n");
    fs::permissions(inst_ / "pak.dll", fs::perms(0755));
  }
  // The pack folders left in the editor's temporary folder.
  std::vector<std::string> pack_folders() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(appinfo::get_lfd_temp_path()))
      if (e.path().filename().string().rfind("~pak", 0) == 0) out.push_back(e.path().string());
    return out;
  }
  int build() {
    accept_output(out_);
    return MakeStandaloneExe(&scene_->w, path_, nullptr);
  }
  // A cube scene saved in "named/" naming the start-up picture and the
  // sound, opened as the scene the build takes.
  void open_scene_naming(const std::string& picture, const std::string& sound) {
    fs::create_directories(dir.path() / "named");
    const std::string scene = save_cube_scene(dir.path() / "named", picture, sound);
    ASSERT_FALSE(scene.empty());
    ASSERT_EQ(scene_->w.open_project(scene), 1);
  }

  fs::path inst_, record_;
  std::string old_inst_, out_, path_;
  std::unique_ptr<SceneWorld> scene_;
};

TEST_F(StandaloneFake, StagesTheFolderAndHandsTheArchiverExactlyItsArguments) {
  write_archiver("printf built > \"$4\"; exit 0");
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::No);
  ASSERT_EQ(build(), 1);
  EXPECT_EQ(path_, out_);

  const auto rec = lines_of(lftest::TempDir::read(record_));
  ASSERT_GE(rec.size(), 6u);
  const std::vector<std::string> args(rec.begin(), rec.begin() + 5);
  EXPECT_EQ(args, (std::vector<std::string>{"a", std::string("-hp") + LF_PAK_PASSWORD,
                                            "-sfx" + (inst_ / "lfsfx.dll").string(), out_, "hall"}));
  const std::string temp = appinfo::get_lfd_temp_path();
  EXPECT_TRUE(std::regex_match(rec[5], std::regex(std::regex_replace(temp, std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                                     R"(\$&)") +
                                                  "~pak[0-9]+")))
      << rec[5];

  std::set<std::string> files(rec.begin() + 6, rec.end());
  std::set<std::string> dds;
  for (auto it = files.begin(); it != files.end();) {
    if (it->rfind("./hall/DATA/demo_textures/", 0) == 0 && filefun::is_file_type(*it, ".dds")) {
      dds.insert(*it);
      it = files.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(dds.size(), 1u);
  EXPECT_EQ(files, (std::set<std::string>{"./hall/BIN/LFD-Player.exe", "./hall/BIN/liba.so", "./hall/BIN/other.dll",
                                          "./hall/BIN/SysDataR/x/y.txt", "./hall/DATA/demo.lfd",
                                          "./hall/DATA/demo.ini", "./hall/DATA/demo.script"}));
  EXPECT_TRUE(pack_folders().empty());
  // The open scene is still the saved one, unchanged.
  EXPECT_EQ(scene_->w.get_project_filename(), scene_->scene);
  EXPECT_EQ(scene_->w.is_project_need_save(), 0);
}

// The files a scene names besides its textures go into the build with it:
// the start-up picture and the sounds lie beside the saved scene, in its
// texture folder, wherever they were on the building machine.
TEST_F(StandaloneFake, ThePictureAndTheSoundsGoWithTheScene) {
  write_archiver("printf built > \"$4\"; exit 0");
  std::vector<std::uint32_t> px(8 * 8, 0xFF336699u);
  const auto bmp = platform::imageio::encode_bmp24(px.data(), 8, 8, 8, true);
  const std::string picture = dir.write("pics/intro.bmp", std::string(bmp.begin(), bmp.end())).string();
  const std::string sound = lftest::write_wav(dir.path() / "sounds" / "bird.wav", 800);
  ASSERT_NO_FATAL_FAILURE(open_scene_naming(picture, sound));
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::No);
  ASSERT_EQ(build(), 1) << ::testing::PrintToString(boxes.texts());
  const auto rec = lines_of(lftest::TempDir::read(record_));
  const std::set<std::string> files(rec.begin() + std::min<std::size_t>(rec.size(), 6), rec.end());
  EXPECT_TRUE(files.count("./hall/DATA/demo_textures/intro.bmp")) << ::testing::PrintToString(files);
  EXPECT_TRUE(files.count("./hall/DATA/demo_textures/bird.wav")) << ::testing::PrintToString(files);
}

// A picture or sound the scene names that is gone by the time of the build
// (its folder renamed, say): the build still succeeds, the log names what
// is missing as the user knows it and where the user had it (never the
// build's own folder), and the success question says the program lacks it.
TEST_F(StandaloneFake, WhatTheSceneNamesButIsGoneIsToldWithTheSuccess) {
  write_archiver("printf built > \"$4\"; exit 0");
  const std::string picture = (dir.path() / "pics" / "intro.bmp").string();
  const std::string sound = (dir.path() / "sounds" / "bird.wav").string();
  ASSERT_NO_FATAL_FAILURE(open_scene_naming(picture, sound));
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::No);
  ASSERT_EQ(build(), 1) << ::testing::PrintToString(boxes.texts());
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{out_ + " \n\n文件大小 = 0.000 M \n\n编译Exe文件成功!\n\n"
                                                           "但生成的程序缺少以下文件 (编译时找不到):\n声音文件: " +
                                                    sound + "\n介绍图片: " + picture + "\n\n你是否希望现在对它进行测试?"});
  EXPECT_TRUE(scene_->logged(log_warning, "声音文件不存在, 没有随场景保存: " + sound + " (No such file or directory)"));
  EXPECT_TRUE(scene_->logged(log_warning, "介绍图片不存在, 没有随场景保存: " + picture + " (No such file or directory)"));
  for (const std::string& line : scene_->log_texts()) EXPECT_EQ(line.find("~pak"), std::string::npos) << line;
  // Nothing went into the build in their place.
  const auto rec = lines_of(lftest::TempDir::read(record_));
  for (std::size_t i = std::min<std::size_t>(rec.size(), 6); i < rec.size(); ++i) {
    EXPECT_EQ(rec[i].find("intro"), std::string::npos) << rec[i];
    EXPECT_EQ(rec[i].find("bird"), std::string::npos) << rec[i];
  }
}

// The scene's pictures that cannot be read when it is built (not there, a
// named pipe, a folder or a device by a picture's name): the build still
// succeeds, the success question lists each once under what the program
// lacks, however many models use it, and the log names each with why. It
// said the build went well with no word of them before. The build never
// waits on the named pipe.
TEST_F(StandaloneFake, PicturesThatCannotBeReadAreListedWithTheSuccess) {
  write_archiver("printf built > \"$4\"; exit 0");
  const fs::path pics = dir.path() / "pics";
  fs::create_directories(pics);
  const std::string missing = (pics / "gone.png").string();
  lftest::NamedPipe pipe(pics / "wall.png");
  const std::string folder = (pics / "floor.png").string();
  fs::create_directories(folder);
  const std::string device = (pics / "screen.png").string();
  fs::create_symlink("/dev/null", device);
  fs::create_directories(dir.path() / "named");
  const std::string scene = save_cube_scene(dir.path() / "named");
  ASSERT_FALSE(scene.empty());
  {
    CBaseWorld w;
    ASSERT_EQ(w.open_project(scene), 1);
    // The pipe's picture on two models.
    for (const std::string& picture : {missing, pipe.str(), folder, device, pipe.str()}) {
      auto mesh = IMesh::create_from_sys_mesh(w.core, meshgen::make_box(5.0f, 5.0f, 5.0f), nullptr);
      ITexture* t = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
      t->enable_texture(1);
      t->create_tex_file(picture.c_str(), nullptr, CTexFileCreateOpt(), 0);
      auto m = IModel::create_empty(&w, "box");
      m->set_main_mesh(mesh);
      w.model_scene.models.push_back(m);
    }
    ASSERT_EQ(w.save_project(scene, nullptr), 1);
  }
  ASSERT_EQ(scene_->w.open_project(scene), 1);
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::No);
  ASSERT_EQ(build(), 1) << ::testing::PrintToString(boxes.texts());
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{out_ + " \n\n文件大小 = 0.000 M \n\n编译Exe文件成功!\n\n"
                                                           "但生成的程序缺少以下文件 (编译时找不到):\n贴图: " +
                                                    missing + "\n贴图: " + pipe.str() + "\n贴图: " + folder +
                                                    "\n贴图: " + device + "\n\n你是否希望现在对它进行测试?"});
  for (const std::string& line :
       {"贴图不存在, 没有随场景保存: " + missing + " (No such file or directory)",
        "贴图无法读取, 没有随场景保存: " + pipe.str() + " (是命名管道, 不是普通文件, 无法读取)",
        "贴图无法读取, 没有随场景保存: " + folder + " (是文件夹, 不是文件)",
        "贴图无法读取, 没有随场景保存: " + device + " (是设备, 不是普通文件, 无法读取)"}) {
    std::size_t n = 0;
    for (const CLogItem* i : scene_->w.core->log->get_logs())
      n += i->get_level() == log_warning && i->get_text() == line;
    EXPECT_EQ(n, 1u) << line;
  }
  // Nothing went into the build in their place.
  const auto rec = lines_of(lftest::TempDir::read(record_));
  for (std::size_t i = std::min<std::size_t>(rec.size(), 6); i < rec.size(); ++i)
    for (const char* name : {"gone", "wall", "floor", "screen"})
      EXPECT_EQ(rec[i].find(name), std::string::npos) << rec[i];
  EXPECT_FALSE(pipe.waited()) << "the build waited on the named pipe";
}

// Every end of the archiver but a complete output is a failed build with
// a box naming the output and why: the archiver's own reason when it gave
// one (never the pack folder's files), else what is known of its end.
TEST_F(StandaloneFake, OutcomeFollowsTheArchiversEnd) {
  struct Case {
    const char* then;
    int built;
    const char* box;     // the box after the output path
    const char* logged;  // a level-4 line before the final one ("" none)
  };
  const std::vector<Case> cases{
      {"printf built > \"$4\"; exit 0", 1, " \n\n文件大小 = 0.000 M \n\n编译Exe文件成功! 你是否希望现在对它进行测试?", ""},
      {"printf built > \"$4\"; exit 255", 0, "", ""},
      {"exit 0", 0, ", 编译Exe文件失败 (No such file or directory)!", "Packer wrote no file: "},
      {"printf built > \"$4\"; exit 3", 0, ", 编译Exe文件失败 (Packer failed with exit code 3)!",
       "Packer failed with exit code 3: "},
      {"kill -9 $$", 0, ", 编译Exe文件失败 (Killed)!", "Packer ended by signal 9: "},
      {"echo \"pak: $4: No space left on device\" >&2; exit 2", 0, ", 编译Exe文件失败 (No space left on device)!",
       "Packer failed with exit code 2: "},
      {"echo \"pak: hall/DATA/demo.lfd: Input/output error\" >&2; exit 2", 0,
       ", 编译Exe文件失败 (Input/output error)!", "Packer failed with exit code 2: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.then);
    fs::remove(out_);
    write_archiver(c.then);
    lftest::MessageBoxRecorder boxes;
    boxes.answer(Answer::No);
    EXPECT_EQ(build(), c.built);
    const std::string box = *c.box ? out_ + c.box : std::string("压缩过程被用户中断，打包失败!");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{box});
    if (*c.logged) {
      EXPECT_TRUE(std::any_of(scene_->w.core->log->get_logs().begin(), scene_->w.core->log->get_logs().end(),
                              [&](const CLogItem* i) {
                                return i->get_level() == log_error && i->get_text().rfind(c.logged + out_, 0) == 0;
                              }));
    }
    EXPECT_TRUE(scene_->logged(c.built ? log_info : log_error,
                               (c.built ? "Build EXE Ok! " : "Failed to build EXE! ") + out_));
    EXPECT_TRUE(pack_folders().empty());
  }
}

// The scene goes into the build as a file of the build's own in a private
// pack folder: when that copy cannot be written (here a file size limit the
// scene file outgrows), the box says the build's temporary folder could
// not take it, with the system's reason, and that the open scene did not
// change; never the pack folder or a temporary name.
TEST_F(StandaloneFake, AFailedCopyOfTheSceneIsTheTemporaryFoldersAndLeavesTheSceneAlone) {
  write_archiver("printf built > \"$4\"; exit 0");
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 512;  // more than every staged file but the scene's
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  lftest::MessageBoxRecorder boxes;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const int built = build();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(built, 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"场景副本保存失败\n编译用的临时文件夹 " + dir.tmp().string() +
                                                    " 已满或无法写入 (File too large)。\n场景文件 " + scene_->scene +
                                                    " 没有改变。"});
  EXPECT_TRUE(scene_->logged(log_error, "Failed to build EXE! " + out_));
  EXPECT_FALSE(fs::exists(record_));
  EXPECT_TRUE(pack_folders().empty());
}

// /proc/<pid>/stat state: nothing when the process is gone.
std::optional<char> process_state(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return std::nullopt;
  const std::size_t paren = line.rfind(')');
  if (paren == std::string::npos || paren + 2 >= line.size()) return std::nullopt;
  return line[paren + 2];
}

TEST_F(StandaloneFake, TheTestRunIsOursAndReapedWhenItEnds) {
  // The built file records its process and its parent, then ends.
  const fs::path ran = dir.path() / "ran.txt";
  write_archiver("printf '#!/bin/sh\\necho $$ $PPID > \"%s.part\" && mv \"%s.part\" \"%s\"\\n' '" + ran.string() +
                 "' '" + ran.string() + "' '" + ran.string() + "' > \"$4\"; chmod 755 \"$4\"; exit 0");
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::Yes);
  ASSERT_EQ(build(), 1);
  ASSERT_TRUE(lftest::wait_until([&] { return fs::exists(ran); }));
  long pid = 0, parent = 0;
  std::istringstream(lftest::TempDir::read(ran)) >> pid >> parent;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(parent, static_cast<long>(::getpid()));
  // Ended, it is waited for: no zombie stays with us.
  EXPECT_TRUE(lftest::wait_until([&] { return !process_state(pid); })) << "state " << process_state(pid).value_or('?');
}

TEST_F(StandaloneFake, MissingOrBrokenProgramsFailWithTheirMessages) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> boxes;
  };
  const std::vector<Case> cases{
      {"stub missing", [this]() { fs::remove(inst_ / "lfsfx.dll"); }, {"sfx not found!", "Error sfx file not exist!"}},
      {"archiver missing", [this]() { fs::remove(inst_ / "pak.dll"); }, {"Packer File Not Exist!"}},
      {"archiver not executable", [this]() { fs::permissions(inst_ / "pak.dll", fs::perms(0644)); }, {"Error Invoke!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_archiver("printf built > \"$4\"; exit 0");
    dir.write("inst/lfsfx.dll", "stub");
    c.prepare();
    lftest::MessageBoxRecorder boxes;
    EXPECT_EQ(build(), 0);
    EXPECT_EQ(boxes.texts(), c.boxes);
    EXPECT_FALSE(fs::exists(record_));
    EXPECT_TRUE(scene_->logged(log_error, "Failed to build EXE! " + out_));
    EXPECT_TRUE(pack_folders().empty());
  }
}

TEST_F(StandaloneFake, UnusableNameOrTakenPackFolderIsHandledSafely) {
  write_archiver("printf built > \"$4\"; exit 0");
  for (const char* name : {"/x/.exe", "/x/...exe"}) {
    SCOPED_TRACE(name);
    lftest::MessageBoxRecorder boxes;
    accept_output(dir.path().string() + name);
    std::string path;
    EXPECT_EQ(MakeStandaloneExe(&scene_->w, path, nullptr), 0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Can't create pak path!"});
    EXPECT_FALSE(fs::exists(record_));
  }

  // A path relative to our working folder is taken from there, not from
  // the pack folder the archiver runs in.
  {
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    lftest::MessageBoxRecorder boxes;
    boxes.answer(Answer::No);
    accept_output("out/rel.exe");
    std::string path;
    const int built = MakeStandaloneExe(&scene_->w, path, nullptr);
    fs::current_path(cwd);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(path, (dir.path() / "out" / "rel.exe").string());
    EXPECT_EQ(lftest::TempDir::read(dir.path() / "out" / "rel.exe"), "built");
  }

  // Every number the generator gives next is taken: those folders are left
  // alone, the build takes a later one.
  const std::string temp = appinfo::get_lfd_temp_path();
  std::srand(7);
  std::vector<std::string> taken;
  for (int i = 0; i < 3; ++i) taken.push_back(temp + "~pak" + std::to_string(std::rand()));
  for (const std::string& t : taken) dir.write(fs::path(t).lexically_relative(dir.path()).string() + "/keep", "k");
  std::srand(7);
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::No);
  ASSERT_EQ(build(), 1);
  for (const std::string& t : taken) EXPECT_EQ(lftest::TempDir::read(t + "/keep"), "k");
  EXPECT_EQ(pack_folders().size(), taken.size());
}

// ---------------------------------------------------------------- from the File menu

// The editor's frame on its world, the user building from the File menu with
// the installation's own player, stub and archiver: a scene of one textured
// cube opened as the user opens it.
class StandaloneMenu : public FrameTest {
 protected:
  void SetUp() override {
    // The packed player's leak report (sanitizer builds) is not these tests' concern.
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8});
    ASSERT_TRUE(open_frame());
    ASSERT_NO_FATAL_FAILURE(start_world(WorldDevice::windowed));

    fs::create_directories(dir.path() / "scenes");
    scene_ = save_cube_scene(dir.path() / "scenes");
    ASSERT_FALSE(scene_.empty());
    lftest::FileDialogScript dialogs;
    dialogs.accept({scene_});
    frame->OnFileOpen();
    ASSERT_EQ(world->get_project_filename(), scene_);
  }
  void TearDown() override {
    close_frame();
    gfx::set_display_mode_override(std::nullopt);
    FrameTest::TearDown();
  }

  // 编译独立执行Exe文件... from the File menu, the output dialog taking the path.
  void build_from_menu(const std::string& out) {
    accept_output(out);
    ASSERT_TRUE(frame->OnCommand(ID_MAKE_STANDALONE_EXE));
  }

  // 项目设置 > 启动窗口: the picture chosen with 介绍图片's 选择..., 显示启动窗口
  // ticked, and the dialog closed with 确定.
  void show_startup_picture(const fs::path& picture) {
    lftest::FileDialogScript dialogs;
    dialogs.accept({picture.string()});
    studiotest::when_modal<CDlgMainSetup>([](CDlgMainSetup* d) {
      QTabBar* tabs = d->GetTab()->GetTabBar();
      QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
      CDlgEditStartup* page = d->GetStartupPage();
      page->findChild<QAbstractButton*>(QStringLiteral("ctl_3439"))->click();  // 选择...
      page->findChild<QAbstractButton*>(QStringLiteral("ctl_3625"))->click();  // 显示启动窗口
      d->findChild<QAbstractButton*>(QStringLiteral("ctl_1"))->click();
    });
    ASSERT_TRUE(frame->OnCommand(ID_PROJECT_SETUP));
  }

  bool logged(log_level level, const std::string& text) const {
    for (const CLogItem* i : world->core->log->get_logs())
      if (i->get_level() == level && i->get_text() == text) return true;
    return false;
  }

  std::string scene_;
};

// A build onto a disk without room for the new program, or into a folder
// that cannot be written, keeps the user's old program byte for byte and
// leaves no part of the new one; its box names the output and the system's
// reason.
TEST_F(StandaloneMenu, AFailedBuildKeepsTheOldProgramAndSaysWhy) {
  owndisk::ThreadMounts mounts;
  if (!mounts.ok()) GTEST_SKIP() << "no mount namespace for the test thread";
  enum class Disk { full, read_only };
  struct Case {
    const char* name;
    Disk disk;
    bool old_program;
    const char* says;  // after the output's path
  };
  const Case cases[] = {
      {"full disk, an old program", Disk::full, true, ", 该文件已存在，并且无法覆盖 (No space left on device)!"},
      {"full disk, no program yet", Disk::full, false, ", 编译Exe文件失败 (No space left on device)!"},
      {"read-only folder, an old program", Disk::read_only, true,
       ", 该文件已存在，并且无法覆盖 (Read-only file system)!"},
      {"read-only folder, no program yet", Disk::read_only, false, ", 编译Exe文件失败 (Read-only file system)!"},
  };
  std::string old_program(200 * 1024, '\0');
  for (std::size_t i = 0; i < old_program.size(); ++i) old_program[i] = static_cast<char>(i * 7 + i / 251);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / ("out" + std::to_string(n++));
    fs::create_directories(folder);
    // A disk of one megabyte: the old program fits, the new one does not.
    if (c.disk == Disk::full) {
      ASSERT_TRUE(owndisk::mount_small_disk(folder, 1024 * 1024));
    }
    const std::string out = (folder / "m.exe").string();
    if (c.old_program) dir.write(fs::relative(out, dir.path()).string(), old_program);
    if (c.disk == Disk::read_only) {
      ASSERT_TRUE(owndisk::make_read_only(folder));
    }

    lftest::MessageBoxRecorder boxes;
    boxes.answer(Answer::Yes);  // to the question whether the old program may be replaced
    // The pack folders in the temporary folder at each box: by the failure's
    // box the build has given their room back.
    std::vector<std::size_t> packs_at_box;
    platform::ui::MessageBoxHandler recorder;
    recorder = platform::ui::set_message_box_handler([&](const platform::ui::MessageBoxRequest& r) {
      std::size_t packs = 0;
      for (const auto& e : fs::directory_iterator(appinfo::get_lfd_temp_path()))
        packs += e.path().filename().string().rfind("~pak", 0) == 0;
      packs_at_box.push_back(packs);
      return recorder(r);
    });
    build_from_menu(out);
    platform::ui::set_message_box_handler(recorder);
    std::vector<std::string> expected;
    if (c.old_program) expected.push_back(out + "\n\n该文件已存在，是否覆盖？");
    expected.push_back(out + c.says);
    EXPECT_EQ(boxes.texts(), expected);
    ASSERT_FALSE(packs_at_box.empty());
    EXPECT_EQ(packs_at_box.back(), 0u) << "the failure's box showed while the pack folder still took its room";
    EXPECT_EQ(lftest::TempDir::names_in(folder), c.old_program ? std::set<std::string>{"m.exe"} : std::set<std::string>{});
    if (c.old_program) {
      EXPECT_TRUE(lftest::TempDir::read(out) == old_program) << "the old program changed";
    }
    EXPECT_TRUE(logged(log_error, "Failed to build EXE! " + out));
  }
}

// The start-up picture of the test below: a red left half and a blue right
// half, at the size the start-up window shows.
constexpr QRgb kPictureLeft = 0xFFDC1414u;
constexpr QRgb kPictureRight = 0xFF1414DCu;

std::string startup_picture_bytes() {
  const int w = CDlgStartup::kPictureWidth, h = CDlgStartup::kPictureHeight;
  std::vector<std::uint32_t> px(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[std::size_t(y) * w + x] = x < w / 2 ? kPictureLeft : kPictureRight;
  const auto bytes = platform::imageio::encode_bmp24(px.data(), w, h, std::size_t(w), true);
  return std::string(bytes.begin(), bytes.end());
}

// Whether the screen shows the start-up picture: nearly all of both its halves.
bool screen_shows_startup_picture() {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
  auto near = [](QRgb p, QRgb want) {
    return std::abs(qRed(p) - qRed(want)) < 12 && std::abs(qGreen(p) - qGreen(want)) < 12 &&
           std::abs(qBlue(p) - qBlue(want)) < 12;
  };
  long left = 0, right = 0;
  for (int y = 0; y < shot.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
    for (int x = 0; x < shot.width(); ++x) {
      left += near(line[x], kPictureLeft);
      right += near(line[x], kPictureRight);
    }
  }
  const long half = long(CDlgStartup::kPictureWidth / 2) * CDlgStartup::kPictureHeight;
  return left > half * 9 / 10 && right > half * 9 / 10;
}

// Starts a program as the user starts it (its start-up window then waits
// for the user), waits until the screen shows the start-up picture, and
// ends the program. Whether the picture showed.
bool shows_startup_picture(const std::string& program, const std::vector<std::string>& args,
                           const std::string& temp_folder) {
  const std::string old_tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", temp_folder.c_str(), 1);
  long pid = 0;
  const bool started = platform::process::start_child(program, args, {}, &pid);
  setenv("TMPDIR", old_tmp.c_str(), 1);
  if (!started) {
    ADD_FAILURE() << "could not start " << program;
    return false;
  }
  const bool shown = lftest::wait_until(screen_shows_startup_picture, lftest::kProgramWaitMs);
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_TRUE(lftest::wait_until([&] { return !process_state(pid); })) << program << " did not end";
  EXPECT_TRUE(lftest::wait_until([] { return !screen_shows_startup_picture(); }));
  return shown;
}

// The start-up window's picture, chosen in 项目设置 > 启动窗口 > 介绍图片, goes
// with the scene saved with its files (另存为 with copying) and with the
// stand-alone build: once the picture's own folder is renamed, the player on
// the saved scene and the built program run from a copy elsewhere still
// show it.
TEST_F(StandaloneMenu, TheStartupPictureGoesWithTheSavedSceneAndTheBuild) {
  const fs::path picture = dir.write("pics/intro.bmp", startup_picture_bytes());
  ASSERT_NO_FATAL_FAILURE(show_startup_picture(picture));
  ASSERT_EQ(world->get_startup_info().picture, picture.string());
  ASSERT_EQ(world->get_startup_info().show, 1);

  // The build, then the scene saved with its files.
  const std::string out = (dir.path() / "out" / "hall.exe").string();
  fs::create_directories(dir.path() / "out");
  {
    lftest::MessageBoxRecorder boxes;
    boxes.answer(Answer::No);  // no test run now
    build_from_menu(out);
    ASSERT_TRUE(logged(log_info, "Build EXE Ok! " + out)) << ::testing::PrintToString(boxes.texts());
  }
  const fs::path copy = dir.path() / "copy" / "hall.lfd";
  fs::create_directories(copy.parent_path());
  {
    lftest::FileDialogScript dialogs;
    dialogs.accept({copy.string()});
    studiotest::answer_save_as(true);
    lftest::MessageBoxRecorder boxes;
    ASSERT_EQ(frame->OnFileSaveAs(), 1) << ::testing::PrintToString(boxes.texts());
  }

  // Elsewhere, without the picture's folder.
  fs::rename(picture.parent_path(), dir.path() / "pics-renamed");
  fs::create_directories(dir.path() / "elsewhere");
  fs::copy_file(out, dir.path() / "elsewhere" / "hall.exe");
  fs::remove(out);
  const fs::path temp = dir.path() / "t";
  fs::create_directories(temp);
  EXPECT_TRUE(shows_startup_picture(filefun::get_module_path() + "LFD-Player.exe", {copy.string()}, temp.string()))
      << "the player on the scene saved with its files";
  EXPECT_TRUE(shows_startup_picture((dir.path() / "elsewhere" / "hall.exe").string(), {}, temp.string()))
      << "the built program";
}

// The output name the build proposes follows the scene's name, also after
// Save As under another name; a name the user gave instead stays with the
// scene, Save As too, until another scene is opened.
TEST_F(StandaloneMenu, TheProposedNameFollowsTheSceneUnlessTheUserGaveOne) {
  const fs::path scenes = dir.path() / "scenes";
  // 编译独立执行Exe文件...: what its dialog proposes, then 取消.
  auto proposed = [this]() {
    std::string text;
    on_modal<CDlgMakePak>([&text](CDlgMakePak* d) {
      text = d->GetEdit()->text().toStdString();
      d->findChild<QAbstractButton*>(QStringLiteral("ctl_2"))->click();
    });
    EXPECT_TRUE(frame->OnCommand(ID_MAKE_STANDALONE_EXE));
    return text;
  };
  auto save_as = [this, &scenes](const char* name) {
    lftest::FileDialogScript dialogs;
    dialogs.accept({(scenes / name).string()});
    studiotest::answer_save_as(false);
    lftest::MessageBoxRecorder boxes;
    ASSERT_EQ(frame->OnFileSaveAs(), 1) << ::testing::PrintToString(boxes.texts());
    ASSERT_EQ(world->get_project_filename(), (scenes / name).string());
  };

  EXPECT_EQ(proposed(), (scenes / "hall.exe").string());
  ASSERT_NO_FATAL_FAILURE(save_as("other.lfd"));
  EXPECT_EQ(proposed(), (scenes / "other.exe").string());

  // A name of the user's own, built.
  const std::string chosen = (dir.path() / "out" / "chosen.exe").string();
  fs::create_directories(dir.path() / "out");
  {
    lftest::MessageBoxRecorder boxes;
    boxes.answer(Answer::No);  // no test run now
    build_from_menu(chosen);
    ASSERT_TRUE(logged(log_info, "Build EXE Ok! " + chosen)) << ::testing::PrintToString(boxes.texts());
  }
  EXPECT_EQ(proposed(), chosen);
  ASSERT_NO_FATAL_FAILURE(save_as("third.lfd"));
  EXPECT_EQ(proposed(), chosen);

  // Another scene opened: its own name again.
  lftest::FileDialogScript dialogs;
  dialogs.accept({scene_});
  frame->OnFileOpen();
  ASSERT_EQ(world->get_project_filename(), scene_);
  EXPECT_EQ(proposed(), (scenes / "hall.exe").string());
}

// A start-up picture that can no longer be read when the program is built
// (overwritten by a text, cut short, or made unreadable since it was
// chosen) refuses the build: one box names it and why, the log says the
// build failed, nothing is staged or packed and no program is made, where
// before the build said it succeeded and the program's start-up window
// showed an empty box.
TEST_F(StandaloneMenu, AStartupPictureThatCannotBeReadRefusesTheBuild) {
  const fs::path picture = dir.write("pics/intro.bmp", startup_picture_bytes());
  ASSERT_NO_FATAL_FAILURE(show_startup_picture(picture));
  ASSERT_EQ(world->get_startup_info().picture, picture.string());
  const std::string good = lftest::TempDir::read(picture);
  const struct {
    const char* what;
    std::string bytes;
    bool locked;
    const char* why;
  } cases[] = {
      {"a text in its place", "a shopping list, not a picture\n", false,
       "不是启动窗口能显示的图片 (能显示的是 JPEG, BMP 和 PNG 图片)"},
      {"cut short", good.substr(0, good.size() / 2), false, "图片已损坏, 无法读取 (truncated BMP pixel data)"},
      {"nobody may read it", good, true, "文件无法读取 (Permission denied)"},
  };
  const std::string out = (dir.path() / "out" / "hall.exe").string();
  fs::create_directories(dir.path() / "out");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("pics/intro.bmp", c.bytes);
    if (c.locked) {
      ::chmod(picture.c_str(), 0);
      if (::access(picture.c_str(), R_OK) == 0) {
        std::printf("[ NOTE ] a file of mode 000 is readable here (run as root): its row is left out\n");
        ::chmod(picture.c_str(), 0644);
        continue;
      }
    }
    world->core->log->clear_all();
    lftest::MessageBoxRecorder boxes;
    boxes.answer(Answer::No);  // to a test run, were one offered
    build_from_menu(out);
    ::chmod(picture.c_str(), 0644);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"无法使用图片 " + picture.string() + ":\n" + c.why +
                                                      "\n\n这是启动窗口的介绍图片 (运行 › 项目设置 › 启动窗口), "
                                                      "请另选一张图片。编译Exe文件失败!"});
    EXPECT_TRUE(logged(log_error, "介绍图片无法使用: " + picture.string() + " (" + c.why + ")"));
    EXPECT_TRUE(logged(log_error, "Failed to build EXE! " + out));
    EXPECT_FALSE(fs::exists(out));
    for (const auto& e : fs::directory_iterator(appinfo::get_lfd_temp_path()))
      EXPECT_NE(e.path().filename().string().rfind("~pak", 0), 0u) << e.path();
  }
  // The picture whole again: the build goes as before.
  dir.write("pics/intro.bmp", good);
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::No);
  build_from_menu(out);
  EXPECT_TRUE(logged(log_info, "Build EXE Ok! " + out)) << ::testing::PrintToString(boxes.texts());
}

// A sound of the scene the built program could not play (a text or a named
// pipe in its place since it was chosen) refuses the build as a start-up
// picture does: one box names it and why, the log says the build failed,
// and no program is made. The build's copy waited on the named pipe before,
// then said the build went well.
TEST_F(StandaloneMenu, ASoundThatCannotBePlayedRefusesTheBuild) {
  const fs::path folder = dir.path() / "sounded";
  fs::create_directories(folder);
  const fs::path sound = folder / "bell.wav";
  const std::string good = lftest::TempDir::read(lftest::write_wav(sound, 800));
  const std::string scene = save_cube_scene(folder, {}, sound.string());
  ASSERT_FALSE(scene.empty());
  {
    lftest::FileDialogScript dialogs;
    dialogs.accept({scene});
    frame->OnFileOpen();
  }
  ASSERT_EQ(world->get_project_filename(), scene);
  const std::string out = (dir.path() / "out" / "hall.exe").string();
  fs::create_directories(dir.path() / "out");
  auto refused = [&](const std::string& why) {
    world->core->log->clear_all();
    lftest::MessageBoxRecorder boxes;
    boxes.answer(Answer::No);  // to a test run, were one offered
    build_from_menu(out);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"无法使用声音文件 " + sound.string() + ":\n" + why +
                                                      "\n\n这是场景的声音文件 (工具 › 声音文件库), "
                                                      "请另选一个声音文件。编译Exe文件失败!"});
    EXPECT_TRUE(logged(log_error, "声音文件无法使用: " + sound.string() + " (" + why + ")"));
    EXPECT_TRUE(logged(log_error, "Failed to build EXE! " + out));
    EXPECT_FALSE(fs::exists(out));
  };
  {
    SCOPED_TRACE("a text in its place");
    dir.write("sounded/bell.wav", "a shopping list, not a sound\n");
    refused("不是本程序能播放的声音文件");
  }
  {
    SCOPED_TRACE("a named pipe in its place");
    fs::remove(sound);
    lftest::NamedPipe pipe(sound);
    refused("是命名管道, 不是普通文件, 无法读取");
    EXPECT_FALSE(pipe.waited()) << "the build waited on the named pipe";
  }
  // The sound whole again: the build goes as before.
  dir.write("sounded/bell.wav", good);
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::No);
  build_from_menu(out);
  EXPECT_TRUE(logged(log_info, "Build EXE Ok! " + out)) << ::testing::PrintToString(boxes.texts());
}

// ---------------------------------------------------------------- the real programs

// The entries (name and permissions) of the archive behind the stub, read
// with the password; empty when it cannot be read whole.
std::map<std::string, int> archive_entries(const std::string& file) {
  std::map<std::string, int> out;
  archive* a = archive_read_new();
  archive_read_support_format_zip_seekable(a);
  archive_read_add_passphrase(a, LF_PAK_PASSWORD);
  bool ok = archive_read_open_filename(a, file.c_str(), 65536) == ARCHIVE_OK;
  archive_entry* e;
  while (ok) {
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    ok = r == ARCHIVE_OK && archive_read_data_skip(a) == ARCHIVE_OK;
    if (ok) out[archive_entry_pathname(e)] = static_cast<int>(archive_entry_perm(e));
  }
  archive_read_free(a);
  if (!ok) out.clear();
  return out;
}

// The stand-alone build of `world` into `out` (its folder made) as the user
// makes it: the output dialog answered with the path, the test run it then
// offers declined. A failure gives what the boxes said.
::testing::AssertionResult built(CBaseWorld& world, const std::string& out) {
  fs::create_directories(fs::path(out).parent_path());
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::No);
  accept_output(out);
  std::string path;
  if (MakeStandaloneExe(&world, path, nullptr) == 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ::testing::PrintToString(boxes.texts());
}

TEST(StandaloneReal, BuiltFileRunsTheSceneAndCleansUp) {
  // The packed player's leak report (sanitizer builds) is not this test's concern.
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  lftest::TempDir dir;
  SceneWorld scene(dir.path());
  ASSERT_TRUE(scene.ok);
  const std::string out = (dir.path() / "out" / "hall.exe").string();
  ASSERT_TRUE(built(scene.w, out));

  EXPECT_EQ(lftest::TempDir::read(out).substr(0, 4), "\x7f" "ELF");
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  const auto entries = archive_entries(out);
  ASSERT_FALSE(entries.empty());
  ASSERT_TRUE(entries.count("hall/BIN/LFD-Player.exe"));
  EXPECT_EQ(entries.at("hall/BIN/LFD-Player.exe"), 0755);
  EXPECT_TRUE(entries.count("hall/DATA/demo.lfd"));
  EXPECT_TRUE(entries.count("hall/BIN/liblfcore.so"));
  int dds = 0;
  for (const auto& [name, perm] : entries) {
    dds += name.rfind("hall/DATA/demo_textures/", 0) == 0 && filefun::is_file_type(name, ".dds");
    for (const char* excluded : {"/pak.dll", "/lfsfx.dll", "/liblfdstudio_core.so"})
      EXPECT_FALSE(filefun::is_file_type(name, excluded)) << name;
  }
  EXPECT_EQ(dds, 1);

  // The built file unpacks itself, the player draws the scene and writes
  // its picture, and nothing is left in the temporary folder.
  const fs::path temp = dir.path() / "t";
  fs::create_directories(temp);
  const std::string shot = (dir.path() / "shot.png").string();
  setenv("TMPDIR", temp.c_str(), 1);
  const auto r = platform::process::run(out, {"--lf-screenshot=" + shot}, lftest::kProgramWaitMs);
  setenv("TMPDIR", dir.tmp().c_str(), 1);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  const QImage img(QString::fromStdString(shot));
  ASSERT_FALSE(img.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4) colours.insert(img.pixel(x, y) & 0xFFFFFF);
  EXPECT_GT(colours.size(), 1u);
  // (The toolkit may keep its runtime folder there; no extraction folder stays.)
  for (const auto& e : fs::directory_iterator(temp))
    EXPECT_NE(e.path().filename().string().rfind("lfsfx-", 0), 0u) << e.path();
}

// The built program runs the scene's events as the player does: an address
// that is not for the web is refused, and with no info bar to show it the
// program says so on stderr.
class KilledBuildChild : public studiotest::EditorTest {};

// Run by StandaloneReal.AKilledBuildsStagingGoesAtTheNextStartNeverARunningOnes
// in a process of its own: the editor, started on a scene, builds it with
// the installation's programs in the temporary folder that test gave, until
// that test stops and kills it.
TEST_F(KilledBuildChild, BuildsUntilItIsKilled) {
  if (!lftest::in_self_run()) GTEST_SKIP() << "runs in a process of its own, started by StandaloneReal";
  const char* temp = std::getenv("LF_TEST_BUILD_TMPDIR");
  ASSERT_NE(temp, nullptr);
  setenv("TMPDIR", temp, 1);
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  fs::create_directories(dir.path() / "scenes");
  fs::create_directories(dir.path() / "out");
  const std::string scene = save_cube_scene(dir.path() / "scenes");
  ASSERT_FALSE(scene.empty());
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::No);  // no test run, should the build end before the kill
  ASSERT_TRUE(start({scene}));
  accept_output((dir.path() / "out" / "hall.exe").string());
  EXPECT_TRUE(g_mainframe->OnCommand(ID_MAKE_STANDALONE_EXE));
}

// An editor killed part-way through a build leaves its staging in its own
// working folder; the next start of the editor removes it, but never the
// folder of an editor that still runs (one stopped in the middle of its
// build), nor anything else there.
TEST(StandaloneReal, AKilledBuildsStagingGoesAtTheNextStartNeverARunningOnes) {
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  lftest::TempDir dir;
  // The editors' user data lives in the test's folder too.
  struct DataHome {
    std::optional<std::string> old;
    explicit DataHome(const fs::path& p) {
      if (const char* d = std::getenv("XDG_DATA_HOME")) old = d;
      setenv("XDG_DATA_HOME", p.c_str(), 1);
    }
    ~DataHome() {
      if (old)
        setenv("XDG_DATA_HOME", old->c_str(), 1);
      else
        unsetenv("XDG_DATA_HOME");
    }
  } data_home(dir.path() / "data");
  const fs::path work = fs::path(platform::folders::private_work_folder()) / lf::fs::kWorkFolderName;
  fs::create_directories(work / "notes");
  dir.write(fs::relative(work / "notes" / "keep.txt", dir.path()).string(), "kept");
  const std::string studio = filefun::get_module_path() + "lfd-studio";

  // The editor in a process of its own, building; found by its staging, once
  // the player is in it ("<its process>-XXXXXX/~pak<n>/hall/BIN/").
  lftest::SelfRun child;
  std::thread building([&]() {
    child = lftest::run_self("KilledBuildChild.*", {{"LF_TEST_BUILD_TMPDIR", dir.tmp().string()}},
                             3 * lftest::kProgramWaitMs);
  });
  long pid = 0;
  fs::path own;
  struct Reap {
    long& pid;
    std::thread& thread;
    ~Reap() {
      if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
      if (thread.joinable()) thread.join();
    }
  } reap{pid, building};
  const bool staged = lftest::wait_until(
      [&]() {
        std::error_code ec;
        for (fs::directory_iterator e(work, ec), end; !ec && e != end; e.increment(ec))
          for (fs::directory_iterator p(e->path(), ec), pend; !ec && p != pend; p.increment(ec))
            if (p->path().filename().string().rfind("~pak", 0) == 0 &&
                fs::exists(p->path() / "hall" / "BIN" / "LFD-Player.exe")) {
              own = e->path();
              pid = std::atol(own.filename().c_str());
              return pid > 0;
            }
        return false;
      },
      lftest::kProgramWaitMs);
  ASSERT_TRUE(staged) << "the build never staged";
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);

  // Started meanwhile, an editor leaves the stopped one's staging alone.
  auto r = platform::process::run(studio, {"--lf-first-frame"}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(lftest::TempDir::names_in(work), (std::set<std::string>{"notes", own.filename().string()}));
  std::error_code ec;
  bool player_there = false;
  for (fs::recursive_directory_iterator e(own, ec), end; !ec && e != end; e.increment(ec))
    player_there |= e->path().filename() == "LFD-Player.exe";
  EXPECT_TRUE(player_there);

  // Killed part-way, it leaves the staging behind; the next start removes it.
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  // Its run ends once the process is gone, every thread of it.
  building.join();
  pid = 0;
  EXPECT_FALSE(child.finished) << child.out;
  EXPECT_TRUE(fs::is_directory(own));
  r = platform::process::run(studio, {"--lf-first-frame"}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(lftest::TempDir::names_in(work), std::set<std::string>{"notes"});
  EXPECT_EQ(lftest::TempDir::read(work / "notes" / "keep.txt"), "kept");
}

TEST(StandaloneReal, TheBuiltProgramTellsARefusedAddressOnStderr) {
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  lftest::TempDir dir;
  SceneWorld scene(dir.path());
  ASSERT_TRUE(scene.ok);
  const std::string address = "ftp://example.com/notes.txt";
  scene.w.run_cfg.set_startup_event(IBaseEvent::create_event(EVT_OPEN_URL, CGuid(), address));
  const std::string out = (dir.path() / "out" / "hall.exe").string();
  ASSERT_TRUE(built(scene.w, out));
  std::string said;
  const auto r = platform::process::run(out, {"--lf-first-frame"}, lftest::kProgramWaitMs, {}, &said);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(said.find("LFD-Player: 网址未打开: " + address + ", 只能打开 http 或 https 网址\n"), std::string::npos) << said;
}

// The editor's own drawing of a scene: the editor's world on a device, its
// perspective view in a window of the run configuration's size looking
// through the initial camera, with the editing aids hidden.
class EditorDrawing {
 public:
  explicit EditorDrawing(const std::string& scene) {
    auto* dev = new CDevice(w.core);
    if (dev->create_windowed_device(nullptr, gfx::FMT_D24S8, 1024, 768) != 1) {
      delete dev;
      return;
    }
    w.init_3d_envment(dev);
    if (w.open_project(scene) != 1) return;
    wnd = std::make_unique<CViewWnd>(&w);
    wnd->resize(w.run_cfg.width, w.run_cfg.height);
    vp = w.layout.get(3);
    wnd->set_view(vp);
    vp->set_wnd(wnd.get());
    wnd->show();
    if (!lftest::wait_until([&] { return wnd->get_present_window()->isExposed(); })) return;
    vp->update_aera_calculations();
    w.shown_views = {vp};
    w.set_active_view(vp);
    auto* cam = dynamic_cast<ICamObj*>(w.find_obj_from_id(w.run_cfg.init_cam, -1));
    if (!cam) return;
    w.api_switch_cam(cam);
    vp->set_editing_aids(0);
    ok = true;
  }
  ~EditorDrawing() {
    if (vp) vp->set_wnd(nullptr);
    w.shown_views.clear();
    wnd.reset();
  }

  QImage picture() {
    w.update_all_views();
    const int width = vp->get_width(), height = vp->get_height();
    std::vector<std::uint32_t> px;
    if (w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, width, height}, px) != gfx::OK) return {};
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) img.setPixel(x, y, px[std::size_t(y) * width + x] | 0xFF000000u);
    return img;
  }

  CWorld w;
  std::unique_ptr<CViewWnd> wnd;
  CVport* vp = nullptr;
  bool ok = false;
};

// What a viewer of the demo must see through its first camera: the grass
// texture's green on the ground in front, a sky above the horizon that is
// the sky box's blue gradient rather than one flat colour.
void expect_textured_demo(const QImage& img) {
  ASSERT_EQ(img.size(), QSize(800, 600));
  int green = 0, total = 0;
  for (int y = 480; y < 590; y += 2)
    for (int x = 200; x < 600; x += 2, ++total) {
      const QRgb p = img.pixel(x, y);
      green += qGreen(p) > qRed(p) + 30 && qGreen(p) > qBlue(p) + 30;
    }
  EXPECT_EQ(green, total) << "ground pixels not of the grass texture";
  int blue = 0, sky = 0;
  std::set<QRgb> shades;
  for (int y = 0; y < 90; y += 2)
    for (int x = 0; x < 800; x += 8, ++sky) {
      const QRgb p = img.pixel(x, y);
      blue += qBlue(p) > qRed(p) + 40;
      shades.insert(p & 0xFFFFFFu);
    }
  EXPECT_EQ(blue, sky) << "sky pixels not of the sky box";
  EXPECT_GE(shades.size(), 8u) << "the sky is one flat colour";
}

TEST(StandaloneReal, PlayerAndBuiltFileShowTheDemoAsTheEditorDrawsIt) {
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  lftest::TempDir dir;
  const std::string bin = filefun::get_module_path();
  // A copy of the demo, as a user would build it.
  const std::string scene = studiotest::copy_of_demo(dir.path() / "scene");

  EditorDrawing editor(scene);
  ASSERT_TRUE(editor.ok);
  const QImage reference = editor.picture();
  ASSERT_EQ(reference.size(), QSize(800, 600));
  ASSERT_NO_FATAL_FAILURE(expect_textured_demo(reference));

  // Alike: at least 98% of the pixels within 12 of the editor's in each
  // channel (texture compression of the build and rasterisation at edges
  // make the rest).
  constexpr int kTolerance = 12;
  constexpr double kShare = 0.98;

  // The player alone, on the scene as the editor has it.
  const std::string plain = (dir.path() / "plain.png").string();
  const auto p = platform::process::run(bin + "LFD-Player.exe", {scene, "--lf-screenshot=" + plain}, lftest::kProgramWaitMs);
  ASSERT_TRUE(p.exited);
  ASSERT_EQ(p.exit_code, 0);
  const QImage played(QString::fromStdString(plain));
  {
    SCOPED_TRACE("the player on the scene");
    expect_textured_demo(played);
    EXPECT_GE(lftest::share_alike(played, reference, kTolerance), kShare);
  }

  // The built file: the scene saved into the build, packed, unpacked and played.
  const std::string out = (dir.path() / "out" / "demo.exe").string();
  ASSERT_TRUE(built(editor.w, out));
  const fs::path temp = dir.path() / "t";
  fs::create_directories(temp);
  const std::string shot = (dir.path() / "built.png").string();
  setenv("TMPDIR", temp.c_str(), 1);
  const auto r = platform::process::run(out, {"--lf-screenshot=" + shot}, lftest::kProgramWaitMs);
  setenv("TMPDIR", dir.tmp().c_str(), 1);
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.exit_code, 0);
  const QImage built(QString::fromStdString(shot));
  {
    SCOPED_TRACE("the built file");
    expect_textured_demo(built);
    EXPECT_GE(lftest::share_alike(built, reference, kTolerance), kShare);
  }
}

}  // namespace
