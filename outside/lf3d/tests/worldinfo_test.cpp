// The scene diagnosis over a world opened from a scene file: the statistics
// with the heaviest models, one line per texture file with its picture,
// the texture it builds and the memory that takes, and the suggestions
// (sides that are not powers of two, large pictures, heavy models, pictures
// stored twice, textures nothing uses, files that cannot be read).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lf3d/worldinfo.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/imageio/imageio.h"
#include "render/material/material.h"
#include "render/texture/texture.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
namespace io = platform::imageio;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// The lines of `text` from the one after `heading` up to the next empty
// line (or the end).
std::vector<std::string> section(const std::string& text, const std::string& heading) {
  const std::vector<std::string> all = lines_of(text);
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : all) {
    if (in && l.empty()) break;
    if (in) out.push_back(l);
    if (l == heading) in = true;
  }
  return out;
}

class WorldInfoTest : public lftest::TempEnvTest {
 protected:
  // A BMP picture of one colour (24-bit: pictures of one size have one
  // file size, whatever their colour).
  std::string bmp(const std::string& rel, int w, int h, std::uint32_t colour) {
    const std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h), colour);
    const auto bytes = io::encode_bmp24(px.data(), w, h, std::size_t(w), true);
    return dir.write(rel, std::string(bytes.begin(), bytes.end())).string();
  }
  std::string jpeg(const std::string& rel, int w, int h) {
    const std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3, 0x80);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(io::encode_jpeg(rgb.data(), w, h, 3, 90, bytes));
    return dir.write(rel, std::string(bytes.begin(), bytes.end())).string();
  }

  // A model of the shape whose material names the pictures in its slots
  // (enabled or not).
  struct Slot {
    WHICH_TEX_OF_MATERIAL which;
    std::string file;
    int enabled;
  };
  void add_model(CBaseWorld& w, const std::string& name, MeshPtr shape, const std::vector<Slot>& textures) {
    auto mesh = IMesh::create_from_sys_mesh(w.core, shape, nullptr);
    for (const Slot& s : textures) {
      ITexture* t = mesh->get_mtl()->get_tex_from_index(s.which);
      t->enable_texture(s.enabled);
      t->create_tex_file(s.file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    }
    auto m = IModel::create_empty(&w, name);
    m->set_main_mesh(mesh);
    w.model_scene.models.push_back(m);
  }

  std::string save(CBaseWorld& maker, const std::string& name) {
    const std::string path = (dir.path() / name).string();
    EXPECT_EQ(maker.save_project(path, nullptr), 1);
    return path;
  }
};

