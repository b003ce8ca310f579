// Texture files built on a graphics device: sizes and formats from the
// options and the strategy, refusals and their log lines, loading with the
// enabled handles, colour adjustment, strategy changes, reloading changed
// files, DDS conversion on save, animated files through the animation hook,
// and a material's change of texture kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/log/status.h"
#include "core/timer/timer.h"
#include "platform/gfx/d3dtexture.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/saveopt/saveopt.h"
#include "render/tests/texsupport.h"
#include "render/texture/texanim.h"
#include "render/texture/texfile.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"
#include "testsupport/namedpipe.h"

namespace fs = std::filesystem;
namespace io = platform::imageio;
using namespace texsupport;

namespace {

// Builds textures on a 32 x 32 windowed device and compares sizes, formats, texels and log lines
// with values worked out beforehand. A test writes pictures into a temporary folder, names them
// through ITexture handles and then looks at the CTexFile behind a handle. Handles of one path
// share that file, and the core's texture manager keeps the files and applies the strategy, so the
// order of creating, enabling and releasing handles decides what is built. The fixture sets the
// core's device pointer before a test and clears it afterwards. Animation tests also install a
// global animation hook and put the former one back.
class DesktopMode {
 public:
  // The override is global state, so the fixture holds this object as its first member: it is in
  // force before the device is created and is removed after the device has been destroyed.
  DesktopMode() { gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8}); }
  ~DesktopMode() { gfx::set_display_mode_override(std::nullopt); }
};

// Puts the three kinds of callback into one list, so a test can compare their order across kinds
// and not just how often each came.
class RecordingStatus : public CBaseStatus {
 public:
  void show_progress(int steps) override { events.push_back("progress " + std::to_string(steps)); }
  void tick() override { events.push_back("tick"); }
  // Either pointer may be null and then counts as empty text, because building a std::string from
  // a null pointer is undefined.
  void msg(const char* text, const char* more) override {
    events.push_back(std::string("msg ") + (text ? text : "") + (more ? more : ""));
  }
  std::vector<std::string> events;
};

// Bytes of a full mip chain from w x h down to 1 x 1. For 8 x 8 at 4 bytes it adds 256, 64, 16 and
// 4 and gives 340.
std::uint64_t chain_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t bpp) {
  std::uint64_t s = 0;
  for (;;) {
    s += std::uint64_t(w) * h * bpp;
    // Tested after the level was added, so the 1 x 1 level is counted too.
    if (w == 1 && h == 1) return s;
    // The shorter side stays at 1 while the longer one goes on halving: 4 x 1 is followed by 2 x 1
    // and 1 x 1. Without the limit it would become 0 and the end test would be missed.
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
}

class TexGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // The core learns of the device only after creation has succeeded. A failed ASSERT leaves
    // SetUp early, and gtest then skips the test body but still runs TearDown.
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, gfx::FMT_D24S8, 32, 32), 1);
    core.device = device.get();
  }
  // The core holds a plain pointer, and the device member is destroyed before the core. Clearing
  // it here keeps the core from reaching a dead device while it is torn down.
  void TearDown() override { core.device = nullptr; }

  std::string path(const std::string& rel) const { return (dir.path() / rel).string(); }
  // Writes the picture and gives its full path, ready to be used as a handle name. Calling it
  // again with the same name replaces the picture, which the reload tests rely on. The default of
  // 8 x 8 is the smallest size the loader accepts.
  std::string put(const std::string& rel, int w = 8, int h = 8, std::uint32_t rgb = 0x808080) {
    return dir.write(rel, bmp_bytes(w, h, rgb)).string();
  }
  // An enabled handle builds its file during this call unless loading is deferred. The last
  // argument 0 means that a file already known to the manager keeps its options, so `opt` counts
  // just for the first handle of a path.
  CMyComPtr<ITexture> handle(const std::string& name, int enabled = 1,
                             const CTexFileCreateOpt& opt = CTexFileCreateOpt()) {
    CMyComPtr<ITexture> t = ITexture::create_empty(&core, enabled);
    t->create_tex_file(name.c_str(), nullptr, opt, 0);
    return t;
  }
  std::vector<LogLine> lines() const { return log_lines(core.def_log); }
  // Reads level 0 of a frame back as ARGB, row by row. An index past the end gives 0, which cannot
  // be mistaken for an opaque texel. The frame must have a texture, since its pointer is used
  // unchecked.
  static std::uint32_t texel(const CTexFile* f, std::size_t i, std::size_t frame = 0) {
    std::vector<std::uint32_t> px;
    f->get_d3d_texs()[frame].get_texture()->read_level_argb(0, px);
    return i < px.size() ? px[i] : 0;
  }

  // Members are destroyed in reverse order: device, core, message recorder, folder, display mode.
  // The device therefore goes while its core and the display override still exist.
  DesktopMode desktop;
  lftest::TempDir dir;
  lftest::MessageBoxRecorder boxes;
  gCore core;
  std::unique_ptr<CDevice> device;
};

}  // namespace

