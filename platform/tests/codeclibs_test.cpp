// The codec libraries stay out of a program until something needs them:
// linking lfcore must not bring them (and the libraries they need) into
// every start. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/media/codeclibs.h"

namespace {

bool mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(library) != std::string::npos) return true;
  return false;
}

TEST(CodecLibs, LoadedOnFirstUseOnly) {
  for (const char* lib : {"libavcodec.so", "libavformat.so", "libswscale.so", "libswresample.so", "libavutil.so"})
    EXPECT_FALSE(mapped(lib)) << lib << " is loaded before any use";
  EXPECT_FALSE(platform::codeclibs::loaded());

  ASSERT_TRUE(platform::codeclibs::available());
  EXPECT_TRUE(platform::codeclibs::loaded());
  EXPECT_TRUE(mapped("libavcodec.so"));
  EXPECT_TRUE(mapped("libswscale.so"));
  // The table's entries are the functions of their names.
  const platform::codeclibs::Functions& f = platform::codeclibs::functions();
  EXPECT_STREQ(f.p_avcodec_get_name(AV_CODEC_ID_MJPEG), "mjpeg");
  EXPECT_STREQ(f.p_av_get_pix_fmt_name(AV_PIX_FMT_BGRA), "bgra");
}

}  // namespace
