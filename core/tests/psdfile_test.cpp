/*
 * Builds PSD images byte by byte in memory and compares what CPsdFile decodes from them with
 * values worked out here. A test sets the fields of a PsdBuilder, often through sample(), turns
 * them into bytes with raw() or packed(), and passes those to load(). The expected pixels come
 * from the same planes the builder wrote, so both encodings can be held against one source.
 * Damaged input is made by setting fields that contradict the planes or by editing the finished
 * bytes. The last tests go through real files and through Create().
 */
#include "core/image/psdfile.h"

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

namespace {

// Writes its fields out without checking them against one another, so a test can make a header
// that lies about the data. The caller fills planes; packed() reads width * height values from
// each plane and needs them to be there.
struct PsdBuilder {
  int width = 3, height = 2, channels = 3, depth = 8, mode = 3, version = 1;
  std::string signature = "8BPS";
  // planes[c][y * width + x]: red, green, blue, alpha
  std::vector<std::vector<std::uint8_t>> planes;
  // Both sections hold data, so a reader has to skip them by their stated lengths to land on the
  // compression code.
  std::vector<std::uint8_t> colour_mode_data{1, 2, 3};
  std::vector<std::uint8_t> resources{9, 9, 9, 9, 9};
  std::vector<std::uint8_t> layers{};

  std::vector<std::uint8_t> out;
  void u8(unsigned v) { out.push_back(std::uint8_t(v)); }
  // The high byte goes first. u8() keeps the low 8 bits, so be16(0x1234) pushes 0x12 and then
  // 0x34.
  void be16(unsigned v) {
    u8(v >> 8);
    u8(v);
  }
  void be32(std::uint32_t v) {
    be16(v >> 16);
    be16(v & 0xFFFF);
  }
  // An empty section still writes its length, as four zero bytes.
  void section(const std::vector<std::uint8_t>& s) {
    be32(std::uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }

  // Starts out afresh, so one builder can produce several files in turn. The fixed part is 4 + 2 +
  // 6 + 2 + 4 + 4 + 2 + 2 = 26 bytes; the three sections follow, and the output ends just before
  // the compression code.
  void header() {
    out.clear();
    for (char c : signature) u8(std::uint8_t(c));
    be16(version);
    for (int i = 0; i < 6; ++i) u8(0);
    be16(channels);
    be32(std::uint32_t(height));
    be32(std::uint32_t(width));
    be16(depth);
    be16(mode);
    section(colour_mode_data);
    section(resources);
    section(layers);
  }

  // Compression code 0, then the planes whole, one after another. Their sizes are not compared
  // with the header: sample(3) gives 45 bytes of pixels whatever width says.
  std::vector<std::uint8_t> raw() {
    header();
    be16(0);
    for (const auto& p : planes) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  // PackBits with the encoder's usual choice: runs of 3 or more repeat,
  // everything else is literal.
  static std::vector<std::uint8_t> packbits(const std::uint8_t* p, int n) {
    std::vector<std::uint8_t> o;
    int i = 0;
    while (i < n) {
      int run = 1;
      while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
      // A repeat costs two bytes, so a run of 2 gains nothing and is left to the literal.
      if (run >= 3) {
        // A run of n is stored as 257 - n: 3 gives 254 (0xFE) and 128 gives 129. The limit of 128
        // on run keeps the control byte 128 from being produced.
        o.push_back(std::uint8_t(257 - run));
        o.push_back(p[i]);
        i += run;
        continue;
      }
      int lit = 0;
      while (i + lit < n && lit < 128) {
        // Ends the literal where three equal values begin, so that the outer loop turns them into
        // a repeat. This cannot happen at the first value, because run was below 3 there; lit is
        // therefore at least 1 and lit - 1 does not wrap.
        if (i + lit + 2 < n && p[i + lit] == p[i + lit + 1] && p[i + lit] == p[i + lit + 2]) break;
        ++lit;
      }
      o.push_back(std::uint8_t(lit - 1));
      o.insert(o.end(), p + i, p + i + lit);
      i += lit;
    }
    return o;
  }

  // Compression code 1, then a table with the packed size of every row of every channel, then the
  // rows in the same order. Each row is packed by itself, so no run crosses into the next. The
  // rows are collected first because the table of their sizes comes before them.
  std::vector<std::uint8_t> packed() {
    header();
    be16(1);
    std::vector<std::vector<std::uint8_t>> rows;
    for (const auto& p : planes)
      for (int y = 0; y < height; ++y) rows.push_back(packbits(p.data() + y * width, width));
    for (const auto& r : rows) be16(unsigned(r.size()));
    for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
  }
};

// A 5 x 3 image whose rows exercise different packing. In red, row 0 is 7 five times (one repeat),
// row 1 is 7 7 7 8 9 (a repeat and a literal) and row 2 is 10 to 14 (one literal). Green and blue
// are the same plus 10 and 20.
PsdBuilder sample(int channels) {
  PsdBuilder b;
  b.width = 5;
  b.height = 3;
  b.channels = channels;
  for (int c = 0; c < channels; ++c) {
    std::vector<std::uint8_t> p(15);
    // Alpha covers the three blending cases by row: 255, then 0, then 40, 80, 120, 160, 200.
    for (int i = 0; i < 15; ++i) p[i] = std::uint8_t(c == 3 ? (i < 5 ? 255 : (i < 10 ? 0 : 40 * (i - 9))) : 10 * c + (i < 7 ? 7 : i));
    b.planes.push_back(p);
  }
  return b;
}

bool load(CPsdFile& f, const std::vector<std::uint8_t>& bytes, IMG_CHANNEL channel = IMG_CHANNEL_RGB,
          std::uint32_t background = 0) {
  return f.LoadPsdFromMemory(bytes.data(), bytes.size(), channel, background);
}

}  // namespace

TEST(PsdFile, RawAndPackBitsGiveTheSamePixels) {
  for (int channels : {3, 4}) {
    PsdBuilder b = sample(channels);
    const std::vector<std::uint8_t> raw = b.raw(), packed = b.packed();
    for (const auto* bytes : {&raw, &packed}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << (bytes == &raw ? "raw" : "PackBits"));
      CPsdFile f;
      ASSERT_TRUE(load(f, *bytes));
      EXPECT_EQ(f.GetWidth(), 5);
      EXPECT_EQ(f.GetHeight(), 3);
      EXPECT_EQ(f.GetPixelBitCount(), 32);
      const auto& px = f.GetPixels();
      // 5 * 3 pixels of four bytes each, for three channels as well as four.
      ASSERT_EQ(px.size(), 60u);
      for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(px[4 * i + 0], b.planes[2][i]) << i;  // blue
        EXPECT_EQ(px[4 * i + 1], b.planes[1][i]) << i;  // green
        EXPECT_EQ(px[4 * i + 2], b.planes[0][i]) << i;  // red
        // Without an alpha plane the fourth byte is 0, not 255.
        EXPECT_EQ(px[4 * i + 3], channels == 4 ? b.planes[3][i] : 0) << i;
      }
      PSD_FILE_HEADER h;
      f.GetPsdDesc(h);
      EXPECT_EQ(h.version, 1);
      EXPECT_EQ(h.channels, channels);
      EXPECT_EQ(h.rows, 3u);
      EXPECT_EQ(h.columns, 5u);
    }
  }
}