TEST_F(TexGui, BuildsWithTheOptionsAndTheStrategyFormats) {
  // Neither side is a power of two. Both go to the nearest one: 300 to 256, and 200 also to 256,
  // which is 56 away while 128 is 72 away.
  const std::string pic = put("p.bmp", 300, 200);
  CMyComPtr<ITexture> t = handle(pic);
  const CTexFile* f = t->get_tex_file();
  ASSERT_EQ(f->is_loaded(), 1);
  EXPECT_EQ(t->can_render(0), 1);
  EXPECT_EQ(t->can_render(1), 0);  // channels not set
  EXPECT_EQ(f->get_sur_desc().width, 256u);
  EXPECT_EQ(f->get_sur_desc().height, 256u);
  EXPECT_EQ(f->get_sur_desc().format, gfx::FMT_A8R8G8B8);
  // 256, 128 and so on down to 1 are nine levels. With 4 bytes a texel the chain holds 87381
  // texels, or 349524 bytes.
  EXPECT_EQ(f->get_mipcount(), 9);
  EXPECT_EQ(std::uint64_t(f->get_size_in_byte()), chain_bytes(256, 256, 4));
  // One file is loaded so far, so the manager's total has to equal that file's own size.
  EXPECT_EQ(std::uint64_t(core.tex_man->get_total_mem_of_tex_files(tff_loaded, 0)), chain_bytes(256, 256, 4));
  EXPECT_EQ(t->get_current_d3tex(nullptr), f->get_d3d_texs()[0].get_texture());

  struct Case {
    TEX_TYPE type;
    gfx::Format user;
    ISize desired;
    int mips;
    gfx::Format want_fmt;
    std::uint32_t w, h, levels;
  };
  // In the second row the desired 64 x 512 limits each side by itself: the width drops from 256 to
  // 64 and the height stays 256. Nine levels remain, as the longer side sets the count. The third
  // row asks for two levels and gets just those.
  const Case cases[] = {
      {TEX_TYPE_BUMP, gfx::FMT_UNKNOWN, {0, 0}, 0, gfx::FMT_V8U8, 256, 256, 9},
      {TEX_TYPE_USER, gfx::FMT_DXT1, {64, 512}, 0, gfx::FMT_DXT1, 64, 256, 9},
      {TEX_TYPE_COLOR_ALPHA, gfx::FMT_UNKNOWN, {0, 0}, 2, gfx::FMT_A4R4G4B4, 256, 256, 2},
  };
  CTexStrategy s;
  // COLOR_ALPHA has A8R8G8B8 by default. Changing it shows that the third case takes its format
  // from the strategy, as its options name none.
  s.set_format(TEX_TYPE_COLOR_ALPHA, gfx::FMT_A4R4G4B4);
  core.tex_man->apply_new_strategy(nullptr, &s, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    CTexFileCreateOpt o;
    o.set_desired_tex_type(c.type);
    o.set_desired_user_format(c.user);
    o.set_desired_size(c.desired);
    o.set_desired_mipcount(c.mips);
    // The type number in the name gives each case a picture of its own. With one shared name the
    // later cases would get the first file and their options would be ignored.
    CMyComPtr<ITexture> h = handle(put("o" + std::to_string(int(c.type)) + ".bmp", 300, 200), 1, o);
    const CTexFile* hf = h->get_tex_file();
    ASSERT_EQ(hf->is_loaded(), 1);
    EXPECT_EQ(hf->get_sur_desc().format, c.want_fmt);
    EXPECT_EQ(hf->get_sur_desc().width, c.w);
    EXPECT_EQ(hf->get_sur_desc().height, c.h);
    EXPECT_EQ(hf->get_mipcount(), int(c.levels));
  }
  EXPECT_TRUE(lines().empty());
}

