/*
 * Checks picture loading, scaling, drawing and mirroring on images whose colours encode their own
 * position. An expectation can therefore name the source pixel a result must come from, which
 * catches shifts, flips and wrong sampling as well as wrong sizes. The loading tests write
 * pictures or junk bytes into the fixture's temporary directory and read them back by path, while
 * a recorder collects message boxes. The other tests work on images in memory.
 */
#include "core/image/bitmapfun.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "testsupport/testsupport.h"

namespace {

// The remainders make colours wrap: column 26 gives 260 % 256 = 4 in red. Red stays even because
// 10 and 256 are even, so the colours with an odd red used below, such as the white window and the
// background (1, 2, 3), cannot be mistaken for picture pixels.
QRgb pattern(int x, int y) { return qRgb((x * 10) % 256, (y * 20) % 256, ((x + y) * 7) % 256); }

QImage picture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, pattern(x, y));
  return img;
}

}  // namespace

class BitmapFun : public lftest::TempEnvTest {
 protected:
  lftest::MessageBoxRecorder boxes;

  std::string save(const QImage& img, const char* name, const char* format) const {
    const std::string p = (dir.path() / name).string();
    // A failed write is recorded as a test failure, but the path is still returned and the test
    // goes on.
    EXPECT_TRUE(img.save(QString::fromStdString(p), format));
    return p;
  }
};

TEST_F(BitmapFun, PreviewSizesByKind) {
  const QImage img = picture(40, 30);
  const std::string bmp = save(img, "a.bmp", "BMP");
  const std::string jpg = save(img, "b.jpg", "JPG");
  const std::string png = save(img, "c.png", "PNG");
  QImage out;
  // BMP and JPEG: a missing side is the picture's own.
  ASSERT_EQ(bitmapfun::load_any_file_to_bitmap(bmp, out, 64, 0, 0, IMG_CHANNEL_RGB, 0), 1);
  EXPECT_EQ(out.size(), QSize(64, 30));
  EXPECT_EQ(out.pixel(0, 0), pattern(0, 0));
  // Nearest sampling: column 63 of 64 lies at 63.5 * 40 / 64 = 39.7, so it shows source column 39.
  // The rows are not scaled.
  EXPECT_EQ(out.pixel(63, 29), pattern(39, 29));
  ASSERT_EQ(bitmapfun::load_any_file_to_bitmap(jpg, out, 0, 0, 0, IMG_CHANNEL_RGB, 0), 1);
  // JPEG is lossy, so the size is compared but not the pixels.
  EXPECT_EQ(out.size(), QSize(40, 30));
  // TGA, PNG, DDS: both sides or the image's own size.
  ASSERT_EQ(bitmapfun::load_any_file_to_bitmap(png, out, 64, 0, 0, IMG_CHANNEL_RGB, 0), 1);
  EXPECT_EQ(out.size(), QSize(40, 30));
  EXPECT_EQ(out.pixel(5, 7), pattern(5, 7));  // upright
  ASSERT_EQ(bitmapfun::load_any_file_to_bitmap(png, out, 20, 15, 0, IMG_CHANNEL_RGB, 0), 1);
  EXPECT_EQ(out.size(), QSize(20, 15));
  // At half size a pixel stands for a 2 x 2 block and is sampled at the block's centre: 0.5 * 2 =
  // 1 on both axes.
  EXPECT_EQ(out.pixel(0, 0), pattern(1, 1));

  EXPECT_EQ(bitmapfun::load_any_file_to_bitmap(jpg, out, 64, 64, 0, IMG_CHANNEL_ALPHA, 0), 0);
  // The image still held the 20 x 15 picture before this call, so a failed load must clear it.
  EXPECT_TRUE(out.isNull());
  const auto psd = dir.write("d.psd", "8BPS");
  EXPECT_EQ(bitmapfun::load_any_file_to_bitmap(psd.string(), out, 64, 64, 0, IMG_CHANNEL_RGB, 0), 0);
  EXPECT_EQ(bitmapfun::load_any_file_to_bitmap((dir.path() / "none.png").string(), out, 64, 64, 0,
                                               IMG_CHANNEL_RGB, 0),
            0);
  EXPECT_EQ(bitmapfun::load_any_file_to_bitmap(dir.path().string(), out, 64, 64, 0, IMG_CHANNEL_RGB, 0), 0);
  const auto junk = dir.write("e.bmp", "BMjunk");
  EXPECT_EQ(bitmapfun::load_any_file_to_bitmap(junk.string(), out, 64, 64, 0, IMG_CHANNEL_RGB, 0), 0);
  // The failed loads above are told by the return value alone, without a message box.
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(BitmapFun, PictureLoadingReportsUnreadableFiles) {
  const std::string missing = (dir.path() / "gone.jpg").string();
  EXPECT_TRUE(bitmapfun::load_any_file_to_ipic(missing).isNull());
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"无法打开 " + missing});
  const auto junk = dir.write("junk.jpg", "not a picture");
  EXPECT_TRUE(bitmapfun::load_any_file_to_ipic(junk.string()).isNull());
  EXPECT_EQ(boxes.count(), 1u);
  const QImage loaded = bitmapfun::load_any_file_to_ipic(save(picture(7, 5), "p.png", "PNG"));
  ASSERT_EQ(loaded.size(), QSize(7, 5));
  EXPECT_EQ(loaded.pixel(6, 4), pattern(6, 4));
}

