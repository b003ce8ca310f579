/*
 * Checks the image helpers from the cheapest question to the dearest: the type by file name, the
 * yes/no answers for loader support and format alpha, then files on disk. The last test has dds()
 * build small DDS images in memory, writes them into the fixture's temporary folder and asks for
 * both the alpha answer and the header values. Paths that don't exist show there which answers
 * need no file.
 */
#include "core/image/imgfun.h"

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

using platform::imageio::Format;

TEST(ImgFun, FileTypeByExtension) {
  // Case is ignored, and the last extension of the last path part decides: "Water.ATX.jpg" is a
  // JPG, while the dot in "dir.png/file" belongs to a folder. Backslashes separate folders too.
  const std::pair<const char*, IMG_FILE_TYPE> cases[] = {
      {"a.bmp", IMG_FILE_BMP},      {"A.JPEG", IMG_FILE_JPG},      {"x/y.Jpg", IMG_FILE_JPG},
      {"t.tga", IMG_FILE_TGA},      {"p.PNG", IMG_FILE_PNG},       {"d.dds", IMG_FILE_DDS},
      {"s.psd", IMG_FILE_PSD},      {"w.atx", IMG_FILE_ATX},       {"Water.ATX.jpg", IMG_FILE_JPG},
      {"f.tif", IMG_FILE_UNKNOWN},  {"noext", IMG_FILE_UNKNOWN},   {"dir.png/file", IMG_FILE_UNKNOWN},
      {"c:\\dir.bmp\\x", IMG_FILE_UNKNOWN}, {"", IMG_FILE_UNKNOWN}, {".bmp", IMG_FILE_BMP},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(imgfun::get_img_file_type(path), type) << path;
}

TEST(ImgFun, LoaderSupportAndFormatAlpha) {
  EXPECT_EQ(imgfun::does_d3d_support_such_tex_file("a.bmp"), 1);
  EXPECT_EQ(imgfun::does_d3d_support_such_tex_file("a.dds"), 1);
  EXPECT_EQ(imgfun::does_d3d_support_such_tex_file("a.atx"), 1);
  EXPECT_EQ(imgfun::does_d3d_support_such_tex_file("a.psd"), 0);
  EXPECT_EQ(imgfun::does_d3d_support_such_tex_file("a.gif"), 0);
  // The list goes beyond formats with an A in their name: the DXT formats, YUY2 and UYVY are
  // expected to answer 1 as well.
  for (Format f : {Format::A8R8G8B8, Format::A1R5G5B5, Format::A4R4G4B4, Format::A8, Format::A2B10G10R10,
                   Format::DXT1, Format::DXT2, Format::DXT3, Format::DXT4, Format::DXT5, Format::YUY2, Format::UYVY})
    EXPECT_EQ(imgfun::does_fmt_have_alpha(f), 1) << int(f);
  for (Format f : {Format::X8R8G8B8, Format::R8G8B8, Format::R5G6B5, Format::X1R5G5B5, Format::L8, Format::A8L8,
                   Format::P8, Format::Unknown})
    EXPECT_EQ(imgfun::does_fmt_have_alpha(f), 0) << int(f);
}

namespace {
// Builds a 4x4 DDS file: magic, 124-byte header, pixel bytes.
std::string dds(const char* fourcc, std::uint32_t pf_flags, std::uint32_t bits) {
  std::string d = "DDS ";
  auto u32 = [&](std::uint32_t v) {
    // Low byte first, so 124 becomes 7C 00 00 00.
    for (int i = 0; i < 4; ++i) d.push_back(char((v >> (8 * i)) & 255));
  };
  u32(124);
  u32(0x1007);
  u32(4);
  u32(4);
  for (int i = 0; i < 14; ++i) u32(0);
  u32(32);
  u32(pf_flags);
  d.append(fourcc, 4);
  u32(bits);
  u32(0xFF0000);
  u32(0xFF00);
  u32(0xFF);
  // With no alpha mask, 32 bits under these colour masks read as X8R8G8B8.
  u32(0);
  u32(0x1000);
  for (int i = 0; i < 4; ++i) u32(0);
  // 64 bytes are 4 * 4 pixels of four bytes; DXT1 needs just 8 of them.
  d.append(64, '\0');
  return d;
}
}  // namespace

class ImgFunFiles : public lftest::TempEnvTest {};

TEST_F(ImgFunFiles, AlphaOfFiles) {
  // Only DDS files are opened; the others answer by their extension.
  EXPECT_EQ(imgfun::does_file_have_alpha_channel((dir.path() / "absent.png").string()), 1);
  EXPECT_EQ(imgfun::does_file_have_alpha_channel((dir.path() / "absent.tga").string()), 1);
  EXPECT_EQ(imgfun::does_file_have_alpha_channel((dir.path() / "absent.psd").string()), 1);
  EXPECT_EQ(imgfun::does_file_have_alpha_channel((dir.path() / "absent.atx").string()), 1);
  EXPECT_EQ(imgfun::does_file_have_alpha_channel((dir.path() / "absent.jpg").string()), 0);
  EXPECT_EQ(imgfun::does_file_have_alpha_channel((dir.path() / "absent.dds").string()), 0);
  const auto dxt1 = dir.write("a.dds", dds("DXT1", 4, 0));
  // dds() copies exactly four bytes, so the literal spells out four NULs.
  const auto x8 = dir.write("b.dds", dds("\0\0\0\0", 0x40, 32));
  EXPECT_EQ(imgfun::does_file_have_alpha_channel(dxt1.string()), 1);
  EXPECT_EQ(imgfun::does_file_have_alpha_channel(x8.string()), 0);
  platform::imageio::ImageInfo info;
  ASSERT_EQ(imgfun::get_d3d_supported_img_file_info(x8.string(), info), 1);
  EXPECT_EQ(info.format, Format::X8R8G8B8);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(imgfun::get_d3d_supported_img_file_info((dir.path() / "absent.dds").string(), info), 0);
}
