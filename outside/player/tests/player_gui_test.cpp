// LFD-Player: the scene in a window of the run configuration's size, the
// scene of a stand-alone build found beside its folder or a relative path
// from the working folder, the scene as a viewer sees it (textured, under
// its sky, without the editor's aids; a mirrored model from its outside),
// a picture run that cannot go on ending at once with its message on
// stderr, and the keys its start-up text names, typed on the keyboard.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <X11/keysym.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/file/filefun.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/process/process.h"
#include "render/material/material.h"
#include "render/texture/texture.h"
#include "testsupport/namedpipe.h"
#include "testsupport/notafile.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;

class PlayerTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    // In sanitizer builds the child's leak report is not this test's
    // concern (the toolkit's D-Bus connection cannot be unwound); the
    // world's own allocations are checked by the tests that run it in-process.
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    player_ = filefun::get_module_path() + "LFD-Player.exe";
    CBaseWorld w;
    auto m = IModel::create_empty(&w, "box01");
    m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(10.0f, 10.0f, 10.0f), nullptr));
    w.model_scene.models.push_back(m);
    w.run_cfg.set_wnd_title("大厅");
    w.run_cfg.width = 320;
    w.run_cfg.height = 240;
    // Shown only when nobody asks for a picture: the options leave it out.
    CStartupInfo si;
    si.show = 1;
    w.set_startup_info(si);
    fs::create_directories(dir.path() / "hall" / "DATA");
    scene_ = (dir.path() / "hall" / "DATA" / "demo.lfd").string();
    ASSERT_EQ(w.save_project(scene_, nullptr), 1);
    shot_ = (dir.path() / "shot.png").string();
  }

  // The picture's size when it shows more than one colour; (0, 0) otherwise.
  QSize drawn() const {
    const QImage img(QString::fromStdString(shot_));
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) colours.insert(img.pixel(x, y) & 0xFFFFFF);
    return colours.size() > 1 ? img.size() : QSize();
  }

  std::string player_, scene_, shot_;
};

