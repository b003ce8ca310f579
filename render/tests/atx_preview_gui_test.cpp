// The image browsers' preview of an animated texture: its first frame with a
// caption in the top-left corner.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "core/image/bitmapfun.h"
#include "platform/imageio/imageio.h"
#include "testsupport/testsupport.h"

namespace {

constexpr QRgb kGreen = 0xFF20C040u;

}  // namespace

class AtxPreview : public lftest::TempEnvTest {
 protected:
  lftest::MessageBoxRecorder boxes;

  std::string bmp(const std::string& rel, int w, int h) const {
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h), kGreen);
    const std::vector<std::uint8_t> bytes = platform::imageio::encode_bmp24(pixels.data(), w, h, std::size_t(w), true);
    return dir.write(rel, std::string(bytes.begin(), bytes.end())).string();
  }
  std::string atx(const std::string& rel, const std::string& first_frame) const {
    return dir.write(rel, "[LFD_ATX_SETTING]\r\nver=1\r\nfile_count=2\r\nfile0=" + first_frame +
                              "\r\ntime0=100\r\nfile1=missing.jpg\r\ntime1=100\r\n")
        .string();
  }
};

TEST_F(AtxPreview, FirstFrameWithTheCaption) {
  bmp("a.bmp", 120, 60);
  const std::string path = atx("w.atx", "a.bmp");
  QImage out;
  ASSERT_EQ(bitmapfun::load_any_file_to_bitmap(path, out, 0, 0, 0, IMG_CHANNEL_RGB, 0), 1);
  ASSERT_EQ(out.size(), QSize(120, 60));
  // The caption sits in the top-left corner on black: the corner is black,
  // the caption has bright strokes, and the picture goes on to its right
  // and below it.
  EXPECT_EQ(out.pixel(0, 0) & 0xFFFFFFu, 0u);
  int bright = 0, black = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 60; ++x) {
      const QColor c(out.pixel(x, y));
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++bright;
      if ((out.pixel(x, y) & 0xFFFFFFu) == 0) ++black;
    }
  EXPECT_GT(bright, 10);
  EXPECT_GT(black, 100);
  EXPECT_EQ(out.pixel(119, 0), kGreen);
  for (int x = 0; x < 120; x += 7) EXPECT_EQ(out.pixel(x, 30), kGreen) << x;
  EXPECT_EQ(out.pixel(119, 59), kGreen);

  // The size and channel go to the frame's own preview.
  ASSERT_EQ(bitmapfun::load_any_file_to_bitmap(path, out, 64, 0, 0, IMG_CHANNEL_RGB, 0), 1);
  EXPECT_EQ(out.size(), QSize(64, 60));
  EXPECT_EQ(bitmapfun::load_any_file_to_bitmap(path, out, 0, 0, 0, IMG_CHANNEL_ALPHA, 0), 0);
  // Missing frames never show a message here: previews are made on a worker thread.
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(AtxPreview, AnimatedFramesAreNotFollowed) {
  bmp("a.bmp", 16, 16);
  const std::string self = atx("self.atx", "self.atx");
  const std::string outer = atx("outer.atx", "inner.atx");
  atx("inner.atx", "a.bmp");
  const std::string loop_a = atx("p.atx", "q.atx");
  atx("q.atx", "p.atx");
  QImage out;
  for (const std::string& path : {self, outer, loop_a}) {
    EXPECT_EQ(bitmapfun::load_any_file_to_bitmap(path, out, 0, 0, 0, IMG_CHANNEL_RGB, 0), 0) << path;
    EXPECT_TRUE(out.isNull());
  }
  const std::string refused = dir.write("bad.atx", "[LFD_ATX_SETTING]\r\nfile_count=1\r\nfile0=a.bmp\r\n").string();
  EXPECT_EQ(bitmapfun::load_any_file_to_bitmap(refused, out, 0, 0, 0, IMG_CHANNEL_RGB, 0), 0);
  const std::string gone = atx("gone.atx", "gone.bmp");
  EXPECT_EQ(bitmapfun::load_any_file_to_bitmap(gone, out, 0, 0, 0, IMG_CHANNEL_RGB, 0), 0);
  EXPECT_EQ(boxes.count(), 0u);
}
