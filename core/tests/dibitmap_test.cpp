/*
 * Exercises CDibitmap: loading from a QImage or an image file, saving as BMP or JPEG, scaling,
 * channel extraction, 24-bit export and recolouring, plus the function RGBToJpegFile. Several
 * tests paint a picture with computed colours, load it both directly and through a PNG, and
 * compare the result with values worked out here independently. The two routes matter because a
 * bitmap made from a QImage holds its bottom row first and one made from a file its top row first,
 * yet both must give the same output. The fixture supplies a temporary folder and records message
 * boxes, so refusals and their texts can be checked too.
 */
#include "core/image/dibitmap.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/imageio/imageio.h"
#include "core/coloradj/coloradj.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// The colour depends on the position, so a shifted or swapped row or column shows up: (3, 1) gives
// red 30, green 20, blue 28. Red repeats only after 128 columns and green after 64 rows.
QRgb pattern(int x, int y) { return qRgb((x * 10) % 256, (y * 20) % 256, ((x + y) * 7) % 256); }

QImage picture(int w, int h) {
  // RGB32 reads back with a top byte of 0xFF, so tests that compare whole 32-bit pixels check that
  // byte as well.
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, pattern(x, y));
  return img;
}

// The 24-bit BMP of the picture as the format describes it: headers, then
// rows from the bottom, blue-green-red, padded to 4 bytes.
std::string expected_bmp(const QImage& img) {
  const int w = img.width(), h = img.height();
  // Rounds the row up to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16, while 76
  // pixels take 228 and stay 228.
  const int row = (w * 3 + 3) / 4 * 4;
  std::string b;
  // BMP numbers are little-endian: the low byte goes first here, and u32 likewise sends its low
  // half first.
  auto u16 = [&](unsigned v) {
    b.push_back(char(v & 255));
    b.push_back(char(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b += "BM";
  // The whole file size: 14 bytes of file header, 40 of info header, then the padded rows. A 5 x 3
  // picture gives 54 + 16 * 3 = 102.
  u32(std::uint32_t(54 + row * h));
  u32(0);
  // Offset of the first pixel byte, directly after both headers because a 24-bit BMP needs no
  // palette.
  u32(54);
  u32(40);
  u32(std::uint32_t(w));
  // A positive height tells readers that the rows run from the bottom up, which the loop below has
  // to match.
  u32(std::uint32_t(h));
  u16(1);
  u16(24);
  u32(0);
  u32(std::uint32_t(row * h));
  // Horizontal and vertical resolution, colours used and important colours, all left at zero.
  for (int i = 0; i < 4; ++i) u32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = img.pixel(x, y);
      b.push_back(char(qBlue(p)));
      b.push_back(char(qGreen(p)));
      b.push_back(char(qRed(p)));
    }
    b.append(std::size_t(row - w * 3), '\0');
  }
  return b;
}

// Uses EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
// value. After a failed decode the caller still gets an image, so tests check its width before
// indexing.
platform::imageio::Image decode(const fs::path& p) {
  platform::imageio::Image img;
  EXPECT_TRUE(platform::imageio::decode_file(p.string(), img)) << p;
  return img;
}

}  // namespace

class DibitmapTest : public lftest::TempEnvTest {
 protected:
  lftest::MessageBoxRecorder boxes;

  // Only builds the path and creates nothing, so a test can also use it to prove that a refused
  // save left no file.
  std::string file(const char* name) const { return (dir.path() / name).string(); }

  // A PNG written by Qt, so loading does not depend on our own writer.
  std::string png_of(const QImage& img, const char* name) const {
    const std::string p = file(name);
    EXPECT_TRUE(img.save(QString::fromStdString(p), "PNG"));
    return p;
  }
};

