// A file chosen for a texture, a shown picture or a sound is read as the part
// that uses it reads it: what cannot be read is refused with the file and the
// reason (not of a kind the program reads, damaged, too small for a texture,
// unreadable with the system's words) and one box; what can passes without
// a word.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/imageio/imageio.h"
#include "render/filecheck/chosenfile.h"
#include "render/tests/texsupport.h"
#include "testsupport/namedpipe.h"
#include "testsupport/sounds.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

std::string png_bytes(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(0x336699);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buf, "PNG"));
  return out.toStdString();
}

std::string jpeg_bytes(int w, int h) {
  std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3, 0x80), out;
  EXPECT_TRUE(platform::imageio::encode_jpeg(rgb.data(), w, h, 3, 90, out));
  return std::string(out.begin(), out.end());
}

// An uncompressed 24-bit TGA, bottom row first.
std::string tga_bytes(int w, int h) {
  std::string b(18, '\0');
  b[2] = 2;
  b[12] = char(w & 0xFF);
  b[13] = char(w >> 8);
  b[14] = char(h & 0xFF);
  b[15] = char(h >> 8);
  b[16] = 24;
  b += std::string(std::size_t(w) * std::size_t(h) * 3, '\x40');
  return b;
}

constexpr const char* kNoPicture = "不是本程序能读取的图片 (能读取的是 BMP, JPEG, PNG, TGA, DDS 图片和 ATX 动画贴图)";
constexpr const char* kNotShown = "不是启动窗口能显示的图片 (能显示的是 JPEG, BMP 和 PNG 图片)";
constexpr const char* kTooSmall = "不支持小于8x8的贴图，请将其尺寸调整为至少8x8";
constexpr const char* kDamaged = "图片已损坏, 无法读取 (";

class ChosenFile : public lftest::TempEnvTest {
 protected:
  std::string file(const std::string& name, const std::string& bytes) { return dir.write(name, bytes).string(); }
};

