// Installation folders, the working folder, the texture folder of a scene,
// removing a project's working copy, and the machine information.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "platform/folders/folders.h"
#include "platform/registry/registry.h"
#include "testsupport/owndisk.h"
#include "testsupport/limitnames.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

std::string s(const fs::path& p) { return p.string(); }

// Points the installation folder elsewhere for one test.
class InstallAt {
 public:
  explicit InstallAt(const std::string& folder) : old_(appinfo::set_install_path(folder)) {}
  ~InstallAt() { appinfo::set_install_path(old_); }

 private:
  std::string old_;
};

class AppInfo : public lftest::TempEnvTest {};

TEST_F(AppInfo, InstallationFolderIsLfcoresFolder) {
  const std::string bin = appinfo::get_install_path();
  ASSERT_FALSE(bin.empty());
  EXPECT_EQ(bin.back(), '/');
  EXPECT_TRUE(fs::is_regular_file(bin + "liblfcore.so")) << bin;
  EXPECT_TRUE(fs::is_directory(appinfo::get_edit_time_path())) << "the data tree lies beside lfcore";
  EXPECT_TRUE(fs::is_directory(appinfo::get_runtime_data_path()));
  EXPECT_EQ(filefun::get_module_path(), bin);
  EXPECT_EQ(appinfo::get_sweeper_program(), bin + "sweeper");
}