TEST_F(DibitmapTest, FromQImageKeepsBottomUpRowsAndInfo) {
  CDibitmap d;
  const QImage img = picture(3, 2);
  ASSERT_EQ(d.create_from_qimage(img), 1);
  // On success is_valid gives the number of pixels, 3 * 2, rather than a plain 1.
  EXPECT_EQ(d.is_valid(), 6);
  EXPECT_FALSE(d.is_top_down());
  const DibInfo& i = d.info();
  EXPECT_EQ(i.size, 40u);
  EXPECT_EQ(i.width, 3);
  EXPECT_EQ(i.height, 2);
  EXPECT_EQ(i.planes, 1);
  EXPECT_EQ(i.bit_count, 32);
  EXPECT_EQ(i.compression, 0u);
  // 3 * 2 pixels of 4 bytes; 32-bit rows are already multiples of 4 and need no padding.
  EXPECT_EQ(i.size_image, 24u);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(d.pixels()[x], img.pixel(x, 1));  // bottom row first
    EXPECT_EQ(d.pixels()[3 + x], img.pixel(x, 0));
  }
  // A null image must also empty a bitmap that held pixels before, not just report failure.
  EXPECT_EQ(d.create_from_qimage(QImage()), 0);
  EXPECT_EQ(d.is_valid(), 0);
}

TEST_F(DibitmapTest, BmpBytesMatchTheFormatForBothRowOrders) {
  // These widths need 1, 0, 1, 2 and 0 padding bytes per row, so both padded and unpadded rows are
  // compared.
  for (int w : {5, 76, 77, 78, 80}) {
    SCOPED_TRACE(w);
    const QImage img = picture(w, 3);
    CDibitmap from_image, from_file;
    ASSERT_EQ(from_image.create_from_qimage(img), 1);
    ASSERT_EQ(from_file.create_from_file_by_d3d(png_of(img, "src.png"), IMG_CHANNEL_RGB, 0), 1);
    EXPECT_TRUE(from_file.is_top_down());
    ASSERT_EQ(from_image.save_to_bmp_file(file("a.bmp")), 1);
    // The upper-case extension checks that the file type is chosen without regard to case.
    ASSERT_EQ(from_file.save_to_img_file(file("b.BMP")), 1);
    EXPECT_EQ(lftest::TempDir::read(file("a.bmp")), expected_bmp(img));
    EXPECT_EQ(lftest::TempDir::read(file("b.BMP")), expected_bmp(img));
  }
  EXPECT_EQ(boxes.count(), 0u);
  CDibitmap empty;
  // An empty bitmap is refused before any file is created.
  EXPECT_EQ(empty.save_to_bmp_file(file("empty.bmp")), 0);
  EXPECT_FALSE(fs::exists(file("empty.bmp")));
}

TEST_F(DibitmapTest, JpegKeepsTheTopRowOnTopForAnyWidth) {
  // Top half red, bottom half blue.
  for (int w : {77, 78}) {
    QImage img(w, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < w; ++x) img.setPixel(x, y, y < 8 ? qRgb(250, 0, 0) : qRgb(0, 0, 250));
    CDibitmap from_image, from_file;
    ASSERT_EQ(from_image.create_from_qimage(img), 1);
    ASSERT_EQ(from_file.create_from_file_rgb_by_d3d(png_of(img, "src.png")), 1);
    ASSERT_EQ(from_image.save_to_jpg_file(file("a.jpg"), 1, 90), 1);
    ASSERT_EQ(from_file.save_to_img_file(file("b.jpeg")), 1);
    for (const char* name : {"a.jpg", "b.jpeg"}) {
      SCOPED_TRACE(name);
      const auto j = decode(file(name));
      ASSERT_EQ(j.width(), w);
      // Rows 2 and 13 lie well inside the two halves, away from the edge at row 8 where JPEG may
      // smear the colours. The decoded image has its top row first, so for width 77 the indexes
      // are 159 and 1006.
      const std::uint32_t top = j.pixels[2 * std::size_t(w) + 5], bottom = j.pixels[13 * std::size_t(w) + 5];
      // JPEG is lossy, so the limits are 200 and 40 instead of the painted 250 and 0.
      EXPECT_GT((top >> 16) & 255, 200u);
      EXPECT_LT(top & 255, 40u);
      EXPECT_GT(bottom & 255, 200u);
      EXPECT_LT((bottom >> 16) & 255, 40u);
    }
  }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(DibitmapTest, UnsupportedSaveTypeIsRefusedWithAMessage) {
  CDibitmap d;
  ASSERT_EQ(d.create_from_qimage(picture(4, 4)), 1);
  // The type is taken from the file name's extension, and .png is not among those that can be
  // saved.
  EXPECT_EQ(d.save_to_img_file(file("a.png")), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"不支持该图片格式，无法保存!"});
  EXPECT_FALSE(fs::exists(file("a.png")));
}

