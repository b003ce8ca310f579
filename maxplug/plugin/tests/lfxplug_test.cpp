// The utility plug-in: its entry points as any program sees them, and its
// exporter loading as the test host runs it (a copy of the host patched to a
// release, the plug-in in the copy's stdplugs/, clicks on its buttons).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "core/appinfo/appinfo.h"
#include "outside/maxsdk/maxsdk.h"
#include "testsupport/maxfixture.h"

namespace {

namespace fs = std::filesystem;

// Runs a program with exactly this environment; its standard output, line by line.
std::vector<std::string> run_lines(const fs::path& program, const std::vector<std::string>& args,
                                   const std::vector<std::string>& env) {
  int out[2];
  if (pipe(out) != 0) return {"pipe failed"};
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lines.push_back("EXIT " + std::to_string(status));
  return lines;
}

TEST(LfxPlugEntries, AnyProgramCanAskTheFourEntryPoints) {
  struct Case {
    int release;
    unsigned long version;
  };
  const Case cases[] = {{5, 0x13880800}, {6, 0x17700D00}, {7, 0x17700D00}, {8, 0x17700D00}};
  for (const Case& c : cases) {
    const std::string file = appinfo::get_install_path() + "LfxPlug" + std::to_string(c.release) + ".dlu";
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto count = reinterpret_cast<LibNumberClassesFn>(dlsym(h, "LibNumberClasses"));
    auto version = reinterpret_cast<LibVersionFn>(dlsym(h, "LibVersion"));
    auto desc = reinterpret_cast<LibDescriptionFn>(dlsym(h, "LibDescription"));
    auto cls = reinterpret_cast<LibClassDescFn>(dlsym(h, "LibClassDesc"));
    ASSERT_TRUE(count && version && desc && cls) << file;
    EXPECT_EQ(count(), 1) << file;
    EXPECT_EQ(version(), c.version) << file;
    EXPECT_STREQ(desc(), "LF your Max") << file;
    EXPECT_EQ(cls(1), nullptr) << file;
    ClassDesc* cd = cls(0);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->SuperClassID(), UTILITY_CLASS_ID);
    EXPECT_TRUE(cd->ClassID() == Class_ID(0x4EC59731, 0x67A99C71));
    EXPECT_STREQ(cd->ClassName(), "[ Lumenfield ]");
    EXPECT_STREQ(cd->Category(), "Lumenfield Plugins");
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_STREQ(static_cast<ClassDesc2*>(cd)->InternalName(), "LumenfieldMaxPlug");
    dlclose(h);
  }
  // Releases 7 and 8 get the release 6 build itself.
  const std::string six = lftest::TempDir::read(appinfo::get_install_path() + "LfxPlug6.dlu");
  EXPECT_EQ(lftest::TempDir::read(appinfo::get_install_path() + "LfxPlug7.dlu"), six);
  EXPECT_EQ(lftest::TempDir::read(appinfo::get_install_path() + "LfxPlug8.dlu"), six);
}