TEST_F(ChosenFile, EachFileIsReadAsItsUseReadsIt) {
  const std::string png = png_bytes(16, 16);
  const std::string truncated = png.substr(0, png.size() - 40);
  file("frames/f0.png", png);
  const struct {
    const char* name;
    std::string bytes;  // written under the name; the folder case writes none
    ChosenUse use;
    std::string why;    // "" passes; a text ending in '(' is the start of the reason
  } cases[] = {
      {"wall.png", png, ChosenUse::Texture, ""},
      {"wall.jpg", jpeg_bytes(16, 8), ChosenUse::Texture, ""},
      {"wall.bmp", texsupport::bmp_bytes(8, 8, 0x102030), ChosenUse::Texture, ""},
      {"wall.tga", tga_bytes(8, 8), ChosenUse::Texture, ""},
      // By what the file holds, not by its name.
      {"png-named.jpg", png, ChosenUse::Texture, ""},
      {"bad.jpg", "just some notes\n", ChosenUse::Texture, kNoPicture},
      {"empty.png", "", ChosenUse::Texture, kNoPicture},
      {"truncated.png", truncated, ChosenUse::Texture, kDamaged},
      {"tiny.png", png_bytes(4, 4), ChosenUse::Texture, kTooSmall},
      {"walk.atx", "[LFD_ATX_SETTING]\nver=1.000000\nfile_count=1\nfile0=f0.png\ntime0=100\n", ChosenUse::Texture,
       ""},
      {"bad.atx", "just some notes\n", ChosenUse::Texture, "不是一个合法的动画贴图文件!"},
      // The start-up window shows JPEG, BMP and PNG pictures of any size.
      {"intro.jpg", jpeg_bytes(16, 8), ChosenUse::Picture, ""},
      {"intro.bmp", texsupport::bmp_bytes(8, 8, 0x102030), ChosenUse::Picture, ""},
      {"tiny-intro.png", png_bytes(4, 4), ChosenUse::Picture, ""},
      {"intro.tga", tga_bytes(8, 8), ChosenUse::Picture, kNotShown},
      {"bad-intro.jpg", "just some notes\n", ChosenUse::Picture, kNotShown},
      {"truncated-intro.png", truncated, ChosenUse::Picture, kDamaged},
      {"walk-intro.atx", "[LFD_ATX_SETTING]\nver=1.000000\nfile_count=1\nfile0=f0.png\ntime0=100\n",
       ChosenUse::Picture, kNotShown},
      {"notes.txt", "just some notes\n", ChosenUse::Sound, "不是本程序能播放的声音文件"},
      {"junk.wav", std::string(4096, 'x'), ChosenUse::Sound, "不是本程序能播放的声音文件"},
      {"wall-sound.png", png, ChosenUse::Sound, "不是本程序能播放的声音文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name, c.bytes);
    const std::string why = chosen_file_problem(path, c.use);
    if (!c.why.empty() && c.why.back() == '(') {
      EXPECT_EQ(why.substr(0, c.why.size()), c.why);
      EXPECT_EQ(why.back(), ')') << why;
      EXPECT_GT(why.size(), c.why.size() + 1) << "the decoder's words are missing";
    } else {
      EXPECT_EQ(why, c.why);
    }
  }
}

TEST_F(ChosenFile, SoundsAreReadUpToTheirFirstSamples) {
  const std::string good = lftest::write_wav(dir.path() / "bell.wav", 800);
  EXPECT_EQ(chosen_file_problem(good, ChosenUse::Sound), "");
  // Headers whole, the samples cut away.
  const std::string cut = file("cut.wav", lftest::TempDir::read(good).substr(0, 44));
  const std::string why = chosen_file_problem(cut, ChosenUse::Sound);
  EXPECT_EQ(why.substr(0, std::string("声音文件已损坏, 无法播放 (").size()), "声音文件已损坏, 无法播放 (") << why;
}

// What cannot be opened at all is told with the system's words, for every
// use; what is no file (a folder, a named pipe, a device) as what it is, at
// once: a named pipe is never waited on.
TEST_F(ChosenFile, WhatCannotBeOpenedIsToldWithTheSystemsWords) {
  const std::string folder = (dir.path() / "pictures.png").string();
  fs::create_directories(folder);
  lftest::NamedPipe pipe(dir.path() / "pipe.png");
  const std::string locked = file("locked.png", png_bytes(16, 16));
  ::chmod(locked.c_str(), 0);
  struct Case {
    std::string path;
    const char* why;
  };
  std::vector<Case> cases = {
      {(dir.path() / "gone.png").string(), "文件无法读取 (No such file or directory)"},
      {folder, "是文件夹, 不是文件"},
      {pipe.str(), "是命名管道, 不是普通文件, 无法读取"},
      {"/dev/zero", "是设备, 不是普通文件, 无法读取"},
  };
  // The root user reads files of any mode: the row tells nothing there.
  if (::access(locked.c_str(), R_OK) != 0)
    cases.push_back({locked, "文件无法读取 (Permission denied)"});
  else
    std::printf("[ NOTE ] a file of mode 000 is readable here (run as root): its row is left out\n");
  for (const Case& c : cases)
    for (ChosenUse use : {ChosenUse::Texture, ChosenUse::Picture, ChosenUse::Sound}) {
      SCOPED_TRACE(c.path + " as use " + std::to_string(int(use)));
      EXPECT_EQ(chosen_file_problem(c.path, use), c.why);
    }
  ::chmod(locked.c_str(), 0600);
  EXPECT_FALSE(pipe.waited()) << "the named pipe was waited on";
}

// One box, naming the file and why, for a refused file; none for a good one.
TEST_F(ChosenFile, ARefusedFileGetsOneBoxThatNamesIt) {
  lftest::MessageBoxRecorder boxes;
  const std::string bad = file("pics/bad.jpg", "just some notes\n");
  EXPECT_FALSE(accept_chosen_file(bad, ChosenUse::Texture, nullptr));
  const std::string notes = file("notes.txt", "just some notes\n");
  EXPECT_FALSE(accept_chosen_file(notes, ChosenUse::Sound, nullptr, "声音加载失败!"));
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.boxes()[0].text, "无法使用图片 " + bad + ":\n" + kNoPicture);
  EXPECT_EQ(boxes.boxes()[0].icon, platform::ui::Icon::Warning);
  // The place's own words for a failed load come first.
  EXPECT_EQ(boxes.boxes()[1].text, "声音加载失败!\n无法使用声音文件 " + notes + ":\n不是本程序能播放的声音文件");

  boxes.clear();
  EXPECT_TRUE(accept_chosen_file(file("pics/good.png", png_bytes(8, 8)), ChosenUse::Texture, nullptr));
  EXPECT_TRUE(accept_chosen_file(lftest::write_wav(dir.path() / "bell.wav", 800), ChosenUse::Sound, nullptr));
  EXPECT_EQ(boxes.count(), 0u);
}

}  // namespace