TEST_F(DibitmapTest, FailedSaveKeepsTheOldFile) {
  CDibitmap d;
  // Large enough to hit the limit below: as a BMP it takes 54 + 600 * 200 = 120054 bytes.
  ASSERT_EQ(d.create_from_qimage(picture(200, 200)), 1);
  const auto bmp = dir.write("old.bmp", "old bmp");
  const auto jpg = dir.write("old.jpg", "old jpg");
  {
    // The limit holds only inside this block, so the checks afterwards run without it.
    lftest::FileSizeLimit limit(100);
    EXPECT_EQ(d.save_to_bmp_file(bmp.string()), 0);
    EXPECT_EQ(d.save_to_jpg_file(jpg.string(), 1, 95), 0);
  }
  EXPECT_EQ(lftest::TempDir::read(bmp), "old bmp");
  EXPECT_EQ(lftest::TempDir::read(jpg), "old jpg");
  // The system's reason must survive the clean-up after the failed write and reach the message
  // text.
  const std::string why = std::strerror(EFBIG);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Can't open " + bmp.string() + " to write!\n" + why,
                                                      "JpegFile :\nCan't open " + jpg.string() + "\n" + why}));
  // A failed save must not leave a temporary file beside the old one either.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".tmp") << "left behind: " << e.path();
}

TEST_F(DibitmapTest, RgbToJpegFileGreyAndArguments) {
  const int w = 16, h = 8;
  std::vector<unsigned char> rgb(std::size_t(w) * h * 3);
  // One step per pixel: i is the byte offset of its red value, and the modulos keep each channel
  // within a byte.
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = std::uint8_t(i % 200);
    rgb[i + 1] = std::uint8_t(100);
    rgb[i + 2] = std::uint8_t(255 - i % 250);
  }
  // The 0 asks for grey output, and 100 is the highest JPEG quality, which keeps the brightness
  // check below tight.
  ASSERT_EQ(RGBToJpegFile(file("g.jpg"), rgb.data(), w, h, 0, 100), 1);
  const std::string bytes = lftest::TempDir::read(file("g.jpg"));
  // The start-of-frame segment names one component.
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // The component count is at offset 9: marker 2 bytes, length 2, precision 1, height 2 and width
  // 2 come before it.
  EXPECT_EQ(int(std::uint8_t(bytes[sof + 9])), 1);
  const auto img = decode(file("g.jpg"));
  EXPECT_EQ(img.info.format, platform::imageio::Format::L8);
  for (int i = 0; i < w * h; ++i) {
    const unsigned char* p = &rgb[std::size_t(i) * 3];
    // These are the brightness weights JPEG uses. The first pixel (0, 100, 255) gives 87.77, cut
    // to 87; the tolerance of 4 absorbs rounding and compression loss.
    const int luminance = int(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    EXPECT_NEAR(int(img.pixels[std::size_t(i)] & 255), luminance, 4) << i;
  }
  // A null buffer or a zero width is refused silently; the single recorded message below belongs
  // to the missing folder.
  EXPECT_EQ(RGBToJpegFile(file("n.jpg"), nullptr, w, h, 1, 90), 0);
  EXPECT_EQ(RGBToJpegFile(file("n.jpg"), rgb.data(), 0, h, 1, 90), 0);
  EXPECT_FALSE(fs::exists(file("n.jpg")));
  EXPECT_EQ(RGBToJpegFile(file("no/such/dir/x.jpg"), rgb.data(), w, h, 1, 90), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"JpegFile :\nCan't open " + file("no/such/dir/x.jpg") + "\n" +
                                                     std::strerror(ENOENT)});
  EXPECT_EQ(platform::imageio::last_write_error(), ENOENT);
}