TEST_F(PlayerTest, ShowsTheSceneInAWindowOfTheConfiguredSize) {
  const auto r = platform::process::run(player_, {scene_, "--lf-screenshot=" + shot_}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(drawn(), QSize(320, 240));
}

TEST_F(PlayerTest, WithoutASceneOpensTheOneBesideItsFolder) {
  // The player as a stand-alone build lays it out: BIN/ beside DATA/.
  const fs::path bin = dir.path() / "hall" / "BIN";
  fs::create_directories(bin);
  fs::copy_file(player_, bin / "LFD-Player.exe");
  const char* old = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = old ? old : "";
  setenv("LD_LIBRARY_PATH", filefun::get_module_path().c_str(), 1);
  const auto r = platform::process::run((bin / "LFD-Player.exe").string(), {"--lf-screenshot=" + shot_}, lftest::kProgramWaitMs);
  if (old)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(drawn(), QSize(320, 240));
}

// A picture the scene names that is a named pipe is refused by the texture
// loader at once: the player draws the scene without it. It waited on the
// pipe before, with no window.
TEST_F(PlayerTest, APictureThatIsANamedPipeIsRefusedAndTheSceneIsDrawn) {
  lftest::NamedPipe pipe(dir.path() / "hall" / "DATA" / "wall.png");
  {
    CBaseWorld w;
    ASSERT_EQ(w.open_project(scene_), 1);
    ASSERT_FALSE(w.model_scene.models.empty());
    IMaterial* mtl = w.model_scene.models[0]->get_main_mesh()->get_mtl();
    ASSERT_NE(mtl, nullptr);
    ITexture* t = mtl->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    CTexFileCreateOpt opt;
    opt.set_desired_tex_type(mtl->get_tex_prop_type(WTM_DIFFUSE));
    t->create_tex_file(pipe.str().c_str(), nullptr, opt, 0);
    ASSERT_EQ(w.save_project(scene_, nullptr), 1);
  }
  const auto r = platform::process::run(player_, {scene_, "--lf-screenshot=" + shot_}, lftest::kProgramWaitMs);
  EXPECT_FALSE(r.timed_out);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(drawn(), QSize(320, 240));
  EXPECT_FALSE(pipe.waited()) << "the texture loader waited on the named pipe";
}

// How often `line` stands in `text`.
std::size_t times(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

// The scene's pictures that cannot be read (not there, a named pipe, a
// folder or a device by a picture's name) are drawn without; the player,
// which has no info bar, says each on stderr once, however many models use
// it, in the words of the editor's info bar. It said nothing before.
TEST_F(PlayerTest, PicturesItCannotReadAreEachToldOnStderrOnce) {
  const fs::path data = dir.path() / "hall" / "DATA";
  const std::string missing = (data / "gone.png").string();
  lftest::NamedPipe pipe(data / "wall.png");
  const std::string folder = (data / "floor.png").string();
  fs::create_directories(folder);
  const std::string device = (data / "screen.png").string();
  fs::create_symlink("/dev/null", device);
  const std::string good = (data / "good.png").string();
  {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(qRgb(200, 40, 40));
    ASSERT_TRUE(img.save(QString::fromStdString(good)));
  }
  {
    CBaseWorld w;
    ASSERT_EQ(w.open_project(scene_), 1);
    // The pipe's picture on two models.
    for (const std::string& picture : {missing, pipe.str(), folder, device, pipe.str(), good}) {
      auto m = IModel::create_empty(&w, "box");
      m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(5.0f, 5.0f, 5.0f), nullptr));
      ITexture* t = m->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
      t->enable_texture(1);
      t->create_tex_file(picture.c_str(), nullptr, CTexFileCreateOpt(), 0);
      w.model_scene.models.push_back(m);
    }
    ASSERT_EQ(w.save_project(scene_, nullptr), 1);
  }
  for (const std::string& option : {"--lf-screenshot=" + shot_, std::string("--lf-first-frame")}) {
    SCOPED_TRACE(option);
    std::string said;
    const auto r = platform::process::run(player_, {scene_, option}, lftest::kProgramWaitMs, {}, &said);
    EXPECT_FALSE(r.timed_out);
    ASSERT_TRUE(r.exited) << said;
    EXPECT_EQ(r.exit_code, 0) << said;
    for (const std::string& line : {"LFD-Player: " + missing + ", 贴图文件未找到!\n",
                                    "LFD-Player: " + pipe.str() + ", 是命名管道, 不是普通文件, 无法读取\n",
                                    "LFD-Player: " + folder + ", 是文件夹, 不是文件\n",
                                    "LFD-Player: " + device + ", 是设备, 不是普通文件, 无法读取\n"})
      EXPECT_EQ(times(said, line), 1u) << line << "in:\n" << said;
    EXPECT_EQ(said.find(good), std::string::npos) << said;
  }
  EXPECT_EQ(drawn(), QSize(320, 240));
  EXPECT_FALSE(pipe.waited()) << "the player waited on the named pipe";
}

// Runs the program with its stderr going to a file; err gets what it wrote.
platform::process::Result run_catching_stderr(const std::string& program, const std::vector<std::string>& args,
                                              const fs::path& file, std::string& err) {
  const int saved = ::dup(2);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saved < 0 || fd < 0) {
    if (saved >= 0) ::close(saved);
    if (fd >= 0) ::close(fd);
    return {};
  }
  ::dup2(fd, 2);
  ::close(fd);
  const auto r = platform::process::run(program, args, lftest::kProgramWaitMs);
  ::dup2(saved, 2);
  ::close(saved);
  err = lftest::TempDir::read(file);
  return r;
}