TEST_F(BitmapFun, ScaleKeepsTheAspectRatio) {
  const QImage src = picture(300, 200);
  QImage dst;
  // Ratios equal within 0.001: no bands.
  ASSERT_EQ(bitmapfun::scale_bitmap(src, dst, 1000, 667, 1), 1);
  // 1000 / 667 is 1.49925 against 1.5 for the source, a difference of 0.00075, so the picture
  // fills the whole target.
  EXPECT_EQ(dst.pixel(500, 0), pattern(150, 0));
  EXPECT_EQ(dst.pixel(0, 666), pattern(0, 199));
  // Wider than the picture: columns of the window colour, x left and x + 1 right.
  ASSERT_EQ(bitmapfun::scale_bitmap(src, dst, 100, 50, 1), 1);
  // The full height of 50 is used and the width follows from the ratio 300 / 200. Columns 12 to 86
  // are drawn, which leaves 12 on the left and 13 on the right.
  const int n = int(1.5f * 50), x = (100 - n) / 2;  // 75 columns drawn from 12
  const QRgb window = qRgb(255, 255, 255);
  for (int y = 0; y < 50; ++y) {
    EXPECT_EQ(dst.pixel(x - 1, y), window);
    EXPECT_NE(dst.pixel(x, y), window);
    EXPECT_NE(dst.pixel(x + n - 1, y), window);
    EXPECT_EQ(dst.pixel(x + n, y), window);
  }
  // One target pixel covers 300 / 75 = 4 source pixels, and its centre is 0.5 * 4 = 2.
  EXPECT_EQ(dst.pixel(x, 0), pattern(2, 2));
  EXPECT_EQ(bitmapfun::scale_bitmap(QImage(), dst, 10, 10, 1), 0);
  EXPECT_EQ(bitmapfun::scale_bitmap(src, dst, 0, 10, 1), 0);
}

TEST_F(BitmapFun, DrawZoomedAndPanned) {
  const QImage bitmap = picture(20, 10);
  const QColor background(1, 2, 3);
  const QRgb outside = qRgb(255, 0, 255);
  const QRect area(10, 10, 100, 100);
  auto draw = [&](int ox, int oy, float zoom) {
    QImage canvas(120, 120, QImage::Format_RGB32);
    canvas.fill(outside);
    QPainter p(&canvas);
    bitmapfun::draw_bitmap(p, area, ox, oy, zoom, bitmap, background);
    // The painter has to finish before the return value is made, which happens before the local
    // painter is destroyed.
    p.end();
    return canvas;
  };
  // Centred at (60, 60), twice the size: (40, 50) to (80, 70).
  QImage c = draw(0, 0, 2.0f);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) {
      QRgb want;
      if (!area.contains(x, y))
        want = outside;
      else if (x >= 40 && x < 80 && y >= 50 && y < 70)
        want = pattern((x - 40) / 2, (y - 50) / 2);
      else
        want = background.rgb();
      ASSERT_EQ(c.pixel(x, y), want) << x << "," << y;
    }
  // Moved right by 45 the picture (85, 50) to (125, 70) is cut at the area's edge.
  c = draw(45, 0, 2.0f);
  EXPECT_EQ(c.pixel(84, 60), background.rgb());
  EXPECT_EQ(c.pixel(85, 50), pattern(0, 0));
  // The area's last column is 109, and (109 - 85) / 2 = 12, (69 - 50) / 2 = 9.
  EXPECT_EQ(c.pixel(109, 69), pattern(12, 9));
  EXPECT_EQ(c.pixel(110, 60), outside);
  // Entirely outside: the whole area is background.
  c = draw(0, 300, 1.0f);
  for (int y = 10; y < 110; y += 7)
    for (int x = 10; x < 110; x += 7) ASSERT_EQ(c.pixel(x, y), background.rgb());
  EXPECT_EQ(c.pixel(5, 5), outside);
}

TEST_F(BitmapFun, Mirrors) {
  QImage img = picture(3, 2);
  bitmapfun::flip_bitmap_hor(img);
  EXPECT_EQ(img.pixel(0, 0), pattern(2, 0));
  EXPECT_EQ(img.pixel(2, 1), pattern(0, 1));
  // This works on the image already mirrored above, so the expected pixels are those of a half
  // turn.
  bitmapfun::flip_bitmap_ver(img);
  EXPECT_EQ(img.pixel(0, 0), pattern(2, 1));
  EXPECT_EQ(img.pixel(2, 1), pattern(0, 0));
}