TEST(PsdFile, AlphaAndBlendChannels) {
  PsdBuilder b = sample(4);
  const std::vector<std::uint8_t> bytes = b.packed();
  CPsdFile f;
  ASSERT_TRUE(load(f, bytes, IMG_CHANNEL_ALPHA));
  for (int i = 0; i < 15; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f.GetPixels()[4 * i + k], b.planes[3][i]) << i;

  // Background as red in the lowest byte: red 200, green 100, blue 50.
  const std::uint32_t background = 200 | (100 << 8) | (50 << 16);
  ASSERT_TRUE(load(f, bytes, IMG_CHANNEL_BLEND, background));
  const int bg[3] = {50, 100, 200};  // blue, green, red
  // The planes are stored red first and the pixels blue first, so byte k comes from plane 2 - k.
  const int plane_of_byte[3] = {2, 1, 0};
  for (int i = 0; i < 15; ++i) {
    const int a = b.planes[3][i];
    for (int k = 0; k < 3; ++k) {
      const int c = b.planes[plane_of_byte[k]][i];
      int want;
      if (a == 255) {
        want = c;
      } else if (a == 0) {
        want = bg[k];
      } else {
        // Undoes c = v * a / 255 + (255 - a), a colour v laid over white. At pixel 10, a is 40 and
        // red is 10: -205 * 255 / 40 is -1306, clamped to 0, which leaves int((1 - 40 / 255) *
        // 200) = 168 from the background.
        int v = (c + a - 255) * 255 / a;  // the white matte taken out
        v = std::clamp(v, 0, 255);
        const float x = float(a) / 255.0f;
        want = int(x * float(v) + (1.0f - x) * float(bg[k]));
      }
      EXPECT_EQ(f.GetPixels()[4 * i + k], want) << "pixel " << i << " byte " << k;
    }
    // The fourth byte keeps the file's alpha and is not blended.
    EXPECT_EQ(f.GetPixels()[4 * i + 3], a);
  }
}