TEST_F(TexGui, RefusalsLeaveTheFileUnloadedWithALogLine) {
  // One side under 8 is enough for a refusal, even though the other is 300.
  const std::string small = put("small.bmp", 7, 300);
  const std::string junk = dir.write("junk.jpg", "not a picture at all").string();
  const std::string missing = path("missing.bmp");
  // A folder or a named pipe of a picture's name is no picture file either:
  // said as what it is, the pipe never waited on.
  const std::string folder = path("folder.jpg");
  std::filesystem::create_directories(folder);
  lftest::NamedPipe pipe(path("pipe.png"));
  for (const std::string& n : {small, junk, missing, folder, pipe.str()}) {
    CMyComPtr<ITexture> t = handle(n);
    // A refused picture still has a CTexFile behind its handle; it is merely not loaded. That is
    // why the pointer can be used here without a check.
    EXPECT_EQ(t->get_tex_file()->is_loaded(), 0);
    EXPECT_EQ(t->can_render(0), 0);
    EXPECT_EQ(t->get_current_d3tex(nullptr), nullptr);
  }
  // The lines come in the order of the loop above, one for each name, and all have level 4.
  EXPECT_EQ(lines(), (std::vector<LogLine>{{4, small + ", 不支持小于8x8的贴图，请将其尺寸调整为至少8x8"},
                                           {4, junk + ", 文件读取失败！"},
                                           {4, missing + ", 贴图文件未找到!"},
                                           {4, folder + ", 是文件夹, 不是文件"},
                                           {4, pipe.str() + ", 是命名管道, 不是普通文件, 无法读取"}}));
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_FALSE(pipe.waited()) << "the loader waited on the named pipe";
}

TEST_F(TexGui, LoadedWhileAnEnabledHandleNamesTheFile) {
  const std::string pic = put("e.bmp", 16, 16);
  // A disabled handle creates and names the file but builds nothing.
  CMyComPtr<ITexture> a = handle(pic, 0);
  CTexFile* f = a->get_tex_file();
  EXPECT_EQ(f->is_loaded(), 0);
  a->enable_texture(1);
  EXPECT_EQ(f->is_loaded(), 1);
  CMyComPtr<ITexture> b = handle(pic, 1);
  // Kept to compare addresses: b must get the very texture that was built when a was enabled.
  gfx::D3DTexture* built = f->get_d3d_texs()[0].get_texture();
  EXPECT_EQ(b->get_current_d3tex(nullptr), built);  // built once for both
  a->enable_texture(0);
  // b is still enabled, so disabling a must not unload the shared file.
  EXPECT_EQ(f->is_loaded(), 1);
  // can_render(1) also asks for the map channel, the coordinate index and the stage. They are set
  // to 0 here, and the answer becomes 1.
  b->set_map_channel_in_origin_data(0);
  b->set_tex_coord_inex_in_render(0);
  b->set_tex_stage_in_render(0);
  EXPECT_EQ(b->can_render(1), 1);
  b->enable_texture(0);
  // The last enabled user is gone: the texture is dropped and the size and surface description go
  // back to zero, while the file stays with both handles.
  EXPECT_EQ(f->is_loaded(), 0);
  EXPECT_EQ(f->get_size_in_byte(), 0);
  EXPECT_EQ(f->get_sur_desc().width, 0u);
}

