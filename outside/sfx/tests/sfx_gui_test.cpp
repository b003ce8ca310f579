// The self-extracting stub's box, up while nothing of the program runs: a
// signal that asks the program to end (Ctrl+C in its terminal, `kill` or
// `timeout`, the session's end) ends it then as it ends any program, and
// leaves nothing in its temporary folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "core/file/filefun.h"
#include "platform/process/process.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;

class SfxBoxTest : public lftest::TempEnvTest {};

TEST_F(SfxBoxTest, ASignalEndsTheProgramWhileItsBoxWaits) {
  // The stub with nothing behind it: it makes its folder, finds no archive,
  // removes the folder and shows why.
  const std::string stub = lftest::TempDir::read(filefun::get_module_path() + "lfsfx.dll");
  ASSERT_FALSE(stub.empty());
  const fs::path exe = dir.write("hall.exe", stub);
  fs::permissions(exe, fs::perms(0755));
  const fs::path temp = dir.path() / "t";
  fs::create_directories(temp);
  // A desktop session has its runtime folder: the toolkit keeps its own
  // files there, not in the temporary folder.
  const fs::path runtime = dir.path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const char* had_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string old_runtime = had_runtime ? had_runtime : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  struct Case {
    const char* what;
    bool temp_usable;  // false: TMPDIR names a folder that is not there
    int sig;
    bool to_group;  // to its process group, as a terminal sends it
  };
  const Case cases[] = {
      {"Ctrl+C in its terminal, the archive refused", true, SIGINT, true},
      {"kill or timeout, the archive refused", true, SIGTERM, false},
      {"the terminal closed, the archive refused", true, SIGHUP, true},
      {"kill or timeout, no temporary folder", false, SIGTERM, false},
      {"Ctrl+C in its terminal, no temporary folder", false, SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path tmpdir = c.temp_usable ? temp : dir.path() / "no-such-folder";
    setenv("TMPDIR", tmpdir.c_str(), 1);
    platform::process::Result r;
    std::string said;
    std::thread t([&]() { r = platform::process::run(exe.string(), {}, lftest::kProgramWaitMs, {}, &said); });
    unsigned long window = 0;
    const bool shown = lftest::wait_until([&]() { return (window = lftest::shown_window("hall.exe")) != 0; }, lftest::kProgramWaitMs);
    EXPECT_TRUE(shown) << "the box never came up";
    const long pid = shown ? lftest::window_pid(window) : 0;
    EXPECT_GT(pid, 0) << "the box does not say whose it is";
    if (pid > 0) ::kill(c.to_group ? -pid : pid, c.sig);
    t.join();
    setenv("TMPDIR", dir.tmp().c_str(), 1);
    EXPECT_FALSE(r.timed_out) << "the box outlived the signal";
    EXPECT_FALSE(r.exited) << "exit code " << r.exit_code;
    EXPECT_EQ(r.signal, c.sig);
    // It said why on stderr before the box came up.
    EXPECT_EQ(said.rfind(c.temp_usable ? "lfsfx: 程序无法运行 (archive refused: no archive"
                                       : "lfsfx: 程序无法解压到临时文件夹 ",
                         0),
              0u)
        << said;
    EXPECT_EQ(lftest::TempDir::names_in(temp), std::set<std::string>{});
    EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder"));
  }
  if (had_runtime)
    setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
