/*
 * Checks the per-user profile store and the read-only machine store against real files in
 * temporary folders. The profile tests write through one object and read back through a second
 * one, or through plain QSettings, so a value counts only once it has reached the disk. The
 * processor name is looked up both in the machine store and in a cpuinfo file, whose path is
 * global state that a guard swaps for one scope.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <filesystem>

#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class RegistryTest : public lftest::TempEnvTest {};

TEST_F(RegistryTest, UserProfileIsAnIniFileUnderTheConfigFolder) {
  registry::Profile profile = registry::user_profile("Lumenfield-1.0", "LFD-Studio");
  const fs::path expected = dir.config() / "Lumenfield-1.0" / "LFD-Studio.conf";
  EXPECT_EQ(profile.file(), expected.string());
  EXPECT_FALSE(fs::exists(expected));  // nothing written by reading
  EXPECT_EQ(profile.get_string("MRU", "0", "none"), "none");
  EXPECT_FALSE(fs::exists(expected));

  // The space, semicolon, equals sign, quotes, hash and Chinese letters must all survive the ini
  // format's own syntax and encoding.
  const std::string tricky = "/home/u/场景 a;b=c \"q\" #x.lfd";
  for (int i = 0; i < 16; ++i)
    ASSERT_TRUE(profile.set_string("MRU", std::to_string(i), i == 3 ? tricky : "/s/" + std::to_string(i) + ".lfd"));
  // Emptying a value keeps its key, which is why 16 keys are still counted below and get_string
  // gives "" rather than the default.
  ASSERT_TRUE(profile.set_string("MRU", "2", ""));
  ASSERT_TRUE(fs::exists(expected));

  // Read by a fresh reader of the file, as another process would.
  QSettings other(QString::fromStdString(expected.string()), QSettings::IniFormat);
  EXPECT_EQ(other.value("MRU/3").toString().toStdString(), tricky);
  EXPECT_EQ(other.value("MRU/15").toString().toStdString(), "/s/15.lfd");
  EXPECT_EQ(other.allKeys().size(), 16);

  registry::Profile again("Lumenfield-1.0", "LFD-Studio");
  EXPECT_EQ(again.get_string("MRU", "3"), tricky);
  EXPECT_TRUE(again.contains("MRU", "2"));
  EXPECT_EQ(again.get_string("MRU", "2", "default"), "");  // present but empty
  EXPECT_FALSE(again.contains("MRU", "16"));

  ASSERT_TRUE(again.remove("MRU", "3"));
  // The removal went through the other object, so this one must not answer from values it held
  // earlier.
  EXPECT_FALSE(profile.contains("MRU", "3"));
  EXPECT_EQ(profile.get_string("MRU", "3", "gone"), "gone");
}

TEST_F(RegistryTest, Integers) {
  registry::Profile p("Co", "App");
  EXPECT_EQ(p.get_int("Settings", "n", 42), 42);
  ASSERT_TRUE(p.set_int("Settings", "n", -17));
  EXPECT_EQ(p.get_int("Settings", "n", 42), -17);
  ASSERT_TRUE(p.set_string("Settings", "text", "12abc"));
  // Leading digits are enough: "12abc" reads as 12, while the empty text below has no digits and
  // gives the default 42.
  EXPECT_EQ(p.get_int("Settings", "text", 42), 12);
  ASSERT_TRUE(p.set_string("Settings", "empty", ""));
  EXPECT_EQ(p.get_int("Settings", "empty", 42), 42);
}

TEST_F(RegistryTest, ProfileFollowsTheConfigFolderAndStaysInside) {
  registry::Profile p("../../escape", "..");
  const std::string file = p.file();
  // A result of 0 from rfind with start 0 means the path begins with the config folder.
  EXPECT_EQ(file.rfind(dir.config().string() + "/", 0), 0u) << file;
  // Exactly two levels below the config folder, one for each name, even though both names try to
  // climb out.
  EXPECT_EQ(fs::path(file).parent_path().parent_path(), dir.config());
  EXPECT_EQ(file.find("/../"), std::string::npos) << file;
  ASSERT_TRUE(p.set_int("s", "v", 1));
  EXPECT_TRUE(fs::exists(file));

  {
    // While this folder lives it is the config folder, and the same Profile object follows it: the
    // value is absent there, so the default 0 comes back. Once the scope ends, the first file is
    // in use again and gives 1.
    lftest::TempDir other;
    EXPECT_EQ(p.file().rfind(other.config().string() + "/", 0), 0u);
    EXPECT_EQ(p.get_int("s", "v", 0), 0);
  }
  EXPECT_EQ(p.get_int("s", "v", 0), 1);
}

TEST_F(RegistryTest, MachineStoreIsReadOnly) {
  EXPECT_EQ(registry::machine_store(), dir.machine_store().string());
  EXPECT_FALSE(registry::machine_string("Hardware\\Description\\System\\CentralProcessor\\0", "Identifier"));

  const std::string content =
      "[Hardware\\Description\\System\\CentralProcessor\\0]\n"
      "Identifier=Example CPU Family 6 @ 3.20GHz\n"
      "[Software\\Other]\n"
      "Path=/opt/x\n";
  dir.write("machine/registry.conf", content);
  EXPECT_EQ(registry::machine_string("Hardware\\Description\\System\\CentralProcessor\\0", "Identifier"),
            "Example CPU Family 6 @ 3.20GHz");
  // Slashes in the section name match the backslashes the file was written with.
  EXPECT_EQ(registry::machine_string("Software/Other", "Path"), "/opt/x");
  EXPECT_FALSE(registry::machine_string("Software\\Other", "Missing"));
  EXPECT_EQ(registry::processor_name(), "Example CPU Family 6 @ 3.20GHz");
  // Byte for byte the same after all the reads.
  EXPECT_EQ(lftest::TempDir::read(dir.machine_store()), content);
}

// Points the processor information at a file of the test for one scope.
struct CpuinfoGuard {
  // The setter returns the path it replaces, which the destructor puts back, so guards must end in
  // reverse order of their making.
  explicit CpuinfoGuard(const std::string& path) : old(registry::set_cpuinfo_file(path)) {}
  ~CpuinfoGuard() { registry::set_cpuinfo_file(old); }
  std::string old;
};

TEST_F(RegistryTest, ProcessorNameFromCpuinfo) {
  // Only the key "model name" counts, not "model" or the flags line that contains those words. The
  // first processor wins, and the spaces after its name are cut.
  const fs::path two = dir.write("cpuinfo-two",
                                 "processor\t: 0\n"
                                 "vendor_id\t: GenuineExample\n"
                                 "model\t\t: 158\n"
                                 "model name\t: Example(R) Core(TM) i7 CPU @ 2.60GHz  \n"
                                 "flags\t\t: fpu model name\n"
                                 "\n"
                                 "processor\t: 1\n"
                                 "model name\t: Second CPU\n");
  const fs::path none = dir.write("cpuinfo-none", "processor\t: 0\nBogoMIPS\t: 50.00\n");
  {
    CpuinfoGuard g(two.string());
    EXPECT_EQ(registry::processor_name(), "Example(R) Core(TM) i7 CPU @ 2.60GHz");
  }
  {
    CpuinfoGuard g(none.string());
    EXPECT_EQ(registry::processor_name(), "");
  }
  {
    CpuinfoGuard g((dir.path() / "missing").string());
    EXPECT_EQ(registry::processor_name(), "");
  }
  // The real one: a name whenever the system lists one.
  const std::string real = lftest::TempDir::read("/proc/cpuinfo");
  // Some processors' cpuinfo has no such line, and then there is nothing to check.
  if (real.find("model name") != std::string::npos) {
    EXPECT_FALSE(registry::processor_name().empty());
  }
}

}  // namespace