class LfxPlugHostTest : public lftest::MaxInstallTest {
 protected:
  // Makes T/max<release>/3dsmax.exe a copy of the host of that release with
  // the given plug-ins of L in its stdplugs/.
  fs::path host(int release, const std::vector<int>& plugins) {
    const fs::path exe = max(release) / "3dsmax.exe";
    EXPECT_TRUE(lftest::copy_max_host(exe, release));
    for (int p : plugins) {
      const std::string name = "LfxPlug" + std::to_string(p) + ".dlu";
      fs::copy_file(install() / name, max(release) / "stdplugs" / name);
    }
    return exe;
  }
  void set_app_path(const fs::path& folder) {
    dir.write("config/lumenfield/lfxmax.cfg", "[setting]\r\nlf_app_path=" + this->folder(folder) + "\r\n");
  }
  std::vector<std::string> run(const fs::path& exe, const std::vector<std::string>& args,
                               const std::string& path = "/usr/bin:/bin") {
    return run_lines(exe, args,
                     {"PATH=" + path, "HOME=" + T().string(), "XDG_CONFIG_HOME=" + dir.config().string(),
                      "TMPDIR=" + dir.tmp().string(), "QT_QPA_PLATFORM=offscreen"});
  }
  static std::vector<std::string> clicks(std::initializer_list<int> ids) {
    std::vector<std::string> a;
    for (int id : ids) {
      a.push_back("--click");
      a.push_back(std::to_string(id));
    }
    return a;
  }
  static const char* plugin_line(int release) {
    switch (release) {
      case 5: return "PLUGIN\tLfxPlug5.dlu\t1\t0x13880800\tLF your Max\tnull";
      case 6: return "PLUGIN\tLfxPlug6.dlu\t1\t0x17700D00\tLF your Max\tnull";
      case 7: return "PLUGIN\tLfxPlug7.dlu\t1\t0x17700D00\tLF your Max\tnull";
      default: return "PLUGIN\tLfxPlug8.dlu\t1\t0x17700D00\tLF your Max\tnull";
    }
  }
  const std::string kOpen = "OPEN\t[ Lumenfield ]";
  const std::string kClose = "CLOSE";
};

TEST_F(LfxPlugHostTest, EveryBuildLoadsInAForeignProgramFolder) {
  // Nothing of bin/ can be found from there: the plug-ins need none of it.
  const fs::path exe = host(7, {5, 6, 7, 8});
  EXPECT_EQ(run(exe, {}), (std::vector<std::string>{plugin_line(5), plugin_line(6), plugin_line(7), plugin_line(8),
                                                    kOpen, kClose, kOpen, kClose, kOpen, kClose, kOpen, kClose}));
}

TEST_F(LfxPlugHostTest, ClicksCallTheExporterOfTheRunningRelease) {
  const fs::path exe = host(7, {7});
  const fs::path e = lftest::max_exporters("plain");
  set_app_path(e);
  const std::string path = "/usr/bin:/bin:" + folder(max(7)) + ":" + folder(e);
  // PATH is extended once; each click loads and unloads the exporter.
  EXPECT_EQ(run(exe, clicks({1002, 1005})),
            (std::vector<std::string>{plugin_line(7), kOpen, "lfexp7\tcall\t1002\t" + path, "lfexp7\tunloaded",
                                      "lfexp7\tcall\t1005\t" + path, "lfexp7\tunloaded", kClose}));
  // An empty PATH gets no empty first entry.
  EXPECT_EQ(run(exe, clicks({1001}), ""),
            (std::vector<std::string>{plugin_line(7), kOpen,
                                      "lfexp7\tcall\t1001\t" + folder(max(7)) + ":" + folder(e),
                                      "lfexp7\tunloaded", kClose}));
}

TEST_F(LfxPlugHostTest, FailuresAreOneBoxPerClick) {
  const std::string cfg_box =
      "MSGBOX\t错误\tlfxmax.cfg中没有设置lf_app_path或max_path，请重新运行LFD-for-Max插件注册程序！";
  // No settings file.
  const fs::path seven = host(7, {7});
  EXPECT_EQ(run(seven, clicks({1002, 1003})),
            (std::vector<std::string>{plugin_line(7), kOpen, cfg_box, cfg_box, kClose}));

  // A release the plug-in does not know.
  set_app_path(lftest::max_exporters("plain"));
  const fs::path nine = host(9, {6});
  const std::string err = "MSGBOX\tErr\tLFD-for-Max only support Max5、6、7、8!";
  EXPECT_EQ(run(nine, clicks({1002, 1004})), (std::vector<std::string>{plugin_line(6), kOpen, err, err, kClose}));

  // A missing exporter: its path is told, and the next click tries again.
  const fs::path none = T() / "noexp";
  fs::create_directories(none);
  set_app_path(none);
  const std::string missing = "MSGBOX\t错误\t" + folder(none) + "lfexp7.dll 无法载入! errcode = 2\\n\\n请先运行lf插件注册程序";
  EXPECT_EQ(run(seven, clicks({1002, 1002})),
            (std::vector<std::string>{plugin_line(7), kOpen, missing, missing, kClose}));

  // An exporter without the entry.
  set_app_path(lftest::max_exporters("noentry"));
  EXPECT_EQ(run(seven, clicks({1002})),
            (std::vector<std::string>{plugin_line(7), kOpen, "MSGBOX\terr\tinit_max_pinters() not exist in dll!",
                                      "lfexp7\tunloaded", kClose}));
}