TEST_F(AppInfo, FolderNamesOfAnInstallation) {
  const std::string p = s(dir.path() / "inst") + "/";
  InstallAt at(s(dir.path() / "inst"));  // the trailing '/' is added
  struct Case {
    std::function<std::string()> get;
    std::string rel;
  };
  const Case cases[] = {
      {appinfo::get_install_path, ""},
      {appinfo::get_edit_time_path, "SysDataE/"},
      {appinfo::get_preset_ini, "SysDataE/preset.ini"},
      {appinfo::get_edit_time_model_path, "SysDataE/models/"},
      {appinfo::get_edit_time_matlib_path, "SysDataE/matlib/"},
      {appinfo::get_edit_time_skybox_path, "SysDataE/skybox/"},
      {appinfo::get_edit_time_ui_path, "SysDataE/uidesign/"},
      {appinfo::get_edit_time_sun_path, "SysDataE/sun/"},
      {appinfo::get_icon_path, "SysDataE/Icons/"},
      {appinfo::get_runtime_data_path, "SysDataR/"},
      {appinfo::get_help_path, "help/"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.get(), p + c.rel);
  EXPECT_FALSE(fs::exists(dir.path() / "inst")) << "the getters create nothing";

  // The user data folders are made on demand.
  EXPECT_EQ(appinfo::get_user_data_path(), p + "Userdata/");
  EXPECT_EQ(appinfo::get_user_matlib_path(), p + "Userdata/matlib/");
  EXPECT_TRUE(fs::is_directory(dir.path() / "inst" / "Userdata" / "matlib"));
}

TEST_F(AppInfo, UserDataFoldersThatCannotBeMadeAreEmpty) {
  dir.write("inst/Userdata", "a file where the folder should be");
  InstallAt at(s(dir.path() / "inst"));
  EXPECT_EQ(appinfo::get_user_data_path(), "");
  EXPECT_EQ(appinfo::get_user_matlib_path(), "");
  fs::remove(dir.path() / "inst" / "Userdata");
  dir.write("inst/Userdata/matlib", "a file");
  EXPECT_EQ(appinfo::get_user_data_path(), s(dir.path() / "inst" / "Userdata") + "/");
  EXPECT_EQ(appinfo::get_user_matlib_path(), "");
}

// An installed copy its user may not write: what the editor writes goes to
// the user's data folder, seeded from the installation, which stays as it was.
TEST_F(AppInfo, ReadOnlyInstallationWritesIntoTheDataHome) {
  dir.write("inst/SysDataE/preset.ini", "[editors]\r\n");
  dir.write("inst/SysDataE/skybox/sea.skybox", "box");
  dir.write("inst/SysDataE/models/cube.lfd", "cube");
  fs::create_symlink("/etc/passwd", dir.path() / "inst" / "SysDataE" / "skybox" / "link");
  const fs::path inst = dir.path() / "inst";
  const fs::path home = dir.path() / "data";  // XDG_DATA_HOME of the test
  InstallAt at(s(inst));
  EXPECT_EQ(appinfo::get_writable_data_path(), s(inst) + "/") << "a writable installation is used as it is";

  fs::permissions(inst, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const std::string data = s(home / "lumenfield") + "/";
  EXPECT_EQ(appinfo::get_writable_data_path(), data);
  EXPECT_EQ(appinfo::get_edit_time_skybox_path(), data + "SysDataE/skybox/");
  EXPECT_EQ(dir.read(home / "lumenfield/SysDataE/skybox/sea.skybox"), "box") << "seeded from the installation";
  EXPECT_TRUE(fs::is_symlink(home / "lumenfield" / "SysDataE" / "skybox" / "link")) << "links are not followed";
  EXPECT_EQ(appinfo::get_preset_ini(), data + "SysDataE/preset.ini");
  EXPECT_EQ(dir.read(home / "lumenfield/SysDataE/preset.ini"), "[editors]\r\n");
  EXPECT_EQ(appinfo::get_user_matlib_path(), data + "Userdata/matlib/");
  EXPECT_TRUE(fs::is_directory(home / "lumenfield" / "Userdata" / "matlib"));
  EXPECT_EQ(appinfo::get_edit_time_model_path(), s(inst) + "/SysDataE/models/") << "what is only read stays";

  // A later change in the data home is kept: seeding happens once.
  dir.write("data/lumenfield/SysDataE/skybox/sea.skybox", "mine");
  appinfo::get_edit_time_skybox_path();
  EXPECT_EQ(dir.read(home / "lumenfield/SysDataE/skybox/sea.skybox"), "mine");
  EXPECT_FALSE(fs::exists(inst / "Userdata")) << "the installation is only read";
  fs::permissions(inst, fs::perms::owner_all, fs::perm_options::add);
}

// The failures lfcore reports while this lives.
class CopyFailures {
 public:
  CopyFailures() {
    old_ = appinfo::set_copy_failure_hook(
        [this](const std::string& target, const std::string& why) { said.push_back(target + ": " + why); });
  }
  ~CopyFailures() { appinfo::set_copy_failure_hook(old_); }
  std::vector<std::string> said;

 private:
  appinfo::copy_failure_hook old_;
};

// A data folder that is read-only, or full with room for the bytes of the
// sky box library but not for its files' pages: the copy is not there at
// all, the installation's own folder is given, the failure is reported on
// every try; once there is room, the next use makes the whole copy.
TEST_F(AppInfo, ACopyIsMadeWholeOrNotAtAllAndTriedAgainAtTheNextUse) {
  owndisk::ThreadMounts mounts;
  if (!mounts.ok()) GTEST_SKIP() << "no mount namespace for the test thread";
  const fs::path inst = dir.path() / "inst";
  for (const char* name : {"a.skybox", "a_textures/bk.png", "a_textures/preview.jpg", "b.skybox"})
    dir.write("inst/SysDataE/skybox/" + std::string(name), std::string(300, name[0]));
  fs::create_symlink("a.skybox", inst / "SysDataE" / "skybox" / "same.skybox");
  dir.write("inst/SysDataE/preset.ini", "[img_editors]\r\ncount=0\r\n");
  InstallAt at(s(inst));
  const auto no_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(inst, no_write, fs::perm_options::remove);
  const fs::path data = dir.path() / "data";
  const std::string copy = s(data / "lumenfield" / "SysDataE" / "skybox");

  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "read-only");
    fs::remove_all(data);
    fs::create_directories(data);
    std::string why;
    if (full) {
      ASSERT_TRUE(owndisk::mount_small_disk(data, 4 * 4096));
      std::ofstream(data / "filler", std::ios::binary) << std::string(3 * 4096, 'x');
      why = "No space left on device";
    } else {
      ASSERT_TRUE(owndisk::make_read_only(data));
      why = "Read-only file system";
    }
    {
      CopyFailures failures;
      EXPECT_EQ(appinfo::get_edit_time_skybox_path(), s(inst) + "/SysDataE/skybox/") << "the installation's own";
      EXPECT_EQ(failures.said, std::vector<std::string>{copy + ": " + why});
      EXPECT_EQ(lftest::TempDir::tree(data), (std::map<std::string, std::string>{})) << "nothing half-made";
      EXPECT_EQ(appinfo::get_edit_time_skybox_path(), s(inst) + "/SysDataE/skybox/");
      EXPECT_EQ(failures.said.size(), 2u) << "each use tries again";
      // A writer tries again too, and is told the copy's place and the
      // reason, never given the installation's own; telling is its own.
      const int err = full ? ENOSPC : EROFS;
      for (const std::string& asked : {s(inst) + "/SysDataE/skybox/a.skybox", copy + "/a.skybox"}) {
        const appinfo::WritePlace w = appinfo::get_place_to_write(asked);
        EXPECT_EQ(w.place, copy + "/a.skybox") << asked;
        EXPECT_EQ(w.copy, copy) << asked;
        EXPECT_EQ(w.err, err) << asked;
      }
      EXPECT_EQ(failures.said.size(), 2u) << "a writer's failure went to the hook";
      EXPECT_EQ(lftest::TempDir::tree(data), (std::map<std::string, std::string>{})) << "nothing half-made";
    }
    // Room again, with what the failed tries left.
    if (full) {
      fs::remove(data / "filler");
    } else {
      ASSERT_TRUE(owndisk::unmount(data));
    }
    CopyFailures failures;
    // The writer's try makes the copy now, and writes into it.
    const appinfo::WritePlace w = appinfo::get_place_to_write(s(inst) + "/SysDataE/skybox/");
    EXPECT_EQ(w.place, copy + "/");
    EXPECT_EQ(w.err, 0);
    EXPECT_EQ(w.copy, "");
    EXPECT_EQ(appinfo::get_edit_time_skybox_path(), copy + "/");
    EXPECT_EQ(lftest::TempDir::tree(copy), lftest::TempDir::tree(inst / "SysDataE" / "skybox"));
    EXPECT_TRUE(fs::is_symlink(fs::path(copy) / "same.skybox")) << "links are copied as links";
    EXPECT_TRUE(failures.said.empty());
    // The copy is the user's to write, though the installation is read-only.
    EXPECT_EQ(::access(copy.c_str(), W_OK), 0);
    EXPECT_EQ(::access((copy + "/a.skybox").c_str(), W_OK), 0);
    if (full) {
      ASSERT_TRUE(owndisk::unmount(data));
    }
  }
  fs::permissions(inst, fs::perms::owner_all, fs::perm_options::add);
}