TEST(PsdFile, MatteRemovalBelowZeroIsClampedNotWrapped) {
  PsdBuilder b;
  b.width = 1, b.height = 1, b.channels = 4;
  b.planes = {{10}, {10}, {10}, {128}};  // darker than the matte allows at this alpha
  CPsdFile f;
  ASSERT_TRUE(load(f, b.raw(), IMG_CHANNEL_BLEND, 0xC8C8C8));
  // (10 + 128 - 255) * 255 / 128 is below 0: clamped to 0, then mixed with 200.
  const float x = 128.0f / 255.0f;
  // 127 / 255 * 200 is about 99.6, cut to 99. The unclamped -233 wrapped to a byte would be 23 and
  // give 111 instead.
  const int want = int((1.0f - x) * 200.0f);
  EXPECT_EQ(f.GetPixels()[0], want);
  EXPECT_EQ(f.GetPixels()[2], want);
}

TEST(PsdFile, LiteralPastTheRowEndIsCutAndConsumed) {
  // Row 0 of red holds a literal of 4 values for a width of 3; the next row
  // starts after all four bytes.
  PsdBuilder b;
  b.width = 3, b.height = 2, b.channels = 3;
  b.header();
  b.be16(1);
  for (int i = 0; i < 6; ++i) b.be16(0);  // row counts are not consulted
  std::vector<std::uint8_t> data = {3, 1, 2, 3, 99};  // red row 0: 1 2 3 (99 cut)
  data.insert(data.end(), {0xFE, 4});                 // red row 1: 4 4 4
  // Green and blue have two rows each, and 0xFE repeats the 0 three times (257 - 254).
  for (int r = 0; r < 4; ++r) data.insert(data.end(), {0xFE, 0});
  b.out.insert(b.out.end(), data.begin(), data.end());
  CPsdFile f;
  ASSERT_TRUE(load(f, b.out));
  const auto& px = f.GetPixels();
  EXPECT_EQ(px[2], 1);
  EXPECT_EQ(px[4 + 2], 2);
  EXPECT_EQ(px[8 + 2], 3);
  // Pixels 3 to 5 are row 1. If the cut 99 stayed in the data, it would be read as the next
  // control byte and these would not be 4.
  EXPECT_EQ(px[12 + 2], 4);
  EXPECT_EQ(px[20 + 2], 4);
}

// Each case is loaded over a good image, so the test sees both the refusal and that the old pixels
// and width survive it.
TEST(PsdFile, DamagedFilesAreRefusedAndLeaveTheImage) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    IMG_CHANNEL channel = IMG_CHANNEL_RGB;
  };
  std::vector<Case> cases;
  // Applies the change to a good builder before the bytes are written. A changed field alters the
  // header while the planes stay as they were, unless the change touches them too.
  auto with = [&](const char* name, auto change, bool packed = false, IMG_CHANNEL ch = IMG_CHANNEL_RGB) {
    PsdBuilder b = sample(3);
    change(b);
    cases.push_back({name, packed ? b.packed() : b.raw(), ch});
  };
  with("wrong signature with version 1", [](PsdBuilder& b) { b.signature = "8BPX"; });
  with("right signature with version 2", [](PsdBuilder& b) { b.version = 2; });
  with("CMYK", [](PsdBuilder& b) { b.mode = 4; });
  with("16 bits per channel", [](PsdBuilder& b) { b.depth = 16; });
  // The planes are cut to match, so the data agrees with the header and the channel count is what
  // must be refused.
  with("two channels", [](PsdBuilder& b) {
    b.channels = 2;
    b.planes.resize(2);
  });
  with("zero width", [](PsdBuilder& b) {
    b.width = 0;
    for (auto& p : b.planes) p.clear();
  });
  with("wider than the format allows", [](PsdBuilder& b) { b.width = 40000; });
  // The file itself is good here; asking a three-channel image for alpha makes the load fail.
  with("alpha asked of an image without alpha", [](PsdBuilder&) {}, false, IMG_CHANNEL_ALPHA);
  {
    PsdBuilder b = sample(3);
    std::vector<std::uint8_t> v = b.raw();
    // Index 42: 26 fixed bytes, 4 + 3 for the colour mode section and 4 + 5 for the resources. The
    // layer length turns from 0 into 0xFF000000.
    v[26 + 4 + 3 + 4 + 5] = 0xFF;  // the first byte of the layer section's length
    cases.push_back({"section length beyond the file", v});
  }
  {
    PsdBuilder b = sample(3);
    std::vector<std::uint8_t> v = b.raw();
    v.resize(v.size() - 1);
    cases.push_back({"raw data one byte short", v});
    b.header();
    cases.push_back({"no compression code", b.out});
  }
  {
    PsdBuilder b = sample(3);
    // The header claims 400 million pixels while raw() still writes the 45 bytes of the small
    // planes.
    b.height = 20000, b.width = 20000;
    cases.push_back({"huge size over little data", b.raw()});
    b = sample(3);
    std::vector<std::uint8_t> v = b.packed();
    // The last row is the literal 30 to 34, six bytes with its control byte. Three bytes are left:
    // a promise of five values and two of them.
    v.resize(v.size() - 3);
    cases.push_back({"PackBits rows cut short", v});
    b.header();
    b.be16(1);
    // One row count where three channels of three rows need nine.
    b.be16(0);
    cases.push_back({"PackBits count table cut short", b.out});
  }
  {
    PsdBuilder b;
    b.width = 2, b.height = 1, b.channels = 3;
    b.header();
    b.be16(1);
    for (int i = 0; i < 3; ++i) b.be16(2);
    // 0xFF, 1 gives the value 1 twice (257 - 255), a full row of 2. The red row opens with 128
    // instead, and the load must fail.
    for (unsigned v : {128, 0, 0xFF, 1, 0xFF, 1}) b.u8(v);
    cases.push_back({"control byte 128", b.out});
    b.header();
    b.be16(1);
    for (int i = 0; i < 3; ++i) b.be16(2);
    for (unsigned v : {0xFF, 1, 0xFF, 1, 0x00, 5, 0xFF}) b.u8(v);  // the last repeat lacks its value
    cases.push_back({"repeat missing its value", b.out});
    b.header();
    b.be16(1);
    for (int i = 0; i < 3; ++i) b.be16(2);
    for (unsigned v : {0xFF, 1, 0xFF, 1, 5, 1}) b.u8(v);  // a literal of 6 with one byte present
    cases.push_back({"literal past the data", b.out});
  }

  PsdBuilder good = sample(3);
  const std::vector<std::uint8_t> good_bytes = good.raw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPsdFile f;
    // A new object with a good image for each case, so no case depends on what the one before left
    // behind.
    ASSERT_TRUE(load(f, good_bytes));
    const std::vector<std::uint8_t> before = f.GetPixels();
    EXPECT_FALSE(load(f, c.bytes, c.channel));
    EXPECT_EQ(f.GetPixels(), before);
    EXPECT_EQ(f.GetWidth(), 5);
  }
  CPsdFile f;
  EXPECT_FALSE(f.LoadPsdFromMemory(nullptr, 0, IMG_CHANNEL_RGB, 0));
}