TEST_F(TexGui, DeferredFilesWaitUntilLoadedOrNeeded) {
  CTexFileMan& man = *core.tex_man;
  man.set_defer_loading(true);
  CMyComPtr<ITexture> a = handle(put("a.bmp", 16, 16), 1);
  // A second enabled handle of a.bmp. Files wait, not handles, so the count below is three: a,
  // gone and saved.
  CMyComPtr<ITexture> a2 = handle(path("a.bmp"), 1);
  CMyComPtr<ITexture> idle = handle(put("idle.bmp", 16, 16), 0);
  CMyComPtr<ITexture> gone = handle(put("gone.bmp", 16, 16), 1);
  CMyComPtr<ITexture> saved = handle(put("saved.bmp", 16, 16, 0x00FF00), 1);
  CTexFile* fa = a->get_tex_file();
  EXPECT_EQ(a2->get_tex_file(), fa);
  EXPECT_EQ(fa->is_loaded(), 0);
  EXPECT_EQ(a->get_current_d3tex(nullptr), nullptr);  // drawn untextured meanwhile
  EXPECT_TRUE(man.is_deferred(fa));
  EXPECT_FALSE(man.is_deferred(idle->get_tex_file()));  // no enabled handle: nothing to wait for
  EXPECT_EQ(man.deferred_count(), 3u);
  gone.release();  // a released file leaves the waiting ones
  EXPECT_EQ(man.deferred_count(), 2u);

  // A waiting file is not reported as changed on disk.
  std::list<CTexUpdateItem> items;
  man.find_updated_tex_files(items);
  EXPECT_TRUE(items.empty());

  // Deferring ends: new files load at once, the waiting ones still wait.
  man.set_defer_loading(false);
  CMyComPtr<ITexture> later = handle(put("later.bmp", 16, 16), 1);
  EXPECT_EQ(later->get_tex_file()->is_loaded(), 1);
  EXPECT_EQ(fa->is_loaded(), 0);

  // A save that converts to DDS needs the picture: that file is built first.
  fs::create_directories(path("dst"));
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.convert_to_dds = 1;
  opt.tex_path = path("dst/");
  // The records are not looked at; the save is run for its effect on the file. `only_loaded` keeps
  // its default of 1, and the waiting file is converted all the same because an enabled handle
  // wants it.
  write_records(dir.path() / "s.pak", [&](CPakNode* root) { saved->save_texture_to_node(root, "T", &opt); });
  EXPECT_EQ(saved->get_tex_file()->is_loaded(), 1);
  EXPECT_FALSE(man.is_deferred(saved->get_tex_file()));
  io::Image img;
  ASSERT_TRUE(io::decode_file(path("dst/saved.dds"), img));
  EXPECT_EQ(img.pixels[0], 0xFF00FF00u);

  // Only a.bmp is left to build: gone was released and saved was built by the save above.
  EXPECT_EQ(man.load_deferred_tex_files(), 1);
  EXPECT_EQ(fa->is_loaded(), 1);
  EXPECT_EQ(texel(fa, 0), 0xFF808080u);
  EXPECT_EQ(man.deferred_count(), 0u);
  EXPECT_EQ(idle->get_tex_file()->is_loaded(), 0);
  // A second call finds nothing waiting and gives 0.
  EXPECT_EQ(man.load_deferred_tex_files(), 0);
}