TEST_F(DibitmapTest, ChannelsFromFiles) {
  // ARGB32 stores colours without multiplying them by alpha, so even the fully transparent pixel
  // keeps its 10, 20, 30 through the PNG.
  QImage img(3, 2, QImage::Format_ARGB32);
  const QRgb px[6] = {qRgba(200, 100, 50, 255), qRgba(10, 20, 30, 0), qRgba(255, 255, 255, 128),
                      qRgba(0, 0, 0, 64),       qRgba(90, 80, 70, 200), qRgba(1, 2, 3, 1)};
  for (int i = 0; i < 6; ++i) img.setPixel(i % 3, i / 3, px[i]);
  const std::string png = png_of(img, "a.png");
  CDibitmap d;
  ASSERT_EQ(d.create_from_file_by_d3d(png, IMG_CHANNEL_RGB, 0), 1);
  // The RGB channel keeps all four bytes, alpha included. Rows come top first, so the index
  // matches px directly.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.pixels()[i], px[i]) << i;

  ASSERT_EQ(d.create_from_file_by_d3d(png, IMG_CHANNEL_ALPHA, 0), 1);
  for (int i = 0; i < 6; ++i) {
    const std::uint32_t a = qAlpha(px[i]);
    // Alpha is copied into red, green and blue with a zero top byte: 128 becomes 0x00808080.
    EXPECT_EQ(d.pixels()[i], (a << 16) | (a << 8) | a) << i;
  }

  // The background has red in its low byte, the reverse of the pixels, where red sits at bit 16.
  // Swapping them would exchange 40 and 60.
  const std::uint32_t background = 40 | (50 << 8) | (60 << 16);  // red 40, green 50, blue 60
  ASSERT_EQ(d.create_from_file_by_d3d(png, IMG_CHANNEL_BLEND, background), 1);
  for (int i = 0; i < 6; ++i) {
    const int a = qAlpha(px[i]);
    // Integer blend that cuts off the fraction: red 90 with alpha 200 over 40 gives (40 * 55 + 90
    // * 200) / 255 = 79.
    const std::uint32_t r = std::uint32_t((40 * (255 - a) + qRed(px[i]) * a) / 255);
    const std::uint32_t g = std::uint32_t((50 * (255 - a) + qGreen(px[i]) * a) / 255);
    const std::uint32_t b = std::uint32_t((60 * (255 - a) + qBlue(px[i]) * a) / 255);
    EXPECT_EQ(d.pixels()[i], (r << 16) | (g << 8) | b) << i;
  }

  // Fully transparent over white gives white.
  QImage clear(4, 4, QImage::Format_ARGB32);
  clear.fill(qRgba(12, 34, 56, 0));
  ASSERT_EQ(d.create_from_file_by_d3d(png_of(clear, "clear.png"), IMG_CHANNEL_BLEND, 0xFFFFFF), 1);
  for (std::uint32_t p : d.pixels()) EXPECT_EQ(p, 0x00FFFFFFu);

  // A channel value that is not supported fails and also drops the picture loaded before.
  EXPECT_EQ(d.create_from_file_by_d3d(png, IMG_CHANNEL(7), 0), 0);
  EXPECT_EQ(d.is_valid(), 0);
  EXPECT_EQ(d.create_from_file_by_d3d(file("missing.png"), IMG_CHANNEL_RGB, 0), 0);
  EXPECT_EQ(d.is_valid(), 0);
}

