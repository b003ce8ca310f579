// typebinder: hands a MIME package for "*.lfd" to xdg-mime for the user
// when xdg-mime is there, and does nothing otherwise.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/file/filefun.h"
#include "platform/process/process.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

class TypeBinderTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    program_ = filefun::get_module_path() + "SysDataE/typebinder";
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  std::string old_path_;
  std::string program_;
};

TEST_F(TypeBinderTest, HandsThePackageToXdgMime) {
  // A stand-in xdg-mime that keeps its arguments and the package it was given.
  const fs::path bin = dir.path() / "bin";
  const fs::path args = dir.path() / "args.txt";
  const fs::path package = dir.path() / "package.xml";
  dir.write("bin/xdg-mime", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + args.string() + "'\ncp \"$4\" '" +
                                package.string() + "'\n");
  fs::permissions(bin / "xdg-mime", fs::perms::owner_all);
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);

  const auto r = platform::process::run(program_, {}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  const std::string a = lftest::TempDir::read(args);
  ASSERT_EQ(a.rfind("install|--mode|user|", 0), 0u) << a;
  const std::string xml = lftest::TempDir::read(package);
  EXPECT_NE(xml.find("<mime-type type=\"application/x-lumenfield-scene\">"), std::string::npos);
  EXPECT_NE(xml.find("<glob pattern=\"*.lfd\"/>"), std::string::npos);
  // The package was written into a private folder that is gone again.
  const std::string given = a.substr(std::string("install|--mode|user|").size());
  EXPECT_FALSE(fs::exists(given.substr(0, given.size() - 1)));
}

// A run killed while xdg-mime reads its package leaves the folder to
// xdg-mime; once that has ended too, the next run removes it.
TEST_F(TypeBinderTest, AKilledRunsFolderGoesWithTheNextRunOnceNothingUsesIt) {
  // A stand-in xdg-mime that, while "hold" exists, says it runs and keeps
  // running, and otherwise ends at once.
  const fs::path bin = dir.path() / "bin";
  const fs::path hold = dir.path() / "hold";
  const fs::path ready = dir.path() / "ready";
  dir.write("bin/xdg-mime", "#!/bin/sh\n[ -e '" + hold.string() + "' ] || exit 0\necho $$ > '" + ready.string() +
                                ".part' && mv '" + ready.string() + ".part' '" + ready.string() +
                                "'\nexec sleep 1000\n");
  fs::permissions(bin / "xdg-mime", fs::perms::owner_all);
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  auto folders = [this]() {
    std::set<std::string> out;
    for (const std::string& n : lftest::TempDir::names_in(dir.tmp()))
      if (n.rfind("typebinder-", 0) == 0) out.insert(n);
    return out;
  };

  dir.write("hold", "");
  long killed = 0;
  ASSERT_TRUE(platform::process::start_child(program_, {}, {}, &killed));
  ASSERT_TRUE(lftest::wait_until([&]() { return fs::exists(ready); }, lftest::kProgramWaitMs));
  const long reader = std::atol(lftest::TempDir::read(ready).c_str());
  ASSERT_GT(reader, 0);
  ::kill(static_cast<pid_t>(killed), SIGKILL);
  ASSERT_TRUE(lftest::wait_until([&]() { return lftest::process_ended(killed); }, lftest::kProgramWaitMs));
  const std::set<std::string> left = folders();
  ASSERT_EQ(left.size(), 1u);
  fs::remove(hold);

  // xdg-mime still reads it: it stays; the run's own goes as it ends.
  auto r = platform::process::run(program_, {}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(folders(), left);

  ::kill(static_cast<pid_t>(reader), SIGKILL);
  ASSERT_TRUE(lftest::wait_until([&]() { return lftest::process_ended(reader); }, lftest::kProgramWaitMs));
  r = platform::process::run(program_, {}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(folders(), std::set<std::string>{});
}

TEST_F(TypeBinderTest, WithoutXdgMimeDoesNothing) {
  const fs::path empty = dir.path() / "empty";
  fs::create_directories(empty);
  setenv("PATH", empty.c_str(), 1);
  const auto r = platform::process::run(program_, {}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(fs::is_empty(dir.tmp()));
}

}  // namespace