// The scene's ".ini" side file that is no file (a folder, a named pipe, a
// device): the player says so on stderr, once, naming it and why in the
// reader's words, never waits on it, and draws the scene.
TEST_F(PlayerTest, ASideFileThatIsNoFileIsSaidOnStderrAndTheSceneIsDrawn) {
  using lftest::NotAFile;
  const fs::path ini = dir.path() / "hall" / "DATA" / "demo.ini";
  for (const NotAFile::Kind kind : NotAFile::kEveryKind) {
    SCOPED_TRACE(NotAFile::name(kind));
    NotAFile side(ini, kind);
    fs::remove(shot_);
    std::string err;
    const auto r = run_catching_stderr(player_, {scene_, "--lf-screenshot=" + shot_}, dir.path() / "err.txt", err);
    EXPECT_FALSE(r.timed_out);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0) << err;
    EXPECT_EQ(drawn(), QSize(320, 240));
    const std::string line = "LFD-Player: 场景附属文件读取失败: " + ini.string() + ", " + NotAFile::reader_words(kind) + "!\n";
    const std::size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(ini.string(), at + line.size()), std::string::npos) << "said more than once: " << err;
    EXPECT_FALSE(side.waited()) << "the player waited on the named pipe";
  }
}

TEST_F(PlayerTest, RelativeSceneIsTakenFromTheWorkingFolder) {
  const fs::path folder = fs::path(scene_).parent_path();
  const auto r = platform::process::run(player_, {"demo.lfd", "--lf-screenshot=" + shot_}, lftest::kProgramWaitMs, folder.string());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(drawn(), QSize(320, 240));
}

TEST_F(PlayerTest, WithNobodyToAnswerAMessageEndsThePlayerWithOne) {
  // A box would wait for an answer that never comes: the message goes to
  // stderr and the player ends at once. What is no scene file is said as
  // what it is, in the box of a file that is no scene file: a folder by a
  // scene's name, a named pipe (never waited on), a text.
  const std::string missing = (dir.path() / "gone" / "none.lfd").string();
  const std::string folder = (dir.path() / "dir.lfd").string();
  fs::create_directories(folder);
  lftest::NamedPipe pipe(dir.path() / "pipe.lfd");
  const std::string text = dir.write("notes.lfd", "a shopping list, not a scene\n").string();
  const struct {
    std::string scene, said;
  } cases[] = {
      {missing, "场景文件打开失败: " + missing},
      {folder, folder + " , 是文件夹, 不是文件!"},
      {pipe.str(), pipe.str() + " , 是命名管道, 不是普通文件, 无法读取!"},
      {text, text + " , 不是一个有效的tpk格式文件!"},
  };
  for (const auto& c : cases)
    for (const std::string& option : {"--lf-screenshot=" + shot_, std::string("--lf-first-frame")}) {
      SCOPED_TRACE(c.scene + " " + option);
      std::string err;
      const auto r = run_catching_stderr(player_, {c.scene, option}, dir.path() / "err.txt", err);
      ASSERT_TRUE(r.started);
      EXPECT_FALSE(r.timed_out);
      EXPECT_TRUE(r.exited);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
      EXPECT_EQ(err.find("文件不存在", 0) != std::string::npos, c.scene == missing) << err;
      EXPECT_FALSE(fs::exists(shot_));
    }
  EXPECT_FALSE(pipe.waited()) << "the player waited on the named pipe";
}

