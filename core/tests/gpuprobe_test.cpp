// GpuProbe without a display: only the kernel can tell, and when it cannot,
// nothing is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/appinfo/appinfo.h"
#include "platform/process/process.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// What the kernel reports for the cards of this machine, read here on its own.
long long sysfs_vram() {
  long long best = -1;
  std::error_code ec;
  for (fs::directory_iterator it("/sys/class/drm", ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (n.compare(0, 4, "card") != 0 || n.find('-') != std::string::npos) continue;
    std::ifstream f(it->path() / "device" / "mem_info_vram_total");
    long long v = 0;
    if (f >> v && v > best) best = v;
  }
  return best > 0 ? best : -1;
}

// Hides the display from the programs started during one test.
class NoDisplay {
 public:
  NoDisplay() {
    save("DISPLAY", display_);
    save("WAYLAND_DISPLAY", wayland_);
  }
  ~NoDisplay() {
    restore("DISPLAY", display_);
    restore("WAYLAND_DISPLAY", wayland_);
  }

 private:
  struct Saved {
    bool had = false;
    std::string value;
  };
  static void save(const char* name, Saved& s) {
    if (const char* v = std::getenv(name)) {
      s.had = true;
      s.value = v;
    }
    unsetenv(name);
  }
  static void restore(const char* name, const Saved& s) {
    if (s.had) setenv(name, s.value.c_str(), 1);
  }
  Saved display_, wayland_;
};

class GpuProbe : public lftest::TempEnvTest {
 protected:
  std::string probe() const { return appinfo::get_install_path() + "gpuprobe.dll"; }
  fs::path ini() const { return dir.config() / "lumenfield" / "gpuprobe.ini"; }
};

TEST_F(GpuProbe, WithoutADisplayOnlyTheKernelIsAsked) {
  ASSERT_TRUE(fs::is_regular_file(probe())) << probe();
  NoDisplay hidden;
  const long long kernel = sysfs_vram();
  platform::process::Result r = platform::process::run(probe(), {}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  if (kernel < 0) {
    EXPECT_FALSE(fs::exists(ini())) << "nothing learned, nothing written";
    EXPECT_EQ(get_total_video_mem_in_bytes(), 32000000);
  } else {
    EXPECT_EQ(lftest::TempDir::read(ini()), "[video_card]\r\ntotal_mem=" + std::to_string(kernel) + "\r\n");
  }
}

TEST_F(GpuProbe, NothingLearnedLeavesAnEarlierFileAlone) {
  NoDisplay hidden;
  if (sysfs_vram() > 0) GTEST_SKIP() << "this machine's kernel reports video memory";
  const std::string before = "; written earlier\r\n[video_card]\r\ntotal_mem=123456789\r\n";
  dir.write("config/lumenfield/gpuprobe.ini", before);
  platform::process::Result r = platform::process::run(probe(), {}, lftest::kProgramWaitMs);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(lftest::TempDir::read(ini()), before);
  EXPECT_EQ(get_total_video_mem_in_bytes(), 123456789);
}

}  // namespace