// The deferred load builds a batch with its pixel work on worker threads and
// reused buffers (a buffer that held a larger picture serves a smaller one):
// every file must come out as building it alone gives, with the same log
// lines in the same order.
TEST_F(TexGui, DeferredBatchBuildsWhatOneByOneBuilds) {
  CTexFileMan& man = *core.tex_man;
  // Red rises from left to right and green from top to bottom, and blue holds the seed. With x =
  // 299 of 300 red is 299 * 255 / 300 = 254. Different seeds make texels left over from another
  // picture in a reused buffer show up.
  auto gradient = [](int w, int h, std::uint32_t seed) {
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
            0xFF000000u | (std::uint32_t(x * 255 / w) << 16) | (std::uint32_t(y * 255 / h) << 8) | (seed & 255);
    return px;
  };
  CTexFileCreateOpt adjusted;
  COLOR_ADJ_DATA adj;
  // 128 is neutral. The second value raises red by 22 and the third lowers green by 8.
  adj.brightness = float4(128, 150, 120, 128);
  adjusted.set_color_adj(adj);
  adjusted.set_enable_color_adj(1);
  CTexFileCreateOpt r565;
  r565.tex_type = TEX_TYPE_USER;
  r565.user_fmt = gfx::FMT_R5G6B5;
  CTexFileCreateOpt small;
  small.size = ISize(32, 16);
  small.mipcount = 3;
  struct Entry {
    std::string name;
    int w, h;  // 0: no picture written
    CTexFileCreateOpt opt;
  };
  // The largest picture but for one side comes first and small ones follow, so a buffer is reused
  // at a smaller size. The missing and the too small file stand between good ones to show that a
  // failure does not shift the others.
  const std::vector<Entry> entries = {
      {"big.bmp", 300, 200, {}},   {"sq.bmp", 64, 64, {}},   {"wide.bmp", 40, 9, {}},
      {"missing.bmp", 0, 0, {}},   {"tiny.bmp", 4, 4, {}},   {"adj.bmp", 50, 30, adjusted},
      {"r565.bmp", 33, 17, r565},  {"small.bmp", 120, 90, small}, {"p8.bmp", 8, 8, {}},
      {"big2.bmp", 257, 129, {}},  {"m1.bmp", 20, 20, {}},   {"m2.bmp", 70, 10, {}},
      {"m3.bmp", 16, 16, {}},      {"m4.bmp", 100, 100, {}},
  };
  std::uint32_t seed = 0;
  for (const Entry& e : entries) {
    // An entry of width 0 gets no file on disk, so its handle names a missing picture.
    if (!e.w) continue;
    const std::vector<std::uint32_t> px = gradient(e.w, e.h, ++seed);
    dir.write(e.name, bmp_bytes(e.w, e.h, 0, &px));
  }
  dir.write("broken.bmp", std::string("BM not a picture"));

  // Per file: loaded or not, and every level's bytes.
  using Built = std::vector<std::vector<std::uint8_t>>;
  // Runs the same list once deferred and once directly, and gives the level bytes with the log
  // lines of that run. The handles die on return, which releases the files, so the next run has to
  // build everything again and cannot reuse earlier textures.
  auto build_all = [&](bool batch) {
    // The log is never cleared between runs; this count marks where the lines of the present run
    // begin.
    const std::size_t logged = lines().size();
    man.set_defer_loading(batch);
    std::vector<CMyComPtr<ITexture>> handles;
    for (const Entry& e : entries) handles.push_back(handle(path(e.name), 1, e.opt));
    handles.push_back(handle(path("broken.bmp")));
    if (batch) {
      EXPECT_EQ(man.deferred_count(), handles.size());
      // Counts the files that were built: 14 entries less the missing and the too small one give
      // 12. The broken file is not among the entries and fails as well.
      EXPECT_EQ(man.load_deferred_tex_files(), int(entries.size()) - 2);
    }
    std::vector<Built> out;
    for (const auto& h : handles) {
      Built levels;
      const CTexFile* f = h->get_tex_file();
      // An unloaded file leaves an empty list of levels, which is how the comparison below tells
      // failures from successes.
      if (f->is_loaded())
        for (std::uint32_t l = 0; l < f->get_d3d_texs()[0].get_texture()->level_count(); ++l)
          levels.push_back(f->get_d3d_texs()[0].get_texture()->level_bytes(l));
      out.push_back(levels);
    }
    const std::vector<LogLine> all = lines();
    return std::make_pair(out, std::vector<LogLine>(all.begin() + std::ptrdiff_t(logged), all.end()));
  };
  const auto [batched, batch_log] = build_all(true);
  const auto [single, single_log] = build_all(false);
  ASSERT_EQ(batched.size(), single.size());
  for (std::size_t i = 0; i < batched.size(); ++i) {
    SCOPED_TRACE(i < entries.size() ? entries[i].name : std::string("broken.bmp"));
    // Compared apart from the bytes, so a failure says whether loading or pixel work differed.
    EXPECT_EQ(batched[i].empty(), single[i].empty());
    EXPECT_TRUE(batched[i] == single[i]);
  }
  EXPECT_EQ(batch_log, single_log);
  ASSERT_EQ(batch_log.size(), 3u);  // missing, too small, unreadable
  EXPECT_NE(batch_log[0].text.find("missing.bmp"), std::string::npos);
  EXPECT_NE(batch_log[1].text.find("tiny.bmp"), std::string::npos);
  EXPECT_NE(batch_log[2].text.find("broken.bmp"), std::string::npos);
  EXPECT_EQ(man.deferred_count(), 0u);
}

TEST_F(TexGui, ColourAdjustmentChangesTheTexels) {
  const std::string pic = put("c.bmp", 8, 8, 0x808080);
  CTexFileCreateOpt o;
  COLOR_ADJ_DATA adj;
  adj.brightness = float4(128, 138, 128, 128);  // red + 10
  o.set_color_adj(adj);
  CMyComPtr<ITexture> off = handle(pic, 1, o);  // adjustment stored but off
  EXPECT_EQ(texel(off->get_tex_file(), 0), 0xFF808080u);
  o.set_enable_color_adj(1);
  // Same name with apply 1: the shared file takes the new options and is rebuilt. 0x80 + 10 is
  // 0x8A in red, the other channels stay.
  off->create_tex_file(pic.c_str(), nullptr, o, 1);  // applied: rebuilt
  EXPECT_EQ(texel(off->get_tex_file(), 0), 0xFF8A8080u);
  std::vector<std::uint32_t> last;
  // Level 3 of an 8 x 8 texture is the last one, 1 x 1, so it has a single texel.
  off->get_tex_file()->get_d3d_texs()[0].get_texture()->read_level_argb(3, last);
  EXPECT_EQ(last[0], 0xFF8A8080u);  // every level
}