// Only the writable parts of a read-only installation move to the data home
// for a writer, named below either folder; a writable installation, and
// anything else, is written where it is.
TEST_F(AppInfo, AWriterWritesTheWritablePartsInTheDataHome) {
  const fs::path inst = dir.path() / "inst";
  dir.write("inst/SysDataE/preset.ini", "[img_editors]\r\n");
  dir.write("inst/SysDataE/skybox/a.skybox", "a");
  dir.write("inst/SysDataE/models/cube.lfd", "cube");
  dir.write("inst/Userdata/matlib/m.material", "m");
  InstallAt at(s(inst));
  const std::string i = s(inst) + "/";
  const std::string d = s(dir.path() / "data" / "lumenfield") + "/";
  struct Case {
    std::string asked, read_only;  // the place given while the installation is only read
  };
  const Case cases[] = {
      {i + "SysDataE/preset.ini", d + "SysDataE/preset.ini"},
      {i + "SysDataE/skybox/", d + "SysDataE/skybox/"},
      {i + "SysDataE/skybox", d + "SysDataE/skybox"},
      {i + "SysDataE/skybox/a_textures/bk.png", d + "SysDataE/skybox/a_textures/bk.png"},
      {d + "SysDataE/skybox/b.skybox", d + "SysDataE/skybox/b.skybox"},
      {i + "Userdata/matlib/", d + "Userdata/matlib/"},
      {i + "SysDataE/uidesign/", d + "SysDataE/uidesign/"},  // none installed: its writer makes it
      {i + "SysDataE/skyboxes/x", i + "SysDataE/skyboxes/x"},
      {i + "SysDataE/preset.ini.bak", i + "SysDataE/preset.ini.bak"},
      {i + "SysDataE/models/cube.lfd", i + "SysDataE/models/cube.lfd"},
      {s(dir.path() / "elsewhere" / "x.skybox"), s(dir.path() / "elsewhere" / "x.skybox")},
  };
  CopyFailures failures;
  for (const Case& c : cases) {
    const appinfo::WritePlace w = appinfo::get_place_to_write(c.asked);
    EXPECT_EQ(w.place, c.asked) << "a writable installation is written where it is";
    EXPECT_EQ(w.err, 0);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "data"));
  fs::permissions(inst, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  for (const Case& c : cases) {
    const appinfo::WritePlace w = appinfo::get_place_to_write(c.asked);
    EXPECT_EQ(w.place, c.read_only) << c.asked;
    EXPECT_EQ(w.err, 0) << c.asked;
    EXPECT_EQ(appinfo::get_place_to_read(c.asked), c.read_only) << c.asked;
  }
  EXPECT_EQ(dir.read(d + "SysDataE/preset.ini"), "[img_editors]\r\n");
  EXPECT_EQ(dir.read(d + "SysDataE/skybox/a.skybox"), "a");
  EXPECT_EQ(dir.read(d + "Userdata/matlib/m.material"), "m");
  EXPECT_FALSE(fs::exists(d + "SysDataE/models")) << "what is only read is not copied";
  EXPECT_FALSE(fs::exists(d + "SysDataE/uidesign")) << "nothing to copy";
  EXPECT_TRUE(failures.said.empty());
  fs::permissions(inst, fs::perms::owner_all, fs::perm_options::add);
}