TEST_F(LfxPlugHostTest, ExporterFindsItsOwnLibrariesInTheHostTheEditorAndThePlugInFolders) {
  // The exporter needs liblfexpdep_a.so, which needs liblfexpdep_b.so; none
  // of the three has a run path, and the PATH the plug-in extends plays no
  // part in how the loader finds libraries.
  const fs::path exe = host(7, {7});
  const fs::path app = T() / "app";
  fs::create_directories(app);
  fs::copy_file(lftest::max_exporters("withdeps") / "lfexp7.dll", app / "lfexp7.dll");
  set_app_path(app);
  const fs::path built = lftest::max_exporters("deplibs");
  const std::string path = "/usr/bin:/bin:" + folder(max(7)) + ":" + folder(app);
  const std::vector<std::string> click = {"lfexp7\tcall\t1002\t" + path, "lfexp7\tword\ta(b)", "lfexp7\tunloaded",
                                          "lfexpdep_a\tunloaded", "lfexpdep_b\tunloaded"};
  std::vector<std::string> twice = {plugin_line(7), kOpen};
  for (int i = 0; i < 2; ++i) twice.insert(twice.end(), click.begin(), click.end());
  twice.push_back(kClose);
  const fs::path stdplugs = max(7) / "stdplugs";
  const struct {
    const char* what;
    fs::path a, b;
  } cases[] = {
      {"beside the exporter", app, app},
      {"beside the host program", max(7), max(7)},
      {"one in each", app, max(7)},
      {"beside the plug-in", stdplugs, stdplugs},
  };
  for (const auto& c : cases) {
    for (const fs::path& f : {app, max(7), stdplugs}) {
      fs::remove(f / "liblfexpdep_a.so");
      fs::remove(f / "liblfexpdep_b.so");
    }
    fs::copy_file(built / "liblfexpdep_a.so", c.a / "liblfexpdep_a.so");
    fs::copy_file(built / "liblfexpdep_b.so", c.b / "liblfexpdep_b.so");
    // Each click loads them again, and they go with the exporter.
    EXPECT_EQ(run(exe, clicks({1002, 1002})), twice) << c.what;
  }

  // Found nowhere: the exporter does not load, and says so at each click.
  for (const fs::path& f : {app, max(7), stdplugs}) {
    fs::remove(f / "liblfexpdep_a.so");
    fs::remove(f / "liblfexpdep_b.so");
  }
  const std::string box = "MSGBOX\t错误\t" + folder(app) + "lfexp7.dll 无法载入! errcode = 8\\n\\n请先运行lf插件注册程序";
  EXPECT_EQ(run(exe, clicks({1002, 1002})), (std::vector<std::string>{plugin_line(7), kOpen, box, box, kClose}));
}

TEST_F(LfxPlugHostTest, ExporterWithItsOwnEventLoopIsUnloadedOnlyAfterItReturns) {
  // Inside its loop the same button is clicked again and the utility closed.
  const fs::path exe = host(7, {7});
  set_app_path(lftest::max_exporters("nested"));
  const std::string path = "/usr/bin:/bin:" + folder(max(7)) + ":" + folder(lftest::max_exporters("nested"));
  EXPECT_EQ(run(exe, clicks({1002, 1005})),
            (std::vector<std::string>{plugin_line(7), kOpen, "lfexp7\tcall\t1002\t" + path, kClose, "lfexp7\treturn",
                                      "lfexp7\tunloaded", "NOCONTROL\t1005"}));
}

}  // namespace