TEST_F(TexGui, StrategyChangeRebuildsOnlyEnabledFiles) {
  CMyComPtr<ITexture> on = handle(put("on.bmp", 300, 200), 1), idle = handle(put("idle.bmp", 300, 200), 0);
  CTexStrategy s;
  // The picture comes to 256 x 256 first and the factor 1 halves it to 128. The minimum of 16 does
  // not touch that size.
  s.set_auto_size_factor(1);
  s.set_use_min_clamp(1);
  s.set_min_clamp_value(16);
  RecordingStatus status;
  EXPECT_EQ(core.tex_man->apply_new_strategy(device->get_dev(), &s, &status), 1);
  // Both files are counted and ticked, although only the enabled one is rebuilt. A final progress
  // of 0 ends the display.
  EXPECT_EQ(status.events, (std::vector<std::string>{"progress 2", "msg Reloading textures", "tick", "tick",
                                                     "progress 0"}));
  EXPECT_EQ(on->get_tex_file()->get_sur_desc().width, 128u);
  EXPECT_EQ(idle->get_tex_file()->is_loaded(), 0);
  for (const ITexture* t : {on.get(), idle.get()}) {
    const CTexFileCreateOpt& o = t->get_tex_file()->get_create_opt();
    EXPECT_EQ(o.get_auto_size_factor(), 1);
    EXPECT_EQ(o.is_use_min_clamp(), 1);
    EXPECT_EQ(o.get_min_clamp_value(), 16);
  }
  idle->enable_texture(1);  // builds with the strategy's settings
  EXPECT_EQ(idle->get_tex_file()->get_sur_desc().width, 128u);
}

TEST_F(TexGui, ChangedFilesAreReloaded) {
  const std::string pic = put("r.bmp", 16, 16);
  CMyComPtr<ITexture> t = handle(pic);
  EXPECT_EQ(t->get_tex_file()->get_sur_desc().width, 16u);
  // The new picture has another file length as well, so the change does not rest on the write time
  // alone.
  put("r.bmp", 32, 32);
  std::list<CTexUpdateItem> items;
  core.tex_man->find_updated_tex_files(items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.front().status, fs_changed);
  core.tex_man->sync_updated_tex_files(device->get_dev(), items);
  EXPECT_EQ(t->get_tex_file()->get_sur_desc().width, 32u);
  // find_updated_tex_files appends, so the old item would otherwise still be in the list.
  items.clear();
  core.tex_man->find_updated_tex_files(items);
  EXPECT_TRUE(items.empty());  // the rebuild took a new snapshot
}

TEST_F(TexGui, DdsConversionOnSave) {
  CTexFileCreateOpt adjusted;
  // 16 x 16 is halved to 8 x 8. The colour adjustment is on but its values are neutral, so red
  // stays red.
  adjusted.set_auto_size_factor(1);
  adjusted.set_enable_color_adj(1);
  CMyComPtr<ITexture> red = handle(put("one/a.bmp", 16, 16, 0xFF0000), 1, adjusted);
  CMyComPtr<ITexture> red2 = handle(path("one/a.bmp"), 1);
  CMyComPtr<ITexture> blue = handle(put("two/a.bmp", 16, 16, 0x0000FF), 1);
  // A texture of the scene already lying in the folder under the name a
  // converted b would take.
  CMyComPtr<ITexture> scene_dds;
  {
    // Green is needed only to write b.dds and leaves with this scope, so it is no part of the
    // scene that is saved.
    CMyComPtr<ITexture> green = handle(put("three/b.bmp", 16, 16, 0x00FF00), 1);
    fs::create_directories(path("dst"));
    ASSERT_EQ(gfx::save_texture_to_file(path("dst/b.dds"), gfx::IFF_DDS, green->get_current_d3tex(nullptr)),
              gfx::OK);
    scene_dds = handle(path("dst/b.dds"), 1);
  }
  const std::string scene_dds_bytes = lftest::TempDir::read(path("dst/b.dds"));
  CMyComPtr<ITexture> white = handle(put("four/b.bmp", 16, 16, 0xFFFFFF), 1);
  CMyComPtr<ITexture> idle = handle(put("five/c.bmp", 16, 16, 0x123456), 0);

  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.convert_to_dds = 1;
  opt.tex_path = path("dst/");
  std::vector<std::string> stored;
  // Names are given in the order of saving: red takes a.dds, red2 shares it as the same source,
  // and blue has to move on to a_1.dds.
  const auto recs = write_records(dir.path() / "s.pak", [&](CPakNode* root) {
    for (ITexture* t : {red.get(), red2.get(), blue.get(), white.get(), scene_dds.get(), idle.get()})
      t->save_texture_to_node(root, "T", &opt);
  });
  for (const pakbytes::Record& r : recs)
    if (r.name == "FILENAME") stored.push_back(r.data.substr(0, r.data.find('\0')));
  EXPECT_EQ(stored, (std::vector<std::string>{"a.dds", "a.dds", "a_1.dds", "b_1.dds", "b.dds", path("five/c.bmp")}));
  // Three files written; the scene's own DDS is its own conversion.
  EXPECT_EQ(opt.placer.created(),
            (std::vector<std::string>{path("dst/a.dds"), path("dst/a_1.dds"), path("dst/b_1.dds")}));

  // Each DDS holds its own picture at the size it was built with.
  struct Want {
    const char* file;
    std::uint32_t colour;
    int size;
  };
  for (const Want& w : {Want{"a.dds", 0xFFFF0000u, 8}, Want{"a_1.dds", 0xFF0000FFu, 16},
                        Want{"b_1.dds", 0xFFFFFFFFu, 16}}) {
    SCOPED_TRACE(w.file);
    io::Image img;
    ASSERT_TRUE(io::decode_file(path(std::string("dst/") + w.file), img));
    EXPECT_EQ(img.width(), w.size);
    // 8, 4, 2, 1 are four levels; 16 x 16 has one more.
    EXPECT_EQ(img.info.mip_levels, w.size == 8 ? 4 : 5);
    EXPECT_EQ(img.pixels[0], w.colour);
  }
  // The scene's own DDS is left as it was.
  EXPECT_EQ(lftest::TempDir::read(path("dst/b.dds")), scene_dds_bytes);
  // Not loaded, not copied (only loaded textures by default).
  EXPECT_FALSE(fs::exists(path("dst/c.bmp")) || fs::exists(path("dst/c.dds")));

  // Options saved with a written DDS: no adjustment and no reduction.
  const pakbytes::Record* first_opt = find_record(recs, "Create_Opt");
  ASSERT_NE(first_opt, nullptr);
  const auto opts = pakbytes::children_of(recs, first_opt->id);
  // The written DDS is already reduced and adjusted. Storing the factor and the switch as well
  // would apply both a second time on loading.
  EXPECT_EQ(opts[5].data, pakbytes::le32(0));   // auto_size_factor
  EXPECT_EQ(opts[10].data, pakbytes::le32(0));  // enable_col_adj
  EXPECT_EQ(red->get_tex_file()->get_create_opt().get_auto_size_factor(), 1);  // memory unchanged
}