// Run by a user (or by a script on the user's display), a scene the player
// cannot open is said in one box, and once the box is answered the player
// ends with 1, not as a run that went well: a script can tell.
TEST_F(PlayerTest, ASceneItCannotOpenIsSaidInOneBoxAndEndsThePlayerWithOne) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  const std::string whole = lftest::TempDir::read(scene_);
  fs::create_directories(dir.path() / "dir.lfd");
  lftest::NamedPipe pipe(dir.path() / "pipe.lfd");
  const struct {
    const char* what;
    std::string scene;
  } cases[] = {
      {"missing", (dir.path() / "gone" / "none.lfd").string()},
      {"cut short", dir.write("cut.lfd", whole.substr(0, whole.size() / 2)).string()},
      {"a text", dir.write("notes.lfd", "a shopping list, not a scene\n").string()},
      {"a folder", (dir.path() / "dir.lfd").string()},
      {"a named pipe", pipe.str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::process::Result r;
    std::atomic<bool> ended{false};
    std::thread player([&]() {
      r = platform::process::run(player_, {c.scene}, lftest::kProgramWaitMs);
      ended = true;
    });
    // Each box it shows is answered with OK (Enter, the pointer on the box
    // as the keyboard follows it here) until the player has ended.
    std::set<unsigned long> boxes;
    const bool done = lftest::wait_until([&]() {
      if (ended) return true;
      if (const unsigned long box = lftest::shown_window("LFD-Player")) {
        lftest::move_pointer(box, 10, 10);
        lftest::HeldKey enter(XK_Return);
        boxes.insert(box);
      }
      return false;
    }, lftest::kProgramWaitMs);
    player.join();
    EXPECT_TRUE(done) << "the player did not end";
    EXPECT_EQ(boxes.size(), 1u) << "one failure, one box";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 1);
  }
  EXPECT_FALSE(pipe.waited()) << "the player waited on the named pipe";
}

// The start-up window's picture is one the scene names: one that cannot be
// read leaves the box empty, the window shows at once and stderr names the
// picture and why, in the words of the build's log line for it (it said
// nothing before). A named pipe was waited on before, with no window.
// Escape closes the window and the player.
TEST_F(PlayerTest, AStartUpPictureThatCannotBeReadIsToldOnStderrAndNotWaitedOn) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  const fs::path data = dir.path() / "hall" / "DATA";
  lftest::NamedPipe pipe(data / "welcome.png");
  fs::create_directories(data / "folder.png");
  fs::create_symlink("/dev/null", data / "device.png");
  const struct {
    const char* what;
    std::string picture;
    std::string why;
  } cases[] = {
      {"a named pipe", pipe.str(), "是命名管道, 不是普通文件, 无法读取"},
      {"a folder", (data / "folder.png").string(), "是文件夹, 不是文件"},
      {"a device", (data / "device.png").string(), "是设备, 不是普通文件, 无法读取"},
      {"not there", (data / "gone.png").string(), "文件无法读取 (No such file or directory)"},
      {"a text", dir.write("hall/DATA/notes.png", "a shopping list, not a picture\n").string(),
       "不是启动窗口能显示的图片 (能显示的是 JPEG, BMP 和 PNG 图片)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      CBaseWorld w;
      ASSERT_EQ(w.open_project(scene_), 1);
      CStartupInfo si;
      si.show = 1;
      si.title = "欢迎来到大厅";
      si.picture = c.picture;
      w.set_startup_info(si);
      ASSERT_EQ(w.save_project(scene_, nullptr), 1);
    }
    platform::process::Result r;
    std::string said;
    std::atomic<bool> ended{false};
    std::thread player([&]() {
      r = platform::process::run(player_, {scene_}, lftest::kProgramWaitMs, {}, &said);
      ended = true;
    });
    bool shown = false;
    const bool done = lftest::wait_until([&]() {
      if (ended) return true;
      if (const unsigned long window = lftest::shown_window("欢迎来到大厅")) {
        shown = true;
        lftest::move_pointer(window, 10, 10);
        lftest::HeldKey escape(XK_Escape);
      }
      return false;
    }, lftest::kProgramWaitMs);
    player.join();
    EXPECT_TRUE(done) << "the player did not end";
    EXPECT_TRUE(shown) << "no start-up window";
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(times(said, "LFD-Player: 介绍图片无法使用: " + c.picture + " (" + c.why + ")\n"), 1u) << said;
  }
  EXPECT_FALSE(pipe.waited()) << "the start-up window waited on the named pipe";
}