TEST_F(WorldInfoTest, EveryKindOfLineOverASavedScene) {
  const std::string scene = (dir.path() / "hall.lfd").string();
  {
    CBaseWorld maker;
    const std::string wood = jpeg("pics/wood.jpg", 300, 200);
    const std::string strip = bmp("pics/strip.bmp", 4096, 8, 0xFF808080);
    const std::string dup1 = bmp("pics/dup1.bmp", 64, 64, 0xFF102030);
    const std::string dup2 = bmp("pics/dup2.bmp", 64, 64, 0xFF102030);
    // Same size as the two above, other bytes: not one of them.
    const std::string other = bmp("pics/other.bmp", 64, 64, 0xFF302010);
    const std::string unused = bmp("pics/unused.bmp", 32, 32, 0xFF000000);
    const std::string gone = (dir.path() / "pics" / "gone.bmp").string();
    const std::string note = dir.write("pics/note.png", "not a picture").string();
    add_model(maker, "house", meshgen::make_box(1, 1, 1),
              {{WTM_DIFFUSE, wood, 1}, {WTM_LIGHTMAP, unused, 0}});
    add_model(maker, "road", meshgen::make_box(1, 1, 1), {{WTM_DIFFUSE, strip, 1}});
    add_model(maker, "crate1", meshgen::make_box(1, 1, 1), {{WTM_DIFFUSE, dup1, 1}, {WTM_LIGHTMAP, other, 1}});
    add_model(maker, "crate2", meshgen::make_box(1, 1, 1), {{WTM_DIFFUSE, dup2, 1}});
    add_model(maker, "sign", meshgen::make_box(1, 1, 1), {{WTM_DIFFUSE, note, 1}});
    // 2 x 120 x 100 faces, 121 x 101 vertices; a name with a line break.
    add_model(maker, "塔\n楼", meshgen::make_sphere(1, 120, 100), {{WTM_DIFFUSE, gone, 1}});
    ASSERT_EQ(maker.save_project(scene, nullptr), 1);
  }

  CBaseWorld w;
  ASSERT_EQ(w.open_project(scene), 1);
  const std::string text = w.get_world_info();

  const std::vector<std::string> counts{"模型: 6",  "相机: 0",     "脚本函数: 0",    "物体组: 0",
                                        "声音: 0",  "面数: 24060", "顶点数: 12341"};
  std::vector<std::string> statistics = counts;
  for (const char* l : {"面数最多的模型:", "  1. 塔 楼: 面 24000, 顶点 12221", "  2. house: 面 12, 顶点 24",
                        "  3. road: 面 12, 顶点 24", "  4. crate1: 面 12, 顶点 24", "  5. crate2: 面 12, 顶点 24",
                        "  6. sign: 面 12, 顶点 24"})
    statistics.push_back(l);
  EXPECT_EQ(section(text, "【统计】"), statistics);
  // The start-up window lists only the counts.
  EXPECT_EQ(w.get_startup_list(), counts);

  // Nothing is loaded without a device: each texture tells what it would
  // take, A8R8G8B8 with its full chain of levels (4 bytes a pixel):
  // 256 x 256 -> 349524, 4096 x 8 -> 176124, 64 x 64 -> 21844, 32 x 32 -> 5460.
  const std::vector<std::string> textures{
      "贴图文件: 8 (已加载 0, 未加载 8)",
      "已加载贴图占用内存: 0 B",
      "未加载贴图加载后约占内存: 582.7 KB (另有 2 个大小未知)",
      "  pics/wood.jpg: 300 x 200 JPEG → 256 x 256 A8R8G8B8, 未加载, 加载后约 341.3 KB",
      "  pics/strip.bmp: 4096 x 8 BMP → 4096 x 8 A8R8G8B8, 未加载, 加载后约 172.0 KB",
      "  pics/dup1.bmp: 64 x 64 BMP → 64 x 64 A8R8G8B8, 未加载, 加载后约 21.3 KB",
      "  pics/dup2.bmp: 64 x 64 BMP → 64 x 64 A8R8G8B8, 未加载, 加载后约 21.3 KB",
      "  pics/other.bmp: 64 x 64 BMP → 64 x 64 A8R8G8B8, 未加载, 加载后约 21.3 KB",
      "  pics/unused.bmp: 32 x 32 BMP → 32 x 32 A8R8G8B8, 未加载, 加载后约 5.3 KB",
      "  pics/gone.bmp: 文件不存在, 未加载, 大小未知",
      "  pics/note.png: 无法读取图片, 未加载, 大小未知",
  };
  EXPECT_EQ(section(text, "【贴图】"), textures);

  const std::vector<std::string> suggestions{
      "以下贴图的边长不是 2 的幂, 加载时会被缩放而变模糊; 建议把图片尺寸改为 2 的幂:",
      "  pics/wood.jpg: 300 x 200 → 256 x 256",
      "以下贴图的边长超过 2048 像素, 占用大量显存, 有的显卡不支持; 建议缩小:",
      "  pics/strip.bmp: 4096 x 8",
      "以下模型的面数超过 20000, 会拖慢实时显示; 建议减面:",
      "  塔 楼: 面 24000",
      "以下贴图的内容完全相同 (同一张图片存成了多个文件, 每个都占一份显存); 建议只用其中一个:",
      "  pics/dup1.bmp = pics/dup2.bmp",
      "以下贴图只用在未启用的贴图通道上, 没有物体使用; 建议去掉:",
      "  pics/unused.bmp",
      "以下贴图文件找不到或无法读取:",
      "  pics/gone.bmp: 文件不存在",
      "  pics/note.png: 无法读取图片",
  };
  EXPECT_EQ(section(text, "【优化建议】"), suggestions);
  EXPECT_EQ(lines_of(text).front(), "【统计】");
}

TEST_F(WorldInfoTest, ATidySceneGetsNoSuggestionAndLongListsAreCut) {
  struct Case {
    int odd_pictures;  // pictures of 9 x 9 besides one of 64 x 64
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {0, {"没有需要优化的地方。"}},
      {23, {"  odd19.bmp: 9 x 9 → 8 x 8", "  …… 另有 3 个"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.odd_pictures);
    const std::string folder = "s" + std::to_string(c.odd_pictures) + "/";
    CBaseWorld maker;
    std::vector<Slot> fine{{WTM_DIFFUSE, bmp(folder + "fine.bmp", 64, 64, 0xFF00FF00), 1}};
    add_model(maker, "fine", meshgen::make_box(1, 1, 1), fine);
    for (int i = 0; i < c.odd_pictures; ++i) {
      // Each picture of its own colour, so none is a copy of another.
      char name[32];
      std::snprintf(name, sizeof name, "odd%02d.bmp", i);
      add_model(maker, "m" + std::to_string(i), meshgen::make_box(1, 1, 1),
                {{WTM_DIFFUSE, bmp(folder + name, 9, 9, 0xFF000000u + std::uint32_t(i)), 1}});
    }
    const std::string scene = save(maker, folder + "tidy.lfd");
    CBaseWorld w;
    ASSERT_EQ(w.open_project(scene), 1);
    const std::vector<std::string> got = section(w.get_world_info(), "【优化建议】");
    ASSERT_GE(got.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(got.end() - std::ptrdiff_t(c.tail.size()), got.end()), c.tail);
    EXPECT_EQ(got.size(), c.odd_pictures ? 1 + 20 + 1 : 1u);
  }
}

TEST(WorldInfoText, MemoryInBytesKilobytesAndMegabytes) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {349524, "341.3 KB"}, {1048575, "1.00 MB"},
      {1048576, "1.00 MB"}, {89478485, "85.33 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(worldinfo::memory_text(bytes), text) << bytes;
}

}  // namespace