// A copy cut short by an editor that was ended while copying is never taken
// for the copy: the next use removes it and copies again (or, the copy
// being there, only removes it); the copy another running editor is making
// is left alone.
TEST_F(AppInfo, ACopyLeftHalfMadeByAnEndedEditorIsRemovedAtTheNextUse) {
  const fs::path inst = dir.path() / "inst";
  dir.write("inst/SysDataE/sun/s.sun", "sun");
  InstallAt at(s(inst));
  fs::permissions(inst, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The number of a process that has ended.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const fs::path sysdata = dir.path() / "data" / "lumenfield" / "SysDataE";
  const std::string dead = ".~lf-seed-" + std::to_string(gone) + "-sun";
  const std::string alive = ".~lf-seed-" + std::to_string(getppid()) + "-sun";
  for (const bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "the copy is there" : "no copy yet");
    if (copied) dir.write("data/lumenfield/SysDataE/sun/s.sun", "mine");
    dir.write("data/lumenfield/SysDataE/" + dead + "/s.sun", "s");
    dir.write("data/lumenfield/SysDataE/" + alive + "/s.sun", "s");

    CopyFailures failures;
    EXPECT_EQ(appinfo::get_edit_time_sun_path(), s(sysdata / "sun") + "/");
    EXPECT_EQ(dir.read(sysdata / "sun" / "s.sun"), copied ? "mine" : "sun");
    EXPECT_FALSE(fs::exists(sysdata / dead));
    EXPECT_TRUE(fs::exists(sysdata / alive));
    EXPECT_TRUE(failures.said.empty());
  }
  fs::permissions(inst, fs::perms::owner_all, fs::perm_options::add);
}