namespace {

// Frames change every 100 ms.
class StepTiming : public ITexFrameTiming {
 public:
  explicit StepTiming(int n) : n_(n) {}
  // 220 ms give 2 and 320 ms wrap to 0 with three frames. Negative times are caught first, because
  // the remainder of a negative number is not positive in C++.
  int find_frame_index(int t) const override { return t < 0 ? 0 : (t / 100) % n_; }

 private:
  int n_;
};

class OffsetPars : public ITexAnimPars {
 public:
  std::unique_ptr<ITexAnimPars> clone() const override { return std::make_unique<OffsetPars>(*this); }
  void reset_default() override {}
  int get_elapse_offset() const override { return offset; }
  float get_elapse_scale() const override { return 2.0f; }
  int load_from_node(CPakNode*) override { return 1; }
  void save_to_node(CPakNode*, const char*) const override {}
  int offset = 0;
};

class ThreeFrames : public ITexAnimation {
 public:
  std::unique_ptr<ITexAnimPars> create_pars() override { return std::make_unique<OffsetPars>(); }
  // Names three frames beside the animation file without looking whether they exist; a missing one
  // is left for the texture file to find.
  int load_frames(const std::string& path, tex_anim_frames& out, std::string&) override {
    const std::string folder = fs::path(path).parent_path().string() + "/";
    out.frame_files = {folder + "f0.bmp", folder + "f1.bmp", folder + "f2.bmp"};
    out.timing = std::make_unique<StepTiming>(3);
    return 1;
  }
  int copy_to_folder(const std::string&, const std::string&, file_overwrite_flag&) override { return 0; }
};

// Puts the former hook back when it goes. It has to be declared after the animation it installs,
// so that the hook is restored before that object is destroyed.
class InstalledAnimation {
 public:
  explicit InstalledAnimation(ITexAnimation* a) : before_(set_tex_animation(a)) {}
  ~InstalledAnimation() { set_tex_animation(before_); }

 private:
  ITexAnimation* before_;
};

}  // namespace