class PsdFiles : public lftest::TempEnvTest {};

TEST_F(PsdFiles, HeaderAndLoadFromFiles) {
  PsdBuilder b = sample(4);
  const std::vector<std::uint8_t> bytes = b.packed();
  // Built from a range, the string keeps the zero bytes that would end a C string.
  const auto path = dir.write("a.psd", std::string(bytes.begin(), bytes.end()));
  PSD_FILE_HEADER h;
  ASSERT_TRUE(CPsdFile::GetPsdDesc(path.string(), h));
  EXPECT_EQ(std::string(h.signature, 4), "8BPS");
  EXPECT_EQ(h.version, 1);
  EXPECT_EQ(h.channels, 4);
  EXPECT_EQ(h.rows, 3u);
  EXPECT_EQ(h.columns, 5u);
  EXPECT_EQ(h.depth, 8);
  EXPECT_EQ(h.mode, 3);
  CPsdFile f;
  EXPECT_TRUE(f.LoadPsdFile(path.string(), IMG_CHANNEL_RGB, 0));
  EXPECT_EQ(f.GetPixels().size(), 60u);

  // The header alone does not check the signature, only the length.
  const auto other = dir.write("b.psd", std::string(26, 'x'));
  EXPECT_TRUE(CPsdFile::GetPsdDesc(other.string(), h));
  // One byte less than the 26 of the fixed header.
  const auto shorter = dir.write("c.psd", std::string(25, 'x'));
  EXPECT_FALSE(CPsdFile::GetPsdDesc(shorter.string(), h));
  EXPECT_FALSE(CPsdFile::GetPsdDesc((dir.path() / "missing.psd").string(), h));
  EXPECT_FALSE(f.LoadPsdFile((dir.path() / "missing.psd").string(), IMG_CHANNEL_RGB, 0));
}

TEST(PsdFile, CreateMakesAnEmptyRgbImage) {
  CPsdFile f;
  ASSERT_TRUE(f.Create(4, 2, 4));
  PSD_FILE_HEADER h;
  f.GetPsdDesc(h);
  EXPECT_EQ(std::string(h.signature, 4), "8BPS");
  EXPECT_EQ(h.version, 1);
  EXPECT_EQ(h.channels, 4);
  EXPECT_EQ(h.depth, 8);
  EXPECT_EQ(h.mode, 3);
  EXPECT_EQ(f.GetWidth(), 4);
  EXPECT_EQ(f.GetHeight(), 2);
  // 4 * 2 pixels of four bytes, all zero, alpha included.
  EXPECT_EQ(f.GetPixels(), std::vector<std::uint8_t>(32, 0));
  EXPECT_FALSE(f.Create(-1, 2, 3));
}