// A picture into a folder that is not there: nothing is made, and the file
// and the system's reason are said on stderr.
TEST_F(PlayerTest, APictureThatCannotBeWrittenIsSaidWithItsFileAndReason) {
  const std::string shot = (dir.path() / "gone" / "shot.png").string();
  std::string err;
  const auto r = run_catching_stderr(player_, {scene_, "--lf-screenshot=" + shot}, dir.path() / "err.txt", err);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(err.find(shot + ": "), std::string::npos) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

// One colour, as a picture file.
std::string write_plain(const fs::path& file, QRgb colour) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(colour);
  return img.save(QString::fromStdString(file.string())) ? file.string() : std::string();
}

TEST_F(PlayerTest, ShowsTheSceneAsAViewerSeesIt) {
  // A red ground under a blue sky, seen through the initial camera, with a
  // second camera standing on the ground in front of it.
  const std::string red = write_plain(dir.path() / "red.png", qRgb(200, 40, 40));
  const std::string blue = write_plain(dir.path() / "blue.png", qRgb(40, 90, 200));
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(blue.empty());
  {
    CBaseWorld w;
    auto mesh = IMesh::create_from_sys_mesh(w.core, meshgen::make_plane(1000.0f, 4.0f), nullptr);
    gfx::Material& c = mesh->get_mtl()->get_color();
    c.diffuse = c.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    ITexture* t = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(red.c_str(), nullptr, CTexFileCreateOpt(), 0);
    auto ground = IModel::create_empty(&w, "ground");
    ground->set_main_mesh(mesh);
    w.model_scene.models.push_back(ground);
    auto sky = ISkybox::create_empty(&w);
    for (int f = 0; f < ISkybox::FACE_COUNT; ++f) sky->get_tex(f)->create_tex_file(blue.c_str(), nullptr, CTexFileCreateOpt(), 0);
    w.skybox_scene.set_sky_box(sky);
    CCamera eye;
    eye.set_view_params(VEC(0.0f, 100.0f, -300.0f), VEC(0.0f, 0.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
    eye.set_proj_params(60.0f, 1.0f, 20000.0f);
    auto first = ICamObj::create_simple(&w, "Camera1", eye);
    CCamera other;
    other.set_view_params(VEC(0.0f, 10.0f, -100.0f), VEC(0.0f, 10.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
    w.cam_scene.cams.push_back(first);
    w.cam_scene.cams.push_back(ICamObj::create_simple(&w, "Camera2", other));
    w.run_cfg.init_cam = first->get_id();
    w.run_cfg.width = 320;
    w.run_cfg.height = 240;
    ASSERT_EQ(w.save_project(scene_, nullptr), 1);
  }
  const auto r = platform::process::run(player_, {scene_, "--lf-screenshot=" + shot_}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.exit_code, 0);
  const QImage img(QString::fromStdString(shot_));
  ASSERT_EQ(img.size(), QSize(320, 240));
  // The ground below the horizon: every pixel the texture's red, with no
  // grid line or camera shape over it.
  int off = 0;
  for (int y = 100; y < 230; ++y)
    for (int x = 0; x < 320; ++x) {
      const QRgb p = img.pixel(x, y);
      off += !(qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60);
    }
  EXPECT_EQ(off, 0) << "ground pixels not of the ground's texture";
  // The sky box above it.
  int sky = 0;
  for (int x = 0; x < 320; ++x) {
    const QRgb p = img.pixel(x, 10);
    sky += qBlue(p) > qRed(p) + 60;
  }
  EXPECT_EQ(sky, 320) << "sky pixels not of the sky's texture";
}

// The player draws a model whose matrix mirrors it from the outside, lit
// where the sun falls: a box mirrored about its centre is the box.
TEST_F(PlayerTest, AMirroredBoxShowsAsTheBox) {
  auto picture_of = [&](const MAT& at, const char* name) {
    {
      CBaseWorld w;
      auto m = IModel::create_empty(&w, "box01");
      m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(40.0f, 40.0f, 40.0f), nullptr));
      m->set_wts(at);
      w.model_scene.models.push_back(m);
      w.env_scene.sun_dir = 30.0f;
      CCamera eye;
      eye.set_view_params(VEC(150.0f, 130.0f, 180.0f), VEC(0.0f, 0.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
      eye.set_proj_params(60.0f, 1.0f, 2000.0f);
      auto cam = ICamObj::create_simple(&w, "Camera1", eye);
      w.cam_scene.cams.push_back(cam);
      w.run_cfg.init_cam = cam->get_id();
      w.run_cfg.width = 320;
      w.run_cfg.height = 240;
      EXPECT_EQ(w.save_project(scene_, nullptr), 1);
    }
    const std::string shot = (dir.path() / name).string();
    const auto r = platform::process::run(player_, {scene_, "--lf-screenshot=" + shot}, lftest::kProgramWaitMs);
    EXPECT_TRUE(r.exited && r.exit_code == 0);
    std::vector<std::uint32_t> px;
    const QImage img = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) px.push_back(img.pixel(x, y));
    return px;
  };
  const std::vector<std::uint32_t> plain = picture_of(MAT::get_pan_matrix(0, 0, 0), "plain.png");
  ASSERT_EQ(plain.size(), 320u * 240u);
  const std::vector<std::uint32_t> mirrored = picture_of(MAT::get_scaling_matrix(1, -1, 1), "mirrored.png");
  // Most of the picture is whatever lies behind the box; the box itself
  // covers a good part of the middle.
  const std::size_t box = lftest::pixels_not(plain, plain[0]);
  ASSERT_GT(box, 3000u);
  EXPECT_LE(lftest::pixels_apart(mirrored, plain, 6), box / 50);
}

// The keys of the player's start-up text, typed on the keyboard of a display
// without a window manager: the player takes the keyboard when its window
// shows, a held walk key walks (the picture on the screen changes) and Esc
// ends the player with 0.
TEST_F(PlayerTest, WalkKeysWalkAndEscEndsThePlayer) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  {
    // The fixture's scene without its start-up window, whose own Esc would
    // end the player before the scene ever showed, seen from near its box.
    CBaseWorld w;
    ASSERT_EQ(w.open_project(scene_), 1);
    w.set_startup_info(CStartupInfo());
    CCamera eye;
    eye.set_view_params(VEC(0.0f, 0.0f, -40.0f), VEC(0.0f, 0.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f));
    eye.set_proj_params(60.0f, 1.0f, 20000.0f);
    auto cam = ICamObj::create_simple(&w, "Camera1", eye);
    w.cam_scene.cams.push_back(cam);
    w.run_cfg.init_cam = cam->get_id();
    ASSERT_EQ(w.save_project(scene_, nullptr), 1);
  }
  platform::process::Result r;
  std::thread player([&]() { r = platform::process::run(player_, {scene_}, lftest::kProgramWaitMs); });

  lftest::FocusWindow shown;
  const bool focused = lftest::wait_until([&]() {
    shown = lftest::focus_window();
    return shown.title == "大厅";
  }, lftest::kProgramWaitMs);
  EXPECT_TRUE(focused) << "the player's window did not take the keyboard";
  if (focused) {
    QScreen* screen = QGuiApplication::primaryScreen();
    auto grab = [&]() { return screen->grabWindow(shown.id).toImage().convertToFormat(QImage::Format_RGB32); };
    QImage first;
    // Drawn: more than the background's colour.
    EXPECT_TRUE(lftest::wait_until([&]() {
      first = grab();
      return first.size() == QSize(320, 240) && first.pixel(160, 120) != first.pixel(2, 2);
    }));
    {
      lftest::HeldKey forward(XK_w);
      EXPECT_TRUE(lftest::wait_until([&]() { return lftest::share_alike(grab(), first, 12) < 0.9; }))
          << "the picture did not follow the walk";
    }
    lftest::HeldKey esc(XK_Escape);
  }
  player.join();
  EXPECT_TRUE(r.exited);
  EXPECT_FALSE(r.timed_out) << "Esc did not end the player";
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
