// GpuProbe on a display: the GL driver's answer lands in "gpuprobe.ini".
#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/appinfo/appinfo.h"
#include "platform/process/process.h"
#include "testsupport/notafile.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

std::string renderer() {
  QOpenGLContext ctx;
  if (!ctx.create()) return {};
  QOffscreenSurface surface;
  surface.setFormat(ctx.format());
  surface.create();
  if (!ctx.makeCurrent(&surface)) return {};
  const GLubyte* r = ctx.functions()->glGetString(GL_RENDERER);
  std::string name = r ? reinterpret_cast<const char*>(r) : "";
  ctx.doneCurrent();
  return name;
}

// Mesa's software renderer reports the machine's memory, in whole megabytes,
// as its video memory.
long long llvmpipe_expectation() {
  std::ifstream f("/proc/meminfo");
  std::string key;
  long long kb = 0;
  while (f >> key >> kb) {
    if (key == "MemTotal:") return (kb / 1024) * 1024 * 1024;
    f.ignore(1 << 10, '\n');
  }
  return -1;
}

class GpuProbeGui : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    name = renderer();
    if (name.empty()) GTEST_SKIP() << "no GL context on this display";
  }
  std::string probe() const { return appinfo::get_install_path() + "gpuprobe.dll"; }
  fs::path ini() const { return dir.config() / "lumenfield" / "gpuprobe.ini"; }
  std::string expected_value() const {
    if (name.find("llvmpipe") != std::string::npos) return std::to_string(llvmpipe_expectation());
    return {};
  }
  std::string name;
};

TEST_F(GpuProbeGui, WritesTheDriversAnswerAsOneKey) {
  platform::process::Result r = platform::process::run(probe(), {}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0);
  const std::string text = lftest::TempDir::read(ini());
  const std::string want = expected_value();
  if (!want.empty()) {
    EXPECT_EQ(text, "[video_card]\r\ntotal_mem=" + want + "\r\n") << name;
    EXPECT_EQ(get_total_video_mem_in_bytes(), std::stoll(want));
  } else if (!text.empty()) {
    EXPECT_GT(get_total_video_mem_in_bytes(), 0) << name;
  }
}

TEST_F(GpuProbeGui, RewritesItsKeyAndKeepsTheRestOfTheFile) {
  const std::string want = expected_value();
  if (want.empty()) GTEST_SKIP() << "the expected size is known only for the software renderer: " << name;
  dir.write("config/lumenfield/gpuprobe.ini", "; notes\r\n[other]\r\nx=1\r\n[video_card]\r\ntotal_mem=5\r\n");
  const std::string after = "; notes\r\n[other]\r\nx=1\r\n[video_card]\r\ntotal_mem=" + want + "\r\n";
  EXPECT_EQ(platform::process::run(probe(), {}, lftest::kProgramWaitMs).exit_code, 0);
  EXPECT_EQ(lftest::TempDir::read(ini()), after);
  EXPECT_EQ(platform::process::run(probe(), {}, lftest::kProgramWaitMs).exit_code, 0);
  EXPECT_EQ(lftest::TempDir::read(ini()), after) << "a second run leaves one key";
}

TEST_F(GpuProbeGui, StartedFromTheInstallationFolder) {
  invoke_gpuprobe_info_app();
  const std::string want = expected_value();
  if (want.empty()) GTEST_SKIP() << "the expected size is known only for the software renderer: " << name;
  ASSERT_TRUE(lftest::wait_until([&] { return get_total_video_mem_in_bytes() != 32000000; }));
  EXPECT_EQ(get_total_video_mem_in_bytes(), std::stoll(want));
}

TEST_F(GpuProbeGui, VideoCardName) { EXPECT_EQ(GetVideoCardType(), name); }

// A settings file that is no file (a named pipe, a device, a folder) is left
// as it is, never waited on, and said on the standard error in the reader's
// words: a refusal is no number of the system's ("Unknown error 1279655937").
TEST_F(GpuProbeGui, ASettingsFileThatIsNoFileIsSaidInTheReadersWords) {
  if (expected_value().empty()) GTEST_SKIP() << "the probe writes only a size it learns; known for the software renderer";
  for (const lftest::NotAFile::Kind kind : lftest::NotAFile::kEveryKind) {
    SCOPED_TRACE(lftest::NotAFile::name(kind));
    fs::create_directories(ini().parent_path());
    lftest::NotAFile entry(ini(), kind);
    std::string said;
    const platform::process::Result r = platform::process::run(probe(), {}, lftest::kProgramWaitMs, {}, &said);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    // A folder is one the system has words for.
    const std::string why = kind == lftest::NotAFile::folder ? "Is a directory" : lftest::NotAFile::reader_words(kind);
    const std::string line = "gpuprobe: the video memory size was not recorded: " + ini().string() + ": " + why + "\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find("Unknown error"), std::string::npos) << said;
    EXPECT_FALSE(entry.waited()) << "the probe waited on the named pipe";
  }
}

}  // namespace