TEST_F(TexGui, AnimatedFilesBuildOneTexturePerFrame) {
  const std::string atx = dir.write("anim/w.atx", "[LFD_ATX_SETTING]\n").string();
  {
    // Without an animation side installed the file stays unloaded.
    CMyComPtr<ITexture> t = handle(atx);
    EXPECT_EQ(t->get_tex_file()->is_loaded(), 0);
    EXPECT_EQ(lines(), (std::vector<LogLine>{{4, atx + ", animated textures are not available"}}));
  }
  // Drops the line of the first part, so the later comparison sees only what the installed
  // animation causes.
  core.def_log.clear_all();
  ThreeFrames frames;
  InstalledAnimation installed(&frames);
  put("anim/f0.bmp", 8, 8, 0xFF0000);
  put("anim/f2.bmp", 8, 8, 0x0000FF);  // f1 is missing
  CMyComPtr<ITexture> t = handle(atx);
  CTexFile* f = t->get_tex_file();
  // A missing frame keeps its place with a null texture. Frame numbers stay right and the file
  // counts as loaded.
  ASSERT_EQ(f->get_d3d_texs().size(), 3u);
  EXPECT_EQ(f->is_loaded(), 1);
  EXPECT_EQ(f->get_d3d_texs()[1].get_texture(), nullptr);
  EXPECT_EQ(lines(), (std::vector<LogLine>{{4, path("anim/f1.bmp") + ", 贴图文件未找到"}}));
  // Two frames of 340 bytes each; the missing one adds nothing.
  EXPECT_EQ(std::uint64_t(f->get_size_in_byte()), 2 * chain_bytes(8, 8, 4));

  // The frame for the time: offset + speed x elapsed (speed 2 here).
  CTimer timer([] { return std::int64_t(0); }, 1000);
  // The cast holds because this handle was created while ThreeFrames was installed, whose
  // create_pars makes OffsetPars.
  static_cast<OffsetPars&>(t->get_atx_pars()).offset = 0;
  timer.record_by_input_time(10);  // 20 ms in: frame 0
  EXPECT_EQ(t->get_current_d3tex(&timer), f->get_d3d_texs()[0].get_texture());
  // Recorded times add up: 10 + 50 is 60 ms, at speed 2 that is 120, and 120 / 100 gives frame 1.
  timer.record_by_input_time(50);  // 120: frame 1, which has no texture
  EXPECT_EQ(t->get_current_d3tex(&timer), nullptr);
  static_cast<OffsetPars&>(t->get_atx_pars()).offset = 100;  // 220: frame 2
  EXPECT_EQ(t->get_current_d3tex(&timer), f->get_d3d_texs()[2].get_texture());
  EXPECT_EQ(texel(f, 0, 2), 0xFF0000FFu);
  EXPECT_EQ(t->get_current_d3tex(nullptr), f->get_d3d_texs()[0].get_texture());  // no timer: first frame

  // A frame file that changes counts as a change of the animation.
  put("anim/f2.bmp", 16, 16, 0x0000FF);
  std::string new_name;
  EXPECT_EQ(f->check_disk_file_updated(new_name), fs_changed);
}

TEST_F(TexGui, MaterialKindChangeRebuildsInTheSlotsFormat) {
  CTexStrategy s;
  s.set_format(TEX_TYPE_COLOR_ALPHA, gfx::FMT_A4R4G4B4);
  core.tex_man->apply_new_strategy(nullptr, &s, nullptr);
  CTexFileCreateOpt o;
  o.set_desired_size(ISize(64, 64));
  const std::string pic = put("m.bmp", 300, 200);
  CMyComPtr<IMaterial> a = IMaterial::create_empty(&core), b = IMaterial::create_empty(&core);
  for (IMaterial* m : {a.get(), b.get()}) {
    // The handles get the file first and are enabled next, so it is built at the first enabling.
    // Both materials share it.
    m->get_dif_texture()->create_tex_file(pic.c_str(), nullptr, o, 0);
    m->get_dif_texture()->enable_texture(1);
  }
  const CTexFile* f = a->get_dif_texture()->get_tex_file();
  EXPECT_EQ(f->get_sur_desc().format, gfx::FMT_A8R8G8B8);
  a->enable_transp(1);
  a->set_transp_type(TRANSP_TYPE_ALPHA);
  // Transparency by alpha turns the diffuse slot into COLOR_ALPHA, and this call carries the new
  // kind to the file and rebuilds it with the strategy's format.
  a->adjust_tex_format(device->get_dev(), WTM_DIFFUSE);
  EXPECT_EQ(f->get_sur_desc().format, gfx::FMT_A4R4G4B4);
  EXPECT_EQ(f->get_sur_desc().width, 64u);  // the shared file keeps its size
  EXPECT_EQ(b->get_dif_texture()->can_render(0), 1);
}