TEST_F(DibitmapTest, AlphaOfAJpegIsBlackAndFails) {
  std::vector<std::uint8_t> rgb(10 * 6 * 3, 200), jpg;
  ASSERT_TRUE(platform::imageio::encode_jpeg(rgb.data(), 10, 6, 3, 90, jpg));
  const auto path = dir.write("a.jpg", std::string(jpg.begin(), jpg.end()));
  CDibitmap d;
  // Unlike a missing file, this failure leaves a bitmap of the right size filled with zeros, so
  // the return value alone doesn't mean it is empty.
  EXPECT_EQ(d.create_from_file_by_d3d(path.string(), IMG_CHANNEL_ALPHA, 0), 0);
  EXPECT_EQ(d.width(), 10);
  EXPECT_EQ(d.height(), 6);
  EXPECT_EQ(d.pixels(), platform::imageio::PixelVector(60, 0));
  // Blending a file without alpha loads its colour.
  ASSERT_EQ(d.create_from_file_by_d3d(path.string(), IMG_CHANNEL_BLEND, 0x123456), 1);
  EXPECT_GT(d.pixels()[0] & 255, 190u);
}

TEST_F(DibitmapTest, ScaledBitmapLetterboxAndFlip) {
  // 100 x 50 from a file (top row first) into 76 x 76: drawn 76 x 38 at (0, 19).
  const QImage img = picture(100, 50);
  CDibitmap d;
  ASSERT_EQ(d.create_from_file_rgb_by_d3d(png_of(img, "wide.png")), 1);
  QImage out;
  // The last two arguments are keep_aspect and flip. A file image is stored top row first and
  // needs the flip to appear upright.
  ASSERT_EQ(d.create_scaled_bitmap_from_me(out, 76, 76, 1, 1), 1);
  ASSERT_EQ(out.size(), QSize(76, 76));
  const QRgb window = qRgb(255, 255, 255);  // no GUI application: white
  for (int y = 0; y < 76; ++y)
    for (int x = 0; x < 76; ++x) {
      // The scaled height is 50 * 76 / 100 = 38, which leaves 19 rows of background above and
      // below: rows 19 to 56 are drawn.
      if (y < 19 || y >= 57) {
        ASSERT_EQ(out.pixel(x, y), window) << x << "," << y;
        continue;
      }
      // The source pixel under the centre of the target pixel.
      const int sx = int((x + 0.5) * 100 / 76), sy = int((y - 19 + 0.5) * 50 / 38);
      ASSERT_EQ(out.pixel(x, y), pattern(sx, sy)) << x << "," << y;
    }

  // 50 x 100 into 76 x 76: drawn 38 x 76 at (19, 0); a bottom-up image shows upright without flip.
  const QImage tall = picture(50, 100);
  ASSERT_EQ(d.create_from_qimage(tall), 1);
  ASSERT_EQ(d.create_scaled_bitmap_from_me(out, 76, 76, 1, 0), 1);
  for (int y = 0; y < 76; ++y)
    for (int x = 0; x < 76; ++x) {
      if (x < 19 || x >= 57) {
        ASSERT_EQ(out.pixel(x, y), window) << x << "," << y;
        continue;
      }
      const int sx = int((x - 19 + 0.5) * 50 / 38), sy = int((y + 0.5) * 100 / 76);
      ASSERT_EQ(out.pixel(x, y), pattern(sx, sy)) << x << "," << y;
    }
  // Flipped, the same image shows upside down; without keep_aspect it fills the target.
  ASSERT_EQ(d.create_scaled_bitmap_from_me(out, 50, 100, 0, 1), 1);
  // The size is unchanged here, so only the row order differs: target row 0 comes from source row
  // 99.
  EXPECT_EQ(out.pixel(3, 0), pattern(3, 99));
  EXPECT_EQ(out.pixel(3, 99), pattern(3, 0));
  ASSERT_EQ(d.create_scaled_bitmap_from_me(out, 25, 10, 0, 0), 1);
  // The centre of the first target pixel falls at (0.5 * 50 / 25, 0.5 * 100 / 10) = (1, 5) in the
  // source.
  EXPECT_EQ(out.pixel(0, 0), pattern(1, 5));

  CDibitmap empty;
  // Failure also resets the output, which still held the previous picture.
  EXPECT_EQ(empty.create_scaled_bitmap_from_me(out, 10, 10, 1, 0), 0);
  EXPECT_TRUE(out.isNull());
}