// Each process has its own working folder in the shared "~pmetdfl", in the
// private folder; it goes when the process is done with it.
TEST_F(AppInfo, WorkingFolderIsPrivateAndThisProcesssOwn) {
  const std::string work = appinfo::get_lfd_temp_path();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(filefun::get_last_path_name(work).rfind(std::to_string(::getpid()) + "-", 0), 0u) << work;
  EXPECT_TRUE(fs::is_directory(work));
  const std::string shared = filefun::get_up_level_path(work);
  EXPECT_EQ(filefun::get_last_path_name(shared), "~pmetdfl");
  const std::string priv = filefun::get_up_level_path(shared);
  EXPECT_EQ(priv, platform::folders::private_work_folder());
  EXPECT_EQ(filefun::get_up_level_path(priv), s(dir.tmp()) + "/") << "inside the temporary folder";
  struct stat st;
  ASSERT_EQ(lstat(priv.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << "no access for group or others";
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(appinfo::get_lfd_temp_path(), work) << "the same folder every time";
  appinfo::remove_lfd_temp_path();
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::is_directory(shared));
}

TEST_F(AppInfo, TextureFolderOfAScene) {
  EXPECT_EQ(appinfo::get_lfd_texture_path("/s/demo.lfd"), "/s/demo_textures/");
  EXPECT_EQ(appinfo::get_lfd_texture_path("C:\\s\\demo.lfd"), "C:/s/demo_textures/");
  EXPECT_EQ(appinfo::get_lfd_texture_path("/s/a.b/noext"), "/s/a.b/noext_textures/");
  // The long form gives the real spelling of a stored name.
  dir.write("Scenes/Demo.LFD", "x");
  EXPECT_EQ(appinfo::get_lfd_texture_path(s(dir.path() / "scenes/demo.lfd")),
            s(dir.path() / "Scenes/Demo_textures") + "/");
}

// A scene whose name leaves no room for "_textures" has a texture folder of
// a name that fits, its own, and the same whenever it is asked for (the
// save puts the textures there, the next open finds them there).
TEST_F(AppInfo, TextureFolderOfASceneOfTheLongestName) {
  for (const char* piece : {"一个很长的场景名称", "Hall 大厅 #2 — "}) {
    const std::string stem = lftest::name_of_bytes(piece, lftest::kNameLimit - 4);
    SCOPED_TRACE(stem);
    const std::string folder = appinfo::get_lfd_texture_path("/s/" + stem + ".lfd");
    ASSERT_EQ(folder.rfind("/s/", 0), 0u);
    const std::string name = folder.substr(3, folder.size() - 4);
    EXPECT_LE(name.size(), lftest::kNameLimit);
    EXPECT_EQ(name.substr(name.size() - 9), "_textures") << name;
    EXPECT_EQ(name.substr(0, 200), stem.substr(0, 200));
    EXPECT_EQ(appinfo::get_lfd_texture_path("/s/" + stem + ".lfd"), folder);
    EXPECT_NE(appinfo::get_lfd_texture_path("/s/" + stem.substr(0, stem.size() - 1) + "y.lfd"), folder);
  }
  // A name with room for it keeps the usual folder, up to the last byte.
  const std::string fits = lftest::name_of_bytes("大厅", lftest::kNameLimit - 9);
  EXPECT_EQ(appinfo::get_lfd_texture_path("/s/" + fits + ".lfd"), "/s/" + fits + "_textures/");
}

TEST_F(AppInfo, VideoMemoryFromTheProbesFile) {
  EXPECT_EQ(get_total_video_mem_in_bytes(), 32000000) << "no file";
  const fs::path ini = dir.config() / "lumenfield" / "gpuprobe.ini";
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"[video_card]\r\ntotal_mem=8589934592\r\n", 8589934592LL},  // beyond 32 bits
      {"[Video_Card]\ntotal_mem = 268435456\n", 268435456},
      {"[video_card]\r\ntotal_mem=-1073741824\r\n", 3221225472LL},  // written as a 32-bit "%d"
      {"[video_card]\r\ntotal_mem=0\r\n", 0},
      {"[video_card]\r\ntotal_mem=12abc\r\n", 12},
      {"[video_card]\r\ntotal_mem=abc\r\n", 0},
      {"[video_card]\r\ntotal_mem=\r\n", 32000000},
      {"[video_card]\r\nother=5\r\n", 32000000},
      {"[other]\r\ntotal_mem=5\r\n", 32000000},
  };
  for (const Case& c : cases) {
    dir.write("config/lumenfield/gpuprobe.ini", c.text);
    EXPECT_EQ(get_total_video_mem_in_bytes(), c.expected) << c.text;
    EXPECT_EQ(get_vram_size(), c.expected);
  }
}

TEST_F(AppInfo, ProcessorName) {
  const std::string cpuinfo = s(dir.write("cpuinfo", "processor\t: 0\nmodel name\t: Test CPU 3000\n"));
  const std::string old_cpuinfo = platform::registry::set_cpuinfo_file(cpuinfo);
  EXPECT_STREQ(GetCpuType(), "Test CPU 3000");
  dir.write("machine/registry.conf",
            "[Hardware\\Description\\System\\CentralProcessor\\0]\r\n"
            "Identifier=x86 Family 6 Model 8 Stepping 1\r\n");
  EXPECT_STREQ(GetCpuType(), "x86 Family 6 Model 8 Stepping 1");
  // At most 63 bytes, never cut inside a character.
  std::string long_name;
  for (int i = 0; i < 30; ++i) long_name += "处";  // 3 bytes each in UTF-8
  dir.write("machine/registry.conf",
            "[Hardware\\Description\\System\\CentralProcessor\\0]\r\nIdentifier=" + long_name + "\r\n");
  EXPECT_EQ(std::string(GetCpuType()), long_name.substr(0, 63));
  fs::remove(dir.machine_store());
  dir.write("cpuinfo", "processor\t: 0\n");
  EXPECT_STREQ(GetCpuType(), "未知Cpu");
  platform::registry::set_cpuinfo_file(old_cpuinfo);
}