TEST_F(DibitmapTest, TwentyFourBitBuffersInBothOrders) {
  const QImage img = picture(2, 2);
  for (bool from_file : {false, true}) {
    SCOPED_TRACE(from_file);
    CDibitmap d;
    if (from_file)
      ASSERT_EQ(d.create_from_file_rgb_by_d3d(png_of(img, "p.png")), 1);
    else
      ASSERT_EQ(d.create_from_qimage(img), 1);
    std::vector<std::uint8_t> bmp, top;
    // With 1 the buffer is bottom row first in blue-green-red order, with 0 top row first in
    // red-green-blue, whichever way the bitmap stores its rows.
    ASSERT_EQ(d.convert_to_24bit_buf(bmp, 1), 1);
    ASSERT_EQ(d.convert_to_24bit_buf(top, 0), 1);
    std::vector<std::uint8_t> want_bmp, want_top;
    // Two pixels make 6 bytes and no padding follows, so the buffer has 12 bytes. It starts with
    // pixel (0, 1): 7, 20, 0.
    for (int y : {1, 0})
      for (int x = 0; x < 2; ++x) want_bmp.insert(want_bmp.end(), {std::uint8_t(qBlue(pattern(x, y))),
                                                                  std::uint8_t(qGreen(pattern(x, y))),
                                                                  std::uint8_t(qRed(pattern(x, y)))});
    for (int y : {0, 1})
      for (int x = 0; x < 2; ++x) want_top.insert(want_top.end(), {std::uint8_t(qRed(pattern(x, y))),
                                                                  std::uint8_t(qGreen(pattern(x, y))),
                                                                  std::uint8_t(qBlue(pattern(x, y)))});
    EXPECT_EQ(bmp, want_bmp);
    EXPECT_EQ(top, want_top);
  }
  CDibitmap empty;
  std::vector<std::uint8_t> out;
  EXPECT_EQ(empty.convert_to_24bit_buf(out, 1), 0);
}

TEST_F(DibitmapTest, FillAdjustCloneClear) {
  CDibitmap d;
  ASSERT_EQ(d.create_from_qimage(picture(4, 3)), 1);
  // The value is stored as it stands, including its top byte 0x80.
  d.fill_solid_color(0x80102030u);
  for (std::uint32_t p : d.pixels()) EXPECT_EQ(p, 0x80102030u);
  COLOR_ADJ_DATA adj;
  // Raises red from 0x10 to 0x1A, that is by 10; the other settings keep their defaults, so green,
  // blue and the top byte must not change.
  adj.brightness.y = 138;  // red
  d.adjust_color(adj);
  for (std::uint32_t p : d.pixels()) EXPECT_EQ(p, 0x801A2030u);
  CDibitmap copy;
  copy.clone_from(d);
  EXPECT_EQ(copy.pixels(), d.pixels());
  EXPECT_EQ(copy.width(), 4);
  d.clear();
  EXPECT_EQ(d.is_valid(), 0);
  // The copy owns its pixels: clearing the source leaves all 4 * 3 of them.
  EXPECT_EQ(copy.is_valid(), 12);
}