TEST_F(AppInfo, ProcessorFrequencyText) {
  const std::string f = GetCpuMainFrequency();
  // Digits, a point, one digit, " MHz".
  const std::size_t dot = f.find('.');
  ASSERT_NE(dot, std::string::npos) << f;
  EXPECT_GT(dot, 0u) << f;
  EXPECT_EQ(f.find_first_not_of("0123456789"), dot) << f;
  EXPECT_EQ(f.substr(dot + 1), f.substr(dot + 1, 1) + " MHz") << f;
  EXPECT_TRUE(f[dot + 1] >= '0' && f[dot + 1] <= '9') << f;
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_GT(std::stod(f), 1.0) << "a counter that ticks";
#endif
}

TEST_F(AppInfo, NoVideoCardNameWithoutGui) { EXPECT_EQ(GetVideoCardType(), ""); }

// ---- removing a project's working copy ----

class ProjectRemoval : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    work = appinfo::get_lfd_temp_path();
    ASSERT_FALSE(work.empty());
    sweeper = appinfo::get_sweeper_program();
  }
  std::string work, sweeper;
};

TEST_F(ProjectRemoval, RemovesTheFirstLevelFolderOfADeepProject) {
  ASSERT_TRUE(filefun::file_exist(sweeper));
  dir.write("tmp/keep.txt", "k");
  const fs::path a = fs::path(work) / "proj";
  fs::create_directories(a / "b" / "c");
  fs::create_directories(fs::path(work) / "other");
  std::ofstream(a / "b" / "c" / "scene.lfd") << "s";
  EXPECT_EQ(appinfo::delete_project_if_in_lfd_temp_path(sweeper, s(a / "b" / "c" / "scene.lfd")), 1);
  EXPECT_TRUE(lftest::wait_until([&] { return !fs::exists(a); }));
  EXPECT_TRUE(fs::is_directory(fs::path(work) / "other"));
  EXPECT_TRUE(fs::is_directory(work));
}

TEST_F(ProjectRemoval, LeavesEverythingElse) {
  lftest::MessageBoxRecorder boxes;
  dir.write("outside/proj/scene.lfd", "s");
  const fs::path outside = dir.path() / "outside";
  std::ofstream(fs::path(work) / "direct.lfd") << "s";
  // Outside the working folder; directly in it (the working folder itself
  // would go); in it through a link that leads outside; nothing.
  EXPECT_EQ(appinfo::delete_project_if_in_lfd_temp_path(sweeper, s(outside / "proj" / "scene.lfd")), 0);
  EXPECT_EQ(appinfo::delete_project_if_in_lfd_temp_path(sweeper, work + "direct.lfd"), 0);
  fs::create_directory_symlink(outside / "proj", fs::path(work) / "evil");
  EXPECT_EQ(appinfo::delete_project_if_in_lfd_temp_path(sweeper, work + "evil/scene.lfd"), 0);
  EXPECT_EQ(appinfo::delete_project_if_in_lfd_temp_path(sweeper, ""), 0);
  EXPECT_EQ(appinfo::delete_project_if_in_lfd_temp_path(sweeper, work + "gone/scene.lfd"), 0);
  EXPECT_TRUE(fs::exists(outside / "proj" / "scene.lfd"));
  EXPECT_TRUE(fs::exists(fs::path(work) / "direct.lfd"));
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ProjectRemoval, DeleteSelfPathChecksItsInputs) {
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(filefun::delete_self_path(sweeper, work + "no_such_folder/"), 1) << "nothing to delete";
  fs::create_directories(fs::path(work) / "p");
  const std::string missing = s(dir.path() / "no_sweeper");
  EXPECT_EQ(filefun::delete_self_path(missing, work + "p/"), 0);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0], missing + ", not exist");
  EXPECT_TRUE(fs::is_directory(fs::path(work) / "p"));
}

}  // namespace
