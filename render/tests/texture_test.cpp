// Texture files, handles, the manager and its strategy, materials and save
// options without a graphics device: sharing by name, substitution, sizes,
// change detection on disk, node bytes and round trips, and copying textures
// into a texture folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/filedlg/filedlg.h"
#include "core/pak/pakfile.h"
#include "render/core/core.h"
#include "render/material/material.h"
#include "render/saveopt/saveopt.h"
#include "render/tests/texsupport.h"
#include "render/texture/texanim.h"
#include "render/texture/texfile.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"
#include "platform/codepage/codepage.h"
#include "testsupport/limitnames.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
using namespace texsupport;
using pakbytes::Record;

namespace {

// Checks texture and material bookkeeping with a core that has no device, so handles name files,
// options change and nodes are written while no picture is ever built. Tests put small pictures
// into a temporary folder, name them through handles and look at the shared CTexFile objects and
// the manager's set. What is saved goes into a pak file, is compared record by record and is often
// loaded into a fresh object. SaveCopies adds the copying of pictures: one CSaveOpt stands for one
// save, and its placer remembers the copies made between calls.
class TexTest : public ::testing::Test {
 protected:
  std::string path(const std::string& rel) const { return (dir.path() / rel).string(); }
  // Writes a BMP under whatever name is given, even .jpg or .png. That does no harm here, because
  // without a device the contents are not decoded.
  std::string put(const std::string& rel, int w = 8, int h = 8, std::uint32_t rgb = 0x808080) {
    return dir.write(rel, bmp_bytes(w, h, rgb)).string();
  }
  // `info` is what missing files are looked up with, and null leaves it out. The file is named
  // with apply 0, so options count only when the path is new to the manager.
  CMyComPtr<ITexture> handle(const std::string& name, int enabled = 1, const CTexPathInfo* info = nullptr,
                             const CTexFileCreateOpt& opt = CTexFileCreateOpt()) {
    CMyComPtr<ITexture> t = ITexture::create_empty(&core, enabled);
    t->create_tex_file(name.c_str(), info, opt, 0);
    return t;
  }
  std::vector<LogLine> lines() const { return log_lines(core.def_log); }

  lftest::TempDir dir;
  // Catches message boxes as text, so a test can demand that a certain one came or that there was
  // none.
  lftest::MessageBoxRecorder boxes;
  gCore core;
};

// ---------------------------------------------------------------- sharing
TEST_F(TexTest, CaseVariantsShareOneFileFoundOnDisk) {
  // The name on disk is spelled unlike both names asked for below, so sharing cannot come from
  // equal strings.
  const std::string real = put("Pics/Wall.JPG");
  CMyComPtr<ITexture> a = handle(path("pics/wall.jpg"));
  CMyComPtr<ITexture> b = handle(path("PICS/WALL.jpg"));
  ASSERT_NE(a->get_tex_file(), nullptr);
  EXPECT_EQ(a->get_tex_file(), b->get_tex_file());
  EXPECT_EQ(a->get_tex_filename(), real);  // the spelling on disk
  EXPECT_EQ(core.tex_man->size(), 1u);
  // Users are kept in the order they came, and the test compares the whole list to fix that order.
  EXPECT_EQ(a->get_tex_file()->get_ref_textures(), (std::list<ITexture*>{a.get(), b.get()}));

  // Stored Windows names that exist nowhere still share by name.
  CMyComPtr<ITexture> c = handle("C:\\A\\x.JPG"), d = handle("c:\\a\\x.jpg");
  // Neither name can be looked up on disk, so this sharing rests on comparing the names without
  // regard to case.
  EXPECT_EQ(c->get_tex_file(), d->get_tex_file());
  EXPECT_EQ(core.tex_man->size(), 2u);

  CTexFile* shared = a->get_tex_file();
  a = nullptr;  // the first handle goes: the file stays with the second
  EXPECT_EQ(core.tex_man->find_tex_file_from_absolute_filename(real), shared);
  EXPECT_EQ(shared->get_ref_textures(), (std::list<ITexture*>{b.get()}));
  // Unlike releasing, this keeps the handle alive without a file. b was the last user, so the file
  // is removed from the manager, and only the x.JPG one remains.
  b->free_tex_file();  // the last one goes: the file leaves the set
  EXPECT_EQ(b->get_tex_file(), nullptr);
  EXPECT_EQ(core.tex_man->find_tex_file_from_absolute_filename(real), nullptr);
  EXPECT_EQ(core.tex_man->size(), 1u);
  // An empty name frees, a null name does nothing.
  c->create_tex_file(nullptr, nullptr, CTexFileCreateOpt(), 0);
  // The null name before this left the file in place; the empty name below takes it away.
  EXPECT_NE(c->get_tex_file(), nullptr);
  c->create_tex_file("", nullptr, CTexFileCreateOpt(), 0);
  EXPECT_EQ(c->get_tex_file(), nullptr);
}

// The handles naming one picture: each leaves from where it stands however
// it goes (freed, released, renamed to another picture, reset from a
// stored handle that names none), the others keep the order they came in,
// one that comes again stands last, and the file counts as enabled exactly
// while one of its users is.
TEST_F(TexTest, UsersLeaveFromWherePicturesKeepThemInTheirOrder) {
  const std::string pic = put("shared.bmp"), other = put("other.bmp");
  std::vector<CMyComPtr<ITexture>> users;
  // Handles 4, 13, 22 and 31 start enabled, the other 36 disabled.
  for (int i = 0; i < 40; ++i) users.push_back(handle(pic, i % 9 == 4));
  CTexFile* file = users[0]->get_tex_file();
  // A plain list that is changed by hand along with the real one and serves as the model it is
  // compared with.
  std::list<ITexture*> expected;
  for (const auto& u : users) expected.push_back(u.get());
  ASSERT_EQ(file->get_ref_textures(), expected);

  // Worked out from the model list only, so a handle that left while enabled no longer counts.
  auto any_enabled = [&]() {
    for (const ITexture* t : expected)
      if (t->is_enable()) return 1;
    return 0;
  };
  enum How { kFree, kRelease, kRename, kEnable, kDisable, kComeAgain };
  // The steps move the enabled state both ways. Once 13 has been renamed and 4, 22 and 31 are
  // disabled no enabled user is left; 17 turns the file on and its leaving turns it off again; 2
  // is enabled and then released while enabled. The users leave from the front, the back and the
  // middle of the list.
  const struct Step {
    int user;
    How how;
  } steps[] = {
      {0, kFree},    {39, kRelease}, {13, kRename},  {4, kDisable},   {22, kDisable}, {31, kDisable},
      {17, kEnable}, {20, kFree},    {0, kComeAgain}, {17, kFree},    {21, kRename},  {2, kEnable},
      {2, kRelease}, {13, kComeAgain}, {5, kFree},   {38, kRelease},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE("user " + std::to_string(st.user) + ", step " + std::to_string(int(st.how)));
    // A reference into the vector, because kRelease empties the slot. A released user must not
    // appear in a later step, as its pointer is null from then on.
    CMyComPtr<ITexture>& u = users[std::size_t(st.user)];
    switch (st.how) {
      case kFree:
        u->free_tex_file();
        expected.remove(u.get());
        break;
      case kRelease:
        // Taken out of the model first; after the release u.get() would be null and the entry
        // would stay behind.
        expected.remove(u.get());
        u = nullptr;
        break;
      case kRename:
        u->create_tex_file(other.c_str(), nullptr, CTexFileCreateOpt(), 0);
        expected.remove(u.get());
        break;
      case kEnable:
      case kDisable:
        u->enable_texture(st.how == kEnable);
        break;
      case kComeAgain:
        u->create_tex_file(pic.c_str(), nullptr, CTexFileCreateOpt(), 0);
        // A user that returns goes to the end and does not get its old place back.
        expected.push_back(u.get());
        break;
    }
    // Fatal on purpose of the pointer: if the file had left the manager, `file` would dangle and
    // the checks after this would read freed memory.
    ASSERT_EQ(core.tex_man->find_tex_file_from_absolute_filename(pic), file);
    EXPECT_EQ(file->get_ref_textures(), expected);
    EXPECT_EQ(file->is_enable(), any_enabled());
  }

  // A handle read from a stored node that names no file leaves too.
  write_records(dir.path() / "none.pak",
                [](CPakNode* root) { root->create_dir_node("tex")->create_data_node("LF_TYPE", NODE_STR32, "LfTexture"); });
  CPakFile pak;
  ASSERT_EQ(pak.open(path("none.pak"), 1), 1);
  // The first user in the list, so leaving from the very front through a node is covered too.
  ITexture* reread = expected.front();
  // The node has the right type but no file name. Loading counts as a success and the handle ends
  // up without a file.
  EXPECT_EQ(reread->reload_texture_from_node(pak.get_root()->find("tex"), nullptr, nullptr, 0), 1);
  expected.pop_front();
  EXPECT_EQ(file->get_ref_textures(), expected);
  EXPECT_EQ(file->is_enable(), any_enabled());

  // The last user gone, the file goes with it.
  for (auto& u : users)
    if (u && u->get_tex_file() == file) u->free_tex_file();
  // Slots emptied by a release are passed over in the loop above, and handles that name the other
  // picture are left alone.
  EXPECT_EQ(core.tex_man->find_tex_file_from_absolute_filename(pic), nullptr);
  EXPECT_EQ(core.tex_man->size(), 1u);  // the other picture's
}

TEST_F(TexTest, OptionsOfAnExistingFileChangeOnlyWhenApplied) {
  const std::string f = put("a.bmp");
  CTexFileCreateOpt first;
  first.set_desired_size(ISize(64, 64));
  CMyComPtr<ITexture> a = handle(f, 0, nullptr, first);
  CTexFileCreateOpt other;
  // This set has a factor but no desired size, so it shows later whether options are merged or
  // replaced.
  other.set_auto_size_factor(2);
  CMyComPtr<ITexture> b = handle(f, 0, nullptr, other);  // apply 0: the file keeps its options
  EXPECT_EQ(a->get_tex_file()->get_create_opt().get_desired_size(), ISize(64, 64));
  // With apply 1 the whole set is replaced. The desired size of 64 x 64 falls back to 0 x 0 and is
  // not kept beside the new factor.
  b->create_tex_file(f.c_str(), nullptr, other, 1);
  EXPECT_EQ(a->get_tex_file()->get_create_opt().get_auto_size_factor(), 2);
  EXPECT_EQ(a->get_tex_file()->get_create_opt().get_desired_size(), ISize(0, 0));
}

// ---------------------------------------------------------------- substitution
TEST_F(TexTest, MissingFilesAreSubstituted) {
  put("scene/x.png");
  put("scene_textures/Y.JPG");
  put("scene_textures/z.bmp");
  put("scene_textures/p.jpg");
  // With 1 the path is that of a scene file and the texture folder is derived from it: scene.lfd
  // gives scene_textures/. With 0, as used further down, the path is the folder itself.
  const CTexPathInfo info(path("scene.lfd"), 1);
  EXPECT_EQ(info.get_tex_path(), path("scene_textures/"));

  // `logged` tells a real replacement, which is reported at level 2, from a name that is completed
  // or left as it was without a word.
  struct Case {
    std::string name;     // as stored
    std::string expect;   // the file the handle names
    bool logged;
  };
  const std::vector<Case> cases = {
      {path("scene/x.jpg"), path("scene/x.png"), true},              // beside it, other extension
      {path("elsewhere/y.jpg"), path("scene_textures/Y.JPG"), true},  // in the texture folder, any case
      {path("elsewhere/z.jpg"), path("scene_textures/z.bmp"), true},  // there with another extension
      {"p.jpg", path("scene_textures/p.jpg"), false},                 // a pure name lives in the folder
      {path("scene_textures/q.jpg"), path("scene_textures/q.jpg"), false},  // its own folder: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the one expected line cannot be mixed up with that of an earlier
    // case.
    core.def_log.clear_all();
    // The handle is disabled, which shows that the substitution happens when a file is named and
    // does not wait for loading.
    CMyComPtr<ITexture> t = handle(c.name, 0, &info);
    EXPECT_EQ(t->get_tex_filename(), c.expect);
    if (c.logged)
      EXPECT_EQ(lines(), (std::vector<LogLine>{{2, c.name + ", 文件未找到, 替换成: " + c.expect}}));
    else
      EXPECT_TRUE(lines().empty());
  }
  // With substitution off nothing is replaced.
  CTexPathInfo off(path("scene_textures/"), 0);
  // The folder is given, yet x.jpg is not replaced by the x.png beside it, as it was in the first
  // case. The switch covers both places that are searched.
  off.set_change_if_not_exist(0);
  core.def_log.clear_all();
  CMyComPtr<ITexture> t = handle(path("scene/x.jpg"), 0, &off);
  EXPECT_EQ(t->get_tex_filename(), path("scene/x.jpg"));
  EXPECT_TRUE(lines().empty());
}

// ---------------------------------------------------------------- sizes
TEST(TexSize, LoadStrategySizeTable) {
  // A row gives the picture's sides, the options and the wanted size. A clamp of 0 in the table
  // leaves the switch off and the default value untouched.
  struct Case {
    int w, h;
    int factor;
    ISize desired;
    int max_clamp;  // 0: off
    int min_clamp;  // 0: off
    ISize want;
  };
  // Each row follows the sides through the steps. For 1000 x 20 with a maximum of 512 they round
  // to 1024 and 16, and then 1024 is cut to 512. For 256 x 256 with factor 6 the sides are divided
  // by 64 to give 4, and are then raised to 8.
  const Case cases[] = {
      {300, 200, 0, {0, 0}, 0, 0, {256, 256}},     // powers of two near the sides
      {300, 200, 1, {0, 0}, 0, 0, {128, 128}},     // halved once
      {300, 200, 0, {64, 512}, 0, 0, {64, 256}},   // desired size limits each side
      {300, 200, 1, {64, 512}, 0, 0, {64, 256}},   // the factor counts only without a desired size
      {300, 200, 1, {0, 512}, 0, 0, {128, 128}},   // one side alone is no desired size
      {300, 200, 0, {0, 0}, 128, 0, {128, 128}},   // max clamp
      {256, 256, 6, {0, 0}, 0, 0, {8, 8}},         // 4 x 4 raised to the minimum of 8
      {16, 12, 0, {0, 0}, 0, 64, {64, 64}},        // min clamp after the max clamp
      {1000, 20, 0, {0, 0}, 512, 0, {512, 16}},
      {20000, 9, 0, {0, 0}, 0, 0, {1024, 8}},      // beyond 8192 the rounding gives 1024
      {300, 200, -1, {0, 0}, 0, 0, {512, 512}},    // a negative factor enlarges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " factor " << c.factor);
    CTexFileCreateOpt o;
    o.set_auto_size_factor(c.factor);
    o.set_desired_size(c.desired);
    // The switch and the value belong together: the value is used for sizes only while its switch
    // is on.
    if (c.max_clamp) o.set_use_max_clamp(1), o.set_max_clamp_value(c.max_clamp);
    if (c.min_clamp) o.set_use_min_clamp(1), o.set_min_clamp_value(c.min_clamp);
    // A static function of the sides and options alone, so the size rule can be tested without a
    // picture or a device.
    EXPECT_EQ(CD3Tex::cal_tex_size(c.w, c.h, o), c.want);
  }
}

TEST(TexOptions, RebuildNeedsEveryFieldThatChangesTheTexture) {
  const CTexFileCreateOpt base;
  EXPECT_EQ(base.does_need_rebuild_if_changed(base), 0);
  using Edit = void (*)(CTexFileCreateOpt&);
  // Every entry changes one field of a default set, so a field left out of the comparison makes
  // exactly that entry fail. The clamp values count even while their switches are off.
  const Edit edits[] = {
      [](CTexFileCreateOpt& o) { o.set_desired_tex_type(TEX_TYPE_BUMP); },
      [](CTexFileCreateOpt& o) { o.set_desired_user_format(gfx::FMT_DXT1); },
      [](CTexFileCreateOpt& o) { o.set_desired_size(ISize(64, 0)); },
      [](CTexFileCreateOpt& o) { o.set_desired_mipcount(1); },
      [](CTexFileCreateOpt& o) { o.set_auto_size_factor(1); },
      [](CTexFileCreateOpt& o) { o.set_use_max_clamp(1); },
      [](CTexFileCreateOpt& o) { o.set_use_min_clamp(1); },
      [](CTexFileCreateOpt& o) { o.set_max_clamp_value(512); },
      [](CTexFileCreateOpt& o) { o.set_min_clamp_value(16); },
  };
  for (Edit e : edits) {
    CTexFileCreateOpt o;
    e(o);
    // Asked in both directions, since a rebuild is needed on setting an option as well as on
    // taking it back.
    EXPECT_EQ(base.does_need_rebuild_if_changed(o), 1);
    EXPECT_EQ(o.does_need_rebuild_if_changed(base), 1);
  }
  // Colour adjustment counts only when it is on and has an effect.
  CTexFileCreateOpt on = base;
  // Switched on with neutral values, which leave the picture as it is.
  on.set_enable_color_adj(1);
  EXPECT_EQ(base.does_need_rebuild_if_changed(on), 0);
  COLOR_ADJ_DATA brighter;
  brighter.brightness = float4(128, 140, 128, 128);
  CTexFileCreateOpt off_with_data = base;
  // The reverse case: values that would have an effect, with the switch off.
  off_with_data.set_color_adj(brighter);
  EXPECT_EQ(base.does_need_rebuild_if_changed(off_with_data), 0);
  on.set_color_adj(brighter);
  EXPECT_EQ(base.does_need_rebuild_if_changed(on), 1);
  // Two sets that are both on and equal need no rebuild; one step of red, 140 against 141, is
  // enough to need one.
  CTexFileCreateOpt on2 = on;
  EXPECT_EQ(on.does_need_rebuild_if_changed(on2), 0);
  brighter.brightness = float4(128, 141, 128, 128);
  on2.set_color_adj(brighter);
  EXPECT_EQ(on.does_need_rebuild_if_changed(on2), 1);
}

// ---------------------------------------------------------------- strategy
TEST_F(TexTest, StrategyFormatsAndComparison) {
  CTexStrategy s;
  // The strategy's own default maximum is 1024, while the options of a file start with 2048, as
  // the node test below shows.
  EXPECT_EQ(s.get_max_clamp_value(), 1024);
  EXPECT_EQ(s.get_format(TEX_TYPE_COLOR, gfx::FMT_UNKNOWN), gfx::FMT_A8R8G8B8);
  EXPECT_EQ(s.get_format(TEX_TYPE_COLOR_ALPHA, gfx::FMT_UNKNOWN), gfx::FMT_A8R8G8B8);
  EXPECT_EQ(s.get_format(TEX_TYPE_BUMP, gfx::FMT_UNKNOWN), gfx::FMT_V8U8);
  // For the USER type the strategy has no format of its own and hands back the one passed in.
  EXPECT_EQ(s.get_format(TEX_TYPE_USER, gfx::FMT_DXT3), gfx::FMT_DXT3);
  EXPECT_TRUE(boxes.texts().empty());
  // Changes the first slot to a format none of the others has, so the next line shows which slot
  // an unknown type falls back to.
  s.set_format(TEX_TYPE_COLOR, gfx::FMT_R5G6B5);
  // An unknown type gets the COLOR slot's format and not the DXT3 passed in, and a message box
  // tells of it.
  EXPECT_EQ(s.get_format(static_cast<TEX_TYPE>(5), gfx::FMT_DXT3), gfx::FMT_R5G6B5);
  s.set_format(TEX_TYPE_USER, gfx::FMT_DXT1);  // no slot: nothing changes
  s.set_format(static_cast<TEX_TYPE>(7), gfx::FMT_DXT1);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"get_format() err", "set_format() err"}));
  // Looks through the four types 0 to 3 to make sure that neither of the refused calls wrote DXT1
  // into a slot.
  for (int i = 0; i < 4; ++i) EXPECT_NE(s.get_format(static_cast<TEX_TYPE>(i), {}), gfx::FMT_DXT1);

  CTexStrategy a, b;
  EXPECT_EQ(a.is_same(&a), 1);
  // The comparison follows what the settings do: without a size the factor decides the result,
  // with one it is left out.
  b.set_auto_size_factor(2);
  EXPECT_EQ(a.is_same(&b), 0);  // no size set: the factor counts
  a.set_size(ISize(256, 0));
  b.set_size(ISize(256, 0));
  EXPECT_EQ(a.is_same(&b), 1);  // a width is set: it does not
  // The clamp value still counts when a size is set.
  b.set_min_clamp_value(16);
  EXPECT_EQ(a.is_same(&b), 0);
}

TEST_F(TexTest, StrategyNodeBytesAndTheDdsFactor) {
  CTexStrategy s;
  s.set_size(ISize(512, 256));
  s.set_mipcount(3);
  s.set_use_max_clamp(1);
  s.set_min_clamp_value(16);
  s.set_auto_size_factor(2);
  // Only the last slot is changed, so the four stored formats show both defaults and a changed
  // one.
  s.set_format(TEX_TYPE_EXTRA, gfx::FMT_DXT5);
  CSaveOpt opt;
  auto recs = write_records(dir.path() / "s.pak", [&](CPakNode* root) { s.save_stragegy_to_node(root, "TS", &opt); });
  // The records are compared in file order, so this list fixes the layout and not just the values.
  // The formats follow in pairs of number and name.
  std::vector<Expect> want = {str32("LF_TYPE", "TexStrategy"), int_node("size_width", 512),
                              int_node("size_height", 256),     int_node("mipmap", 3),
                              int_node("use_max_clamp", 1),     int_node("use_min_clamp", 0),
                              int_node("max_clamp_value", 1024), int_node("min_clamp_value", 16),
                              int_node("auto_size_factor", 2)};
  // The block-compressed format is stored as its four-character code: 0x35545844 holds the bytes
  // 44 58 54 35 in little-endian order, which read DXT5.
  const std::pair<int, const char*> fmts[] = {{21, "A8R8G8B8"}, {21, "A8R8G8B8"}, {60, "V8U8"}, {0x35545844, "DXT5"}};
  for (int i = 0; i < 4; ++i) {
    want.push_back(int_node("tex_fmt" + std::to_string(i), fmts[i].first));
    want.push_back(str32("tex_fmt_name" + std::to_string(i), fmts[i].second));
  }
  expect_records(children(recs, "TS"), want);

  // Converting to DDS writes factor 0; memory follows only when the save may change objects.
  opt.convert_to_dds = 1;
  recs = write_records(dir.path() / "s2.pak", [&](CPakNode* root) { s.save_stragegy_to_node(root, "TS", &opt); });
  // Child 8 is auto_size_factor, counting from LF_TYPE at 0. The strategy in memory still has 2,
  // as `keep_objects` is 1 by default.
  EXPECT_EQ(children(recs, "TS")[8].data, pakbytes::le32(0));
  EXPECT_EQ(s.get_auto_size_factor(), 2);
  // Now the save may change objects, so the factor in memory becomes 0 like the one in the file.
  opt.keep_objects = 0;
  write_records(dir.path() / "s3.pak", [&](CPakNode* root) { s.save_stragegy_to_node(root, "TS", &opt); });
  EXPECT_EQ(s.get_auto_size_factor(), 0);

  // The manager's node holds the strategy; loading brings it back.
  s.set_auto_size_factor(1);
  core.tex_man->apply_new_strategy(nullptr, &s, nullptr);
  // Conversion to DDS is still on from above and would write factor 0, so the options go back to
  // their defaults before the manager is saved.
  opt.reset_default();
  write_records(dir.path() / "m.pak", [&](CPakNode* root) { core.tex_man->save_texman_to_node(root, "TexMan", &opt); });
  CPakFile pak;
  ASSERT_EQ(pak.open(path("m.pak"), 1), 1);
  // A manager of its own with default settings, so that what it holds afterwards can only come
  // from the node.
  CTexFileMan other;
  ASSERT_EQ(other.load_texman_from_node(nullptr, pak.get_root()->find("TexMan")), 1);
  EXPECT_EQ(other.get_strategy().is_same(&s), 1);
  // Checked by itself because is_same leaves the factor out here: the strategy has a size of 512 x
  // 256.
  EXPECT_EQ(other.get_strategy().get_auto_size_factor(), 1);
  // The strategy's node has another type than the manager's and is refused with 0.
  EXPECT_EQ(other.load_texman_from_node(nullptr, pak.get_root()->find("TexMan")->find("TexStrategy")), 0);
}

// ---------------------------------------------------------------- change detection
TEST_F(TexTest, ChangedRemovedAppearedAndReplacedFiles) {
  const std::string a = put("t/a.jpg", 8, 8), b = put("t/b.jpg"), c = put("t/c.jpg"), d = put("t/d.jpg");
  // e has no file yet when its handle is made; it appears later and is to be reported as created.
  const std::string e = path("t/e.jpg"), f = put("t/f.jpg");
  std::vector<CMyComPtr<ITexture>> hs;
  // The order gives the indices used below: a is 0, b 1, c 2, d 3, e 4 and f 5. c is never touched
  // and must not be reported.
  for (const std::string& n : {a, b, c, d, e, f}) hs.push_back(handle(n, 0));
  hs.back()->get_tex_file()->set_flag(1);  // f is left out of checks

  put("t/a.jpg", 16, 16);  // another size
  fs::remove(b);
  put("t/e.jpg");
  fs::remove(d);
  // d.jpg is gone but a picture of the same stem with another extension is there, which is
  // reported as a replacement and not as a removal.
  const std::string d_png = put("t/d.png");
  put("t/f.jpg", 32, 32);

  std::list<CTexUpdateItem> items(1);  // the list is appended to, not cleared
  core.tex_man->find_updated_tex_files(items);
  // The item put in beforehand and four findings: a, b, d and e. c is unchanged and f carries the
  // flag.
  ASSERT_EQ(items.size(), 5u);
  items.pop_front();
  struct Want {
    ITexture* h;
    file_status_compare status;
    std::string new_name;
  };
  // Findings come in the order in which the files were created. Just the replaced one carries a
  // new name.
  const Want want[] = {{hs[0], fs_changed, ""}, {hs[1], fs_removed, ""}, {hs[3], fs_other_ext, d_png},
                       {hs[4], fs_created, ""}};
  auto it = items.begin();
  for (const Want& w : want) {
    SCOPED_TRACE(w.h->get_tex_filename());
    EXPECT_EQ(it->file, w.h->get_tex_file());
    // Items arrive selected, so a caller that changes nothing has them all synchronised.
    EXPECT_EQ(it->selected, 1);
    EXPECT_EQ(it->status, w.status);
    EXPECT_EQ(it->new_filename, w.new_name);
    ++it;
  }
  // Reloading takes the replacing name; unselected items are left alone.
  for (auto& i : items) i.selected = i.status == fs_other_ext;
  // Without a device nothing is rebuilt, but the file is still renamed to d.png.
  core.tex_man->sync_updated_tex_files(nullptr, items);
  EXPECT_EQ(hs[3]->get_tex_filename(), d_png);
  // The manager finds the file under its new name only.
  EXPECT_EQ(core.tex_man->find_tex_file_from_absolute_filename(d_png), hs[3]->get_tex_file());
  EXPECT_EQ(core.tex_man->find_tex_file_from_absolute_filename(d), nullptr);
  std::list<CTexUpdateItem> again;
  core.tex_man->find_updated_tex_files(again);
  // Had the sync kept the old name or the old state on disk, the file would be reported here once
  // more.
  for (const auto& i : again) EXPECT_NE(i.file, hs[3]->get_tex_file());

  // An item whose file was released since the report is skipped.
  std::list<CTexUpdateItem> stale(1);
  // The item keeps a plain pointer that dangles as soon as hs[0] lets go of the file. The sync has
  // to look the pointer up among the files it holds before using it.
  stale.front().file = hs[0]->get_tex_file();
  stale.front().selected = 1;
  stale.front().new_filename = "x";
  hs[0] = nullptr;
  core.tex_man->sync_updated_tex_files(nullptr, stale);
  // Six files less the released one. The name "x" of the stale item must not have reached any of
  // them.
  EXPECT_EQ(core.tex_man->size(), 5u);
}

// ---------------------------------------------------------------- manager
TEST_F(TexTest, ListingsFiltersAndStrategyWithoutDevice) {
  CMyComPtr<ITexture> a = handle(put("a.bmp"), 1), b = handle(put("b.bmp"), 0), c = handle(put("c.bmp"), 0);
  // A flagged file is listed only when the last argument of get_tex_files is 1.
  c->get_tex_file()->set_flag(1);
  std::list<CTexFile*> out;
  core.tex_man->get_tex_files(out, tff_all, 0);
  EXPECT_EQ(out, (std::list<CTexFile*>{a->get_tex_file(), b->get_tex_file()}));
  // The list still holds two entries and comes back with exactly three, so a listing replaces what
  // was there, unlike find_updated_tex_files, which appends.
  core.tex_man->get_tex_files(out, tff_all, 1);
  EXPECT_EQ(out, (std::list<CTexFile*>{a->get_tex_file(), b->get_tex_file(), c->get_tex_file()}));
  core.tex_man->get_tex_files(out, tff_enabled, 1);
  EXPECT_EQ(out, (std::list<CTexFile*>{a->get_tex_file()}));
  core.tex_man->get_tex_files(out, tff_loaded, 1);  // no device: nothing loads
  EXPECT_TRUE(out.empty());
  // A filter value the manager does not know matches no file.
  core.tex_man->get_tex_files(out, static_cast<texfile_filter>(9), 1);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(core.tex_man->get_total_mem_of_tex_files(tff_all, 1), 0);

  // Without a device a strategy is stored and nothing else happens.
  CTexStrategy s;
  s.set_auto_size_factor(3);
  EXPECT_EQ(core.tex_man->apply_new_strategy(nullptr, &s, nullptr), 1);
  EXPECT_EQ(core.tex_man->get_strategy().get_auto_size_factor(), 3);
  // New settings do not reach the options of existing files without a device; these keep the
  // factor 0 they were made with.
  EXPECT_EQ(a->get_tex_file()->get_create_opt().get_auto_size_factor(), 0);

  // The set's order is creation order, whatever the addresses.
  CMyComPtr<ITexture> d = handle(path("zz/d.bmp"), 0);
  core.tex_man->get_tex_files(out, tff_all, 1);
  // The picture does not exist on disk, yet its file is listed, and last, since it was created
  // last.
  EXPECT_EQ(out.back(), d->get_tex_file());
}

// ---------------------------------------------------------------- handle nodes
TEST_F(TexTest, TextureNodeBytesAndRoundTrip) {
  const std::string f = put("tex/wall.bmp");
  CTexFileCreateOpt opt;
  // USER makes the file carry its own format, so the number 99 and the DXT1 code both appear in
  // the stored options.
  opt.set_desired_tex_type(TEX_TYPE_USER);
  opt.set_desired_user_format(gfx::FMT_DXT1);
  opt.set_desired_size(ISize(128, 64));
  opt.set_enable_color_adj(1);
  COLOR_ADJ_DATA adj;
  // A value other than the default, which the round trip has to bring back. Together with the
  // switch it also takes part in the rebuild comparison.
  adj.gamma_coe = 2.0f;
  opt.set_color_adj(adj);
  CMyComPtr<ITexture> t = handle(f, 1, nullptr, opt);
  t->set_map_channel_in_origin_data(2);
  t->set_tex_coord_inex_in_render(1);
  t->set_tex_stage_in_render(0);
  t->set_filter_type(TEX_FILTER_LINEAR);

  CSaveOpt so;
  // The save folder is the one the picture lies in, so the node holds the bare name and not the
  // full path.
  so.tex_path = path("tex/");
  const auto recs = write_records(dir.path() / "t.pak", [&](CPakNode* root) { t->save_texture_to_node(root, "T", &so); });
  // Children are compared in file order with their types and bytes. A new key or another order
  // fails here, even when loading would still cope.
  expect_records(children(recs, "T"),
                 {str32("LF_TYPE", "LfTexture"), filename_node("FILENAME", "wall.bmp"), int_node("ENABLE", 1),
                  int_node("MAP_CHANNEL", 2), int_node("MAP_CHANNEL_IN_RENDER", 1),
                  int_node("TEX_STAGE_IN_RENDER", 0), int_node("FILTER_TYPE", 1), dir_node("Create_Opt"),
                  dir_node("atx_pars")});
  expect_records(children(recs, "Create_Opt"),
                 {str32("LF_TYPE", "TexFileCreateOpt"), int_node("tex_type", 99),
                  int_node("user_fmt", 0x31545844),
                  {"size", NODE_CSIZE, pakbytes::le32(128) + pakbytes::le32(64)}, int_node("mipcount", 0),
                  int_node("auto_size_factor", 0), int_node("use_max_clamp", 0), int_node("use_min_clamp", 0),
                  int_node("max_clamp_value", 2048), int_node("min_clamp_value", 8), int_node("enable_col_adj", 1),
                  dir_node("color_adj_data")});
  expect_records(children(recs, "atx_pars"), {int_node("random_flag", 8)});

  // Back into a fresh handle through the texture folder.
  CPakFile pak;
  ASSERT_EQ(pak.open(path("t.pak"), 1), 1);
  // Lets go of the file before loading. With the old handle alive the new one would share its file
  // and the options would look right without having been read.
  t = nullptr;
  // Starts disabled, so the 1 expected below can only come from the stored ENABLE.
  CMyComPtr<ITexture> back = ITexture::create_empty(&core, 0);
  const CTexPathInfo info(path("tex/"), 0);
  ASSERT_EQ(back->reload_texture_from_node(pak.get_root()->find("T"), &info, nullptr, 0), 1);
  // The stored bare name is joined with the folder of `info` and gives the full path again.
  EXPECT_EQ(back->get_tex_filename(), f);
  EXPECT_EQ(back->is_enable(), 1);
  EXPECT_EQ(back->get_map_channel_in_origin_data(), 2);
  EXPECT_EQ(back->get_filter_type(), TEX_FILTER_LINEAR);
  // A reference into the file's options, valid only while the handle keeps that file. The refused
  // load below frees it, so it is not used after that.
  const CTexFileCreateOpt& o = back->get_tex_file()->get_create_opt();
  EXPECT_EQ(o.does_need_rebuild_if_changed(opt), 0);
  EXPECT_EQ(o.get_color_adj().gamma_coe, 2.0f);
  // A node of another type is refused and leaves the handle without a file.
  EXPECT_EQ(back->reload_texture_from_node(pak.get_root()->find("T")->find("Create_Opt"), &info, nullptr, 0), 0);
  // A refusal is no mere failure without effect: the handle loses the file it had before.
  EXPECT_EQ(back->get_tex_file(), nullptr);
}

TEST_F(TexTest, CreateOptionsOfTypeTenGiveWayToTheDefaults) {
  const std::string f = put("w.bmp");
  write_records(dir.path() / "n.pak", [&](CPakNode* root) {
    CPakNode* t = root->create_dir_node("T");
    t->create_data_node("LF_TYPE", NODE_STR32, "LfTexture");
    t->create_data_node("FILENAME", NODE_FILENAME, f.c_str());
    CPakNode* o = t->create_dir_node("Create_Opt");
    o->create_data_node("LF_TYPE", NODE_STR32, "TexFileCreateOpt");
    // create_data_node takes the address of the value, so the numbers have to be variables.
    const int ten = 10, size = 5;
    o->create_data_node("tex_type", NODE_INT, &ten);
    // A factor of 5 beside the type ten. It must not survive either, which shows that the stored
    // set is dropped as a whole and not just its type.
    o->create_data_node("auto_size_factor", NODE_INT, &size);
    CPakNode* p = t->create_dir_node("atx_pars");
    const int three = 3;
    p->create_data_node("random_flag", NODE_INT, &three);
  });
  CPakFile pak;
  ASSERT_EQ(pak.open(path("n.pak"), 1), 1);
  CTexFileCreateOpt def;
  // BUMP differs from the type a plain option set has, so the result tells the caller's defaults
  // from the built-in ones.
  def.set_desired_tex_type(TEX_TYPE_BUMP);
  CMyComPtr<ITexture> t = ITexture::create_empty(&core, 0);
  ASSERT_EQ(t->reload_texture_from_node(pak.get_root()->find("T"), nullptr, &def, 0), 1);
  EXPECT_EQ(t->get_tex_file()->get_create_opt().get_desired_tex_type(), TEX_TYPE_BUMP);
  EXPECT_EQ(t->get_tex_file()->get_create_opt().get_auto_size_factor(), 0);
  EXPECT_EQ(t->is_enable(), 0);  // missing keys keep the defaults
  // The stage has no key in this node and stays at -1, the value for not set.
  EXPECT_EQ(t->get_tex_stage_in_render(), -1);
  // The animation parameters come back as stored.
  const auto recs = write_records(dir.path() / "n2.pak", [&](CPakNode* root) { t->save_texture_to_node(root, "T", nullptr); });
  // The 3 read from the node is written again and not replaced by the 8 that a fresh handle
  // stores.
  expect_records(children(recs, "atx_pars"), {int_node("random_flag", 3)});
}

TEST_F(TexTest, StoredNumbersOutsideTheirKindsGiveTheDefaults) {
  // Filter types and texture types a damaged or foreign file may hold.
  const struct {
    // Stored numbers on the left, what must come of them on the right. Filters 0 to 2 are taken
    // and others become MIPMAP. Of the types, 4 and 98 lie next to valid numbers and the extremes
    // of int test the range check itself.
    int filter, tex_type;
    TEX_FILTER_TYPE filter_read;
    TEX_TYPE type_built;  // what the texture file is made as (the caller's default: bump)
  } cases[] = {
      {0, 1, TEX_FILTER_POINT, TEX_TYPE_COLOR_ALPHA},
      {1, 99, TEX_FILTER_LINEAR, TEX_TYPE_USER},
      {2, 3, TEX_FILTER_MIPMAP, TEX_TYPE_EXTRA},
      {3, 4, TEX_FILTER_MIPMAP, TEX_TYPE_BUMP},
      {-1, -1, TEX_FILTER_MIPMAP, TEX_TYPE_BUMP},
      {26370, 98, TEX_FILTER_MIPMAP, TEX_TYPE_BUMP},
      {INT_MIN, INT_MAX, TEX_FILTER_MIPMAP, TEX_TYPE_BUMP},
  };
  const std::string f = put("w.bmp");
  CTexFileCreateOpt def;
  def.set_desired_tex_type(TEX_TYPE_BUMP);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.filter) + " " + std::to_string(c.tex_type));
    write_records(dir.path() / "e.pak", [&](CPakNode* root) {
      CPakNode* t = root->create_dir_node("T");
      t->create_data_node("LF_TYPE", NODE_STR32, "LfTexture");
      t->create_data_node("FILENAME", NODE_FILENAME, f.c_str());
      t->create_data_node("FILTER_TYPE", NODE_INT, &c.filter);
      CPakNode* o = t->create_dir_node("Create_Opt");
      o->create_data_node("LF_TYPE", NODE_STR32, "TexFileCreateOpt");
      o->create_data_node("tex_type", NODE_INT, &c.tex_type);
    });
    CPakFile pak;
    ASSERT_EQ(pak.open(path("e.pak"), 1), 1);
    CMyComPtr<ITexture> t = ITexture::create_empty(&core, 0);
    // Loading succeeds even with a number that is out of range; just that value is replaced.
    ASSERT_EQ(t->reload_texture_from_node(pak.get_root()->find("T"), nullptr, &def, 1), 1);
    EXPECT_EQ(t->get_filter_type(), c.filter_read);
    ASSERT_NE(t->get_tex_file(), nullptr);
    EXPECT_EQ(t->get_tex_file()->get_create_opt().get_desired_tex_type(), c.type_built);
    // What is saved again is what was understood.
    const auto recs = write_records(dir.path() / "e2.pak", [&](CPakNode* root) { t->save_texture_to_node(root, "T", nullptr); });
    // Found by name, so the check does not depend on where the key stands among the texture's
    // children.
    const auto filter = std::find_if(recs.begin(), recs.end(), [](const pakbytes::Record& r) { return r.name == "FILTER_TYPE"; });
    ASSERT_NE(filter, recs.end());
    // The corrected value is written, so a bad number such as 26370 is gone after one load and
    // save.
    EXPECT_EQ(filter->data, pakbytes::le32(std::uint32_t(c.filter_read)));
    t = nullptr;
  }
  EXPECT_EQ(boxes.count(), 0u);  // no "get_format() err" for an unknown type
}

TEST_F(TexTest, MaterialFillModeOutsideItsKindIsSolid) {
  for (const int stored : {0, 1, 2, 3, 4, -1, 1 << 30}) {
    SCOPED_TRACE(stored);
    write_records(dir.path() / "f.pak", [&](CPakNode* root) {
      CPakNode* m = root->create_dir_node("M");
      m->create_data_node("LF_TYPE", NODE_STR32, "LfMaterial");
      m->create_data_node("FILL_MODE", NODE_INT, &stored);
    });
    CPakFile pak;
    ASSERT_EQ(pak.open(path("f.pak"), 1), 1);
    CMyComPtr<IMaterial> m = IMaterial::create_empty(&core);
    // Set to something other than SOLID before loading. An unknown number must therefore actively
    // give SOLID and cannot just leave the former mode.
    m->set_mtl_fill_mode(FILL_MODE_POINT);
    ASSERT_EQ(m->load_mtl_from_node(nullptr, pak.get_root()->find("M"), nullptr), 1);
    // 0 to 3 are taken as they are; 4, -1 and the large number are replaced.
    EXPECT_EQ(m->get_mtl_fill_mode(), stored >= 0 && stored <= 3 ? FILL_MODE(stored) : FILL_MODE_SOLID);
  }
}

// ---------------------------------------------------------------- materials
TEST_F(TexTest, MaterialDefaultsAndCategoryNames) {
  CMyComPtr<IMaterial> m = IMaterial::create_empty(&core);
  // A new material already carries one reference, and the smart pointer takes that one over
  // without adding another.
  EXPECT_EQ(m->get_ref_count(), 1);
  EXPECT_EQ(m->get_color().diffuse.r, 0.5f);
  EXPECT_EQ(m->get_color().emissive.a, 1.0f);
  EXPECT_EQ(m->get_src_blend(), 3);
  EXPECT_EQ(m->get_env_op(), 14u);
  EXPECT_EQ(m->get_mtl_fill_mode(), FILL_MODE_SOLID);
  EXPECT_EQ(m->get_max_type_name(), "not max type");
  // The environment slot starts with a channel of its own, while the diffuse slot starts at -1,
  // not set.
  EXPECT_EQ(m->get_env_texture()->get_map_channel_in_origin_data(), 0x10000);
  EXPECT_EQ(m->get_dif_texture()->get_map_channel_in_origin_data(), -1);
  EXPECT_EQ(IMaterial::cur_mtl_version, 40620);
  EXPECT_STREQ(IMaterial::get_category_name(MTL_CATEGORY_BUMP), "Bump");
  EXPECT_STREQ(IMaterial::get_category_name(static_cast<MATERIAL_CATEGORY>(2)), "Unknow");
  // An index past the last slot gives null, so callers that compute an index have to check the
  // result.
  EXPECT_EQ(m->get_tex_from_index(static_cast<WHICH_TEX_OF_MATERIAL>(4)), nullptr);
  std::list<ITexture*> all;
  m->get_all_textures(all);
  // The order is diffuse, light map, environment, bump.
  EXPECT_EQ(all, (std::list<ITexture*>{m->get_dif_texture().get(), m->get_lightmap_texture().get(),
                                       m->get_env_texture().get(), m->get_bump_texture().get()}));
  // The slot kinds follow transparency.
  EXPECT_EQ(m->get_tex_prop_type(WTM_DIFFUSE), TEX_TYPE_COLOR);
  m->enable_transp(1);
  m->set_transp_type(TRANSP_TYPE_ALPHA);
  // Only transparency by alpha needs an alpha channel in the diffuse texture; with a factor the
  // slot is plain colour again, although transparency stays on.
  EXPECT_EQ(m->get_tex_prop_type(WTM_DIFFUSE), TEX_TYPE_COLOR_ALPHA);
  m->set_transp_type(TRANSP_TYPE_FACTOR);
  EXPECT_EQ(m->get_tex_prop_type(WTM_DIFFUSE), TEX_TYPE_COLOR);
  EXPECT_EQ(m->get_tex_prop_type(WTM_BUMPMAP), TEX_TYPE_BUMP);
  EXPECT_EQ(m->get_tex_prop_type(WTM_ENVMAP), TEX_TYPE_COLOR);
  // Slots always hold a handle.
  m->set_dif_texture(nullptr);
  // Setting null puts in a handle again, so code may use the slot without checking it.
  EXPECT_NE(m->get_dif_texture(), nullptr);
}

TEST_F(TexTest, MaterialNodeWithoutSwitchedOffFeatures) {
  CMyComPtr<IMaterial> m = IMaterial::create_empty(&core);
  // Light and transparency are both off. With `write_all` at 0 their detail keys are left out, and
  // so are the empty texture slots; the two switches themselves are written.
  m->set_use_light(0);
  m->set_max_type_name("Standard");
  m->set_mtl_version(IMaterial::cur_mtl_version);
  CSaveOpt opt;
  opt.write_all = 0;
  opt.tex_path = path("x/");
  const auto recs = write_records(dir.path() / "m.pak", [&](CPakNode* root) { m->save_mtl_to_node(root, "M", &opt); });
  expect_records(children(recs, "M"), {str32("LF_TYPE", "LfMaterial"), str32("MAX_TYPE", "Standard"),
                                       int_node("VERSION", 40620), int_node("CATEGORY", 0),
                                       int_node("TWO_SIDED", 0), int_node("FILL_MODE", 3), int_node("USE_LIGHT", 0),
                                       int_node("ENABLE_TRANSP", 0)});
  CPakFile pak;
  ASSERT_EQ(pak.open(path("m.pak"), 1), 1);
  CMyComPtr<IMaterial> back = IMaterial::create_empty(&core);
  // A colour that must disappear: loading a node without colour keys has to go back to the default
  // 0.5 and not keep what the object held.
  back->get_color().diffuse = {1, 0, 0, 1};
  ASSERT_EQ(back->load_mtl_from_node(nullptr, pak.get_root()->find("M"), nullptr), 1);
  EXPECT_EQ(back->get_color().diffuse.r, 0.5f);  // no colour keys: the defaults
  EXPECT_EQ(back->get_max_type_name(), "Standard");
  EXPECT_EQ(back->is_use_light(), 0);
}

TEST_F(TexTest, MaterialRoundTripKeepsEveryFieldAndTheBumpMap) {
  const std::string dif = put("m/dif.bmp"), bump = put("m/bump.bmp");
  CMyComPtr<IMaterial> m = IMaterial::create_empty(&core);
  gfx::Material c;
  // The components differ from one another, so a swapped channel or a swapped colour cannot pass
  // unnoticed.
  c.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
  c.ambient = {0.5f, 0.6f, 0.7f, 0.8f};
  c.specular = {0.9f, 1.0f, 0.25f, 0.75f};
  c.emissive = {0.125f, 0.375f, 0.625f, 0.875f};
  c.power = 12.5f;
  m->set_color(c);
  m->set_category(MTL_CATEGORY_BUMP);
  m->set_two_sided(1);
  m->set_mtl_fill_mode(FILL_MODE_WIREFRAME);
  m->set_sync_amb_dif(0);
  m->enable_transp(1);
  m->set_transp_type(TRANSP_TYPE_BLEND);
  // From here on each setter gets a value unlike the default or its neighbours, so two keys read
  // into each other's field are noticed.
  m->set_transparent_factor(77);
  m->set_alpha_ref(99);
  m->set_src_blend(5);
  m->set_dst_blend(6);
  m->set_zwrite(0);
  m->set_transp_priority(4);
  m->set_lightmap_op(7);
  m->set_lightmap_blend_factor(33);
  m->set_env_op(8);
  m->set_env_blend_factor(44);
  m->set_bump_factor(200);
  m->get_dif_texture()->create_tex_file(dif.c_str(), nullptr, CTexFileCreateOpt(), 0);
  m->get_bump_texture()->create_tex_file(bump.c_str(), nullptr, CTexFileCreateOpt(), 0);
  // Only the bump texture is enabled, which makes the stored switch of the two slots differ.
  m->get_bump_texture()->enable_texture(1);

  CSaveOpt opt;
  opt.tex_path = path("m/");
  const auto recs = write_records(dir.path() / "m.pak", [&](CPakNode* root) { m->save_mtl_to_node(root, "M", &opt); });
  std::vector<std::string> names;
  for (const Record& r : children(recs, "M")) names.push_back(r.name);
  // The full list with every feature on. It fixes the order of the keys, with the bump map and its
  // factor at the end.
  EXPECT_EQ(names, (std::vector<std::string>{"LF_TYPE", "MAX_TYPE", "VERSION", "CATEGORY", "TWO_SIDED", "FILL_MODE",
                                             "USE_LIGHT", "COLOR_AMB", "COLOR_DIF", "COLOR_SPE", "COLOR_EMI",
                                             "COLOR_SPE_POWER", "SYNC_AMB_DIF", "ENABLE_TRANSP", "TRANS_FACTOR",
                                             "TRANSP_TYPE", "ALPHA_REF", "SRC_BLD", "DST_BLD", "ZWRITE",
                                             "TRANSP_PRIORITY", "TEX_DIFFUSE", "TEX_LIGHTMAP", "LIGHTMAP_OP",
                                             "LIGHTMAP_ALPHA", "TEX_ENVMAP", "ENV_OP", "ENV_ALPHA", "TEX_BUMPMAP",
                                             "BUMP_FACTOR"}));
  const auto kids = children(recs, "M");
  // Child 7 is COLOR_AMB, stored as four floats in the order red, green, blue, alpha.
  EXPECT_EQ(kids[7].data, pakbytes::f32(0.5f) + pakbytes::f32(0.6f) + pakbytes::f32(0.7f) + pakbytes::f32(0.8f));
  EXPECT_EQ(kids[7].type, NODE_D3DXCOLOR);
  EXPECT_EQ(kids[11].data, pakbytes::f32(12.5f));

  CPakFile pak;
  ASSERT_EQ(pak.open(path("m.pak"), 1), 1);
  // The first material stays alive, so the loaded one shares its texture files; that is checked
  // near the end.
  CMyComPtr<IMaterial> back = IMaterial::create_empty(&core);
  const CTexPathInfo info(path("m/"), 0);
  ASSERT_EQ(back->load_mtl_from_node(nullptr, pak.get_root()->find("M"), &info), 1);
  EXPECT_EQ(back->get_color().specular.b, 0.25f);
  EXPECT_EQ(back->get_color().power, 12.5f);
  EXPECT_EQ(back->get_category(), MTL_CATEGORY_BUMP);
  EXPECT_EQ(back->is_two_sided(), 1);
  EXPECT_EQ(back->get_mtl_fill_mode(), FILL_MODE_WIREFRAME);
  EXPECT_EQ(back->is_sync_amb_dif(), 0);
  EXPECT_EQ(back->get_transp_type(), TRANSP_TYPE_BLEND);
  EXPECT_EQ(back->get_transparent_factor(), 77);
  EXPECT_EQ(back->get_alpha_ref(), 99);
  EXPECT_EQ(back->get_src_blend(), 5);
  EXPECT_EQ(back->get_dst_blend(), 6);
  EXPECT_EQ(back->is_zwrite(), 0);
  EXPECT_EQ(back->get_transp_priority(), 4);
  EXPECT_EQ(back->get_lightmap_op(), 7u);
  EXPECT_EQ(back->get_lightmap_blend_factor(), 33);
  EXPECT_EQ(back->get_env_op(), 8u);
  EXPECT_EQ(back->get_env_blend_factor(), 44);
  // A save keeps the bump map and its factor.
  EXPECT_EQ(back->get_bump_factor(), 200);
  EXPECT_EQ(back->get_bump_texture()->get_tex_filename(), bump);
  EXPECT_EQ(back->get_bump_texture()->is_enable(), 1);
  // The shared file keeps the kind it was created with. Loading it into the bump slot does not
  // turn it into a BUMP texture.
  EXPECT_EQ(back->get_bump_texture()->get_tex_file()->get_create_opt().get_desired_tex_type(), TEX_TYPE_COLOR);
  EXPECT_EQ(back->get_dif_texture()->get_tex_file(), m->get_dif_texture()->get_tex_file());
  // An empty slot is stored and loaded as a handle without a file.
  EXPECT_EQ(back->get_lightmap_texture()->get_tex_file(), nullptr);
}

TEST_F(TexTest, MaterialLoadPutsValuesBackInRange) {
  write_records(dir.path() / "r.pak", [&](CPakNode* root) {
    CPakNode* m = root->create_dir_node("M");
    m->create_data_node("LF_TYPE", NODE_STR32, "LfMaterial");
    // Neither 2 nor 7 belongs to its kind; the loader puts NORMAL and FACTOR in their place.
    const int two = 2, seven = 7;
    m->create_data_node("CATEGORY", NODE_INT, &two);
    m->create_data_node("TRANSP_TYPE", NODE_INT, &seven);
    CPakNode* other = root->create_dir_node("X");
    other->create_data_node("LF_TYPE", NODE_STR32, "LfTexture");
  });
  CPakFile pak;
  ASSERT_EQ(pak.open(path("r.pak"), 1), 1);
  CMyComPtr<IMaterial> m = IMaterial::create_empty(&core);
  // Changed beforehand, with no key in the node, so the 128 below must come from the reset that
  // loading does first.
  m->set_bump_factor(1);
  ASSERT_EQ(m->load_mtl_from_node(nullptr, pak.get_root()->find("M"), nullptr), 1);
  EXPECT_EQ(m->get_category(), MTL_CATEGORY_NORMAL);
  EXPECT_EQ(m->get_transp_type(), TRANSP_TYPE_FACTOR);
  EXPECT_EQ(m->get_bump_factor(), 128);
  // A node of another type is refused with 0.
  EXPECT_EQ(m->load_mtl_from_node(nullptr, pak.get_root()->find("X"), nullptr), 0);
}

// Hand-made nodes with what damaged or foreign files hold: a key given
// twice (the first counts), in other letter cases, of the wrong node type
// (told about in a message box, the value left alone) and keys nobody
// knows (ignored).
TEST_F(TexTest, MaterialAndTextureReadersTakeTheFirstOfRepeatedKeys) {
  using pakbytes::le16;
  using pakbytes::le32;
  // The length is given because the text holds zero bytes and would end at the first one. The
  // literal is split since "\0" followed directly by 1 would be read as one octal escape. Both
  // halves have four bytes.
  std::string file("tpk\0" "1.0\0", 8);
  // Numbers are given in the order of writing: the root gets 1 and M gets 2. A record refers to
  // its parent by this number, so a parent has to be written first.
  int next_id = 1;
  // Appends one record: a name of 48 bytes, number, parent, node type, a zero, the data length and
  // the data. That is 48 + 4 + 4 + 2 + 2 + 4 = 64 bytes before the data. Gives the number, for use
  // as the parent of further records.
  auto rec = [&](const std::string& name, int parent, std::uint16_t type, const std::string& data) {
    const int id = next_id++;
    file += pakbytes::text_field(name, 48) + le32(static_cast<std::uint32_t>(id)) +
            le32(static_cast<std::uint32_t>(parent)) + le16(type) + le16(0) +
            le32(static_cast<std::uint32_t>(data.size())) + data;
    return id;
  };
  auto int_rec = [&](const std::string& name, int parent, int v) {
    rec(name, parent, NODE_INT, le32(static_cast<std::uint32_t>(v)));
  };
  rec("root", 0, NODE_DIR, "");
  // The parent 1 is the root written just above.
  const int m = rec("M", 1, NODE_DIR, "");
  rec("LF_TYPE", m, NODE_STR32, pakbytes::text_field("LfMaterial", 32));
  int_rec("ALPHA_REF", m, 5);
  int_rec("unknown", m, 1);
  // Differs from the earlier key in letter case only, so it counts as a repeat and the 5 stays.
  int_rec("alpha_ref", m, 9);
  // The first key of the name has the wrong type and the second the right one. The reader stops at
  // the first, so the default 1 stays and the later 0 is not used. The box says "3 != 9", the
  // wanted type before the one found.
  rec("ZWRITE", m, NODE_FLOAT, pakbytes::f32(0.0f));
  int_rec("ZWRITE", m, 0);
  int_rec("Src_Bld", m, 7);
  // The right type comes first here; the integer of the same name at the end of the material is
  // never looked at and brings no message box.
  rec("COLOR_SPE_POWER", m, NODE_FLOAT, pakbytes::f32(3.5f));
  const int t = rec("TEX_DIFFUSE", m, NODE_DIR, "");
  rec("LF_TYPE", t, NODE_STR32, pakbytes::text_field("LfTexture", 32));
  int_rec("FILTER_TYPE", t, 1);
  int_rec("FILTER_TYPE", t, 0);
  // Three floats where an integer belongs: the channel keeps its default of -1.
  rec("MAP_CHANNEL", t, NODE_VEC, pakbytes::f32(1) + pakbytes::f32(2) + pakbytes::f32(3));
  int_rec("map_channel_in_render", t, 4);
  int_rec("TEX_STAGE_IN_RENDER", t, 2);
  int_rec("TEX_STAGE_IN_RENDER", t, 3);
  const int t2 = rec("TEX_DIFFUSE", m, NODE_DIR, "");  // a second slot of the name: not read
  rec("LF_TYPE", t2, NODE_STR32, pakbytes::text_field("LfTexture", 32));
  int_rec("FILTER_TYPE", t2, 2);
  const int l = rec("TEX_LIGHTMAP", m, NODE_DIR, "");  // of another type: refused
  // The type key is itself of the wrong node type, so the slot cannot be recognised as a texture
  // and keeps its defaults.
  rec("LF_TYPE", l, NODE_INT, le32(1));
  int_rec("COLOR_SPE_POWER", m, 1);
  dir.write("bad.pak", file);

  CPakFile pak;
  ASSERT_EQ(pak.open(path("bad.pak"), 1), 1);
  CMyComPtr<IMaterial> back = IMaterial::create_empty(&core);
  // None of the damaged keys makes the load fail; the return value tells only that the node is a
  // material.
  ASSERT_EQ(back->load_mtl_from_node(nullptr, pak.get_root()->find("M"), nullptr), 1);
  EXPECT_EQ(back->get_alpha_ref(), 5);
  EXPECT_EQ(back->is_zwrite(), 1);
  EXPECT_EQ(back->get_src_blend(), 7);
  EXPECT_EQ(back->get_color().power, 3.5f);
  ITexture* dif = back->get_dif_texture().get();
  // 1, LINEAR, is the first of the repeated keys. The 0 after it and the 2 in the second
  // TEX_DIFFUSE are both ignored.
  EXPECT_EQ(dif->get_filter_type(), TEX_FILTER_LINEAR);
  EXPECT_EQ(dif->get_map_channel_in_origin_data(), -1);
  EXPECT_EQ(dif->get_tex_coord_inex_in_render(), 4);
  EXPECT_EQ(dif->get_tex_stage_in_render(), 2);
  EXPECT_EQ(back->get_lightmap_texture()->get_filter_type(), TEX_FILTER_MIPMAP);
  // The wrongly typed keys, in the order they are read: the material's
  // "ZWRITE", the texture's "MAP_CHANNEL", the light map's type key.
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"3 != 9, err get_data(), mode type mismatch",
                                                     "3 != 8, err get_data(), mode type mismatch",
                                                     "5 != 3, err get_data(), mode type mismatch"}));
}

TEST_F(TexTest, CopiedMaterialsShareFilesNotHandles) {
  const std::string f = put("c.bmp");
  CMyComPtr<IMaterial> a = IMaterial::create_empty(&core);
  a->get_dif_texture()->create_tex_file(f.c_str(), nullptr, CTexFileCreateOpt(), 0);
  a->get_dif_texture()->enable_texture(1);
  a->set_alpha_ref(50);
  CMyComPtr<IMaterial> b = IMaterial::create_empty(&core);
  b->copy_material_from(a);
  EXPECT_EQ(b->get_alpha_ref(), 50);
  // The copy gets handles of its own, so switching one material's texture leaves the other alone,
  // while the picture behind them is shared.
  EXPECT_NE(b->get_dif_texture().get(), a->get_dif_texture().get());
  EXPECT_EQ(b->get_dif_texture()->get_tex_file(), a->get_dif_texture()->get_tex_file());
  b->get_dif_texture()->enable_texture(0);
  EXPECT_EQ(a->get_dif_texture()->is_enable(), 1);
  // Both handles are listed as users, though one is disabled.
  EXPECT_EQ(a->get_dif_texture()->get_tex_file()->get_ref_textures().size(), 2u);
  a = nullptr;  // the copy keeps the file
  EXPECT_EQ(b->get_dif_texture()->get_tex_filename(), f);
}

TEST_F(TexTest, ChangingOneMaterialsTextureKindKeepsTheSharedFileSettings) {
  const std::string f = put("s.bmp");
  CTexFileCreateOpt opt;
  opt.set_desired_size(ISize(64, 64));
  // The limit of 32 would cut the desired 64. No size is worked out here; both are set to see that
  // they are kept side by side.
  opt.set_use_max_clamp(1);
  opt.set_max_clamp_value(32);
  opt.set_enable_color_adj(1);
  COLOR_ADJ_DATA adj;
  adj.brightness = float4(128, 150, 128, 128);
  opt.set_color_adj(adj);
  CMyComPtr<IMaterial> a = IMaterial::create_empty(&core), b = IMaterial::create_empty(&core);
  a->get_dif_texture()->create_tex_file(f.c_str(), nullptr, opt, 0);
  // The second material names the same picture and thereby shares the file that the first one
  // created.
  b->get_dif_texture()->create_tex_file(f.c_str(), nullptr, opt, 0);
  a->enable_transp(1);
  a->set_transp_type(TRANSP_TYPE_ALPHA);
  // Without a device only the options are changed. The new kind must go into the existing set and
  // not replace it with defaults.
  a->adjust_tex_format(nullptr, WTM_DIFFUSE);
  // Read through b, which nobody changed, to show that the change reaches everyone who shares the
  // file.
  const CTexFileCreateOpt& now = b->get_dif_texture()->get_tex_file()->get_create_opt();
  EXPECT_EQ(now.get_desired_tex_type(), TEX_TYPE_COLOR_ALPHA);
  EXPECT_EQ(now.get_desired_size(), ISize(64, 64));
  EXPECT_EQ(now.is_use_max_clamp(), 1);
  EXPECT_EQ(now.get_max_clamp_value(), 32);
  EXPECT_EQ(now.is_enable_color_adj(), 1);
  EXPECT_EQ(now.get_color_adj().is_same(adj), 1);
}

// ---------------------------------------------------------------- save options
TEST(SaveOpt, DefaultsAndCopies) {
  CSaveOpt o;
  // The defaults describe the most cautious save: objects are not changed, nothing is copied or
  // converted, and overwriting would be asked about.
  EXPECT_EQ(o.keep_objects, 1);
  EXPECT_EQ(o.copy_textures, 0);
  EXPECT_EQ(o.tex_path, "");
  EXPECT_EQ(o.convert_to_dds, 0);
  EXPECT_EQ(o.only_loaded, 1);
  EXPECT_EQ(o.write_all, 1);
  EXPECT_EQ(o.overwrite, fo_ask);
  EXPECT_EQ(o.selected_only, 0);
  // The overwrite answer is part of the options, so a copy takes it along, and reset_default has
  // to bring the question back.
  o.overwrite = fo_overwrite_all;
  o.tex_path = "/a/";
  const CSaveOpt copy = o;
  EXPECT_EQ(copy.overwrite, fo_overwrite_all);
  EXPECT_EQ(copy.tex_path, "/a/");
  o.reset_default();
  EXPECT_EQ(o.overwrite, fo_ask);
}

class SaveCopies : public TexTest {
 protected:
  // Saves one handle into a new pak file and gives the stored file name. The options come by
  // reference: their placer remembers what was copied, so calls with the same `opt` act as
  // textures of one save.
  std::string saved_name(ITexture* t, CSaveOpt& opt, const std::string& pak = "s.pak") {
    const auto recs = write_records(dir.path() / pak, [&](CPakNode* root) { t->save_texture_to_node(root, "T", &opt); });
    const auto kids = children(recs, "T");
    // Answers with a text no file could be confused with when the node or its name is missing, so
    // the caller's comparison fails and nothing is read past the end.
    if (kids.size() < 2) return "<none>";
    // Child 1 is FILENAME, right after the type key. Its field has a fixed length padded with zero
    // bytes, so the name ends at the first one.
    return kids[1].data.substr(0, kids[1].data.find('\0'));
  }
};

TEST_F(SaveCopies, NamesWithoutCopyingAreRelativeToTheFolder) {
  CMyComPtr<ITexture> in = handle(put("Scene_Textures/in.bmp"), 0), out = handle(put("other/out.bmp"), 0);
  CSaveOpt opt;
  opt.tex_path = path("scene_textures/");  // another letter case than on disk
  // The folder is matched without regard to case, so the picture counts as lying in it and only
  // its bare name is stored.
  EXPECT_EQ(saved_name(in, opt), "in.bmp");
  // A picture outside the folder keeps its full path, or it could not be found again on loading.
  EXPECT_EQ(saved_name(out, opt), path("other/out.bmp"));
  EXPECT_TRUE(boxes.texts().empty());
  opt.tex_path.clear();
  EXPECT_EQ(saved_name(out, opt), path("other/out.bmp"));
  // With no folder given the full path is stored too, and the user is told.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"tex path must fill"});
  CMyComPtr<ITexture> none = ITexture::create_empty(&core, 1);
  opt.tex_path = path("x/");
  // A handle without a file is still written, with an empty name.
  EXPECT_EQ(saved_name(none, opt), "");
}

// Copies never ask and never write over a file of the folder: a picture of
// the wanted name with other bytes leaves the copy a free name, one with the
// same bytes is shared, and one source is copied once per save.
TEST_F(SaveCopies, CopiesNeverWriteOverAFileOfTheFolder) {
  // a and a2 share a name but not their bytes; b and same_as_b share both. The pairs separate a
  // clash of names from the same picture met twice.
  const std::string a = put("src/a.bmp", 8, 8, 0x112233), b = put("src/b.bmp", 8, 8, 0x445566);
  const std::string a2 = put("other/a.bmp", 8, 8, 0x998877);
  const std::string same_as_b = put("copy/b.bmp", 8, 8, 0x445566);
  // This one lies in the target folder before the save and matches none of the others, so any
  // overwriting would show in its bytes.
  const std::string own_a = lftest::TempDir::read(put("dst/a.bmp", 8, 8, 0x778899));
  CMyComPtr<ITexture> ha = handle(a, 0), hb = handle(b, 0), ha2 = handle(a2, 0), hb2 = handle(same_as_b, 0);
  int asked = 0;
  file_overwrite_handler previous =
      set_file_overwrite_handler([&](const std::string&, const std::string&, const std::string&) {
        // The handler would agree to everything. Were it ever asked, files would be overwritten
        // and the counter would show it.
        ++asked;
        return fo_btn_yes_all;
      });
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.only_loaded = 1;
  opt.tex_path = path("dst/");
  // Only loaded textures: nothing is loaded without a device, nothing copied.
  EXPECT_EQ(saved_name(ha, opt), a);
  EXPECT_FALSE(fs::exists(path("dst/b.bmp")));

  // From here unloaded textures are copied too, which is the only way to get copies without a
  // device.
  opt.only_loaded = 0;
  struct Step {
    ITexture* tex;
    const char* stored;
    std::string bytes;  // what the stored file holds afterwards
  };
  // The steps build on each other, since one `opt` runs through them all. a finds a.bmp taken by
  // other bytes and becomes a_1.bmp; a2 then finds both names taken and becomes a_2.bmp.
  const Step steps[] = {
      {ha, "a_1.bmp", lftest::TempDir::read(a)},  // the folder's own a.bmp stays
      {hb, "b.bmp", lftest::TempDir::read(b)},
      {ha2, "a_2.bmp", lftest::TempDir::read(a2)},  // not over the a_1.bmp of this save either
      {ha, "a_1.bmp", lftest::TempDir::read(a)},    // the same source: the same copy
      {hb2, "b.bmp", lftest::TempDir::read(b)},     // the same bytes: shared
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.stored);
    EXPECT_EQ(saved_name(s.tex, opt), s.stored);
    EXPECT_EQ(lftest::TempDir::read(path(std::string("dst/") + s.stored)), s.bytes);
  }
  EXPECT_EQ(lftest::TempDir::read(path("dst/a.bmp")), own_a);
  // Three files for five saves: the repeated source and the picture with equal bytes added none.
  EXPECT_EQ(opt.placer.created(),
            (std::vector<std::string>{path("dst/a_1.bmp"), path("dst/b.bmp"), path("dst/a_2.bmp")}));

  // A new save finds its copies of before by their bytes.
  CSaveOpt second = opt;
  // A fresh placer knows nothing of the first save, so finding a_1.bmp and a_2.bmp again has to
  // come from comparing bytes in the folder.
  second.placer = CTexPlacer();
  EXPECT_EQ(saved_name(ha, second), "a_1.bmp");
  EXPECT_EQ(saved_name(ha2, second), "a_2.bmp");
  EXPECT_TRUE(second.placer.created().empty());
  // A name set aside for the save's own file is never given to a picture.
  CSaveOpt third = opt;
  third.placer = CTexPlacer();
  // Reserved in capitals to show that case does not matter. The folder's b.bmp even has the same
  // bytes, and still the name is passed over in favour of b_1.bmp.
  third.placer.reserve_name("B.BMP");
  EXPECT_EQ(saved_name(hb, third), "b_1.bmp");
  EXPECT_EQ(lftest::TempDir::read(path("dst/b_1.bmp")), lftest::TempDir::read(b));
  // Nothing was asked, and no temporary file is left.
  EXPECT_EQ(asked, 0);
  // Unfinished copies would have names that begin with ".~"; none may be left in the folder.
  for (const auto& e : fs::directory_iterator(path("dst")))
    EXPECT_EQ(e.path().filename().string().rfind(".~", 0), std::string::npos) << e.path();
  // The handler is global and refers to a local counter, so it must be taken out before this test
  // returns.
  set_file_overwrite_handler(previous);
}

// Two pictures of the longest name a folder can hold, copied into one
// texture folder: the second takes a free name that fits, and each copy
// holds its own picture.
TEST_F(SaveCopies, PicturesOfTheLongestNameKeepApartInTheFolder) {
  // The name fills the limit to the last byte, so "_1" cannot simply be added; the stem has to be
  // shortened to make room.
  const std::string name = lftest::name_of_bytes("一张名字很长的木纹贴图", lftest::kNameLimit, ".bmp");
  const std::string a = put("p1/" + name, 8, 8, 0x112233), b = put("p2/" + name, 8, 8, 0x445566);
  CMyComPtr<ITexture> ha = handle(a, 0), hb = handle(b, 0);
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.only_loaded = 0;
  opt.tex_path = path("dst/");
  // The folder must exist beforehand, since a copy into a missing folder fails.
  fs::create_directories(path("dst"));
  // Stored in the file code page.
  EXPECT_EQ(platform::codepage::from_file(saved_name(ha, opt)), name);
  const std::string second = platform::codepage::from_file(saved_name(hb, opt));
  EXPECT_NE(second, name);
  // The limit counts bytes, not characters, and the stem consists of characters of several bytes.
  EXPECT_LE(second.size(), lftest::kNameLimit) << second;
  // "_1.bmp" has six characters. Number and extension have to survive the shortening.
  EXPECT_EQ(second.substr(second.size() - 6), "_1.bmp") << second;
  EXPECT_EQ(lftest::TempDir::read(path("dst/" + name)), lftest::TempDir::read(a));
  EXPECT_EQ(lftest::TempDir::read(path("dst/" + second)), lftest::TempDir::read(b));
  EXPECT_TRUE(opt.placer.failures().empty());
  EXPECT_TRUE(boxes.texts().empty());
}

// An animation names its frame files inside: it moves with them under
// their own names, and a frame name taken by another picture keeps it out.
class FramedAnimation : public ITexAnimation {
 public:
  std::unique_ptr<ITexAnimPars> create_pars() override { return std::make_unique<NoPars>(); }
  // Loading always fails, so this animation is of use only for saving.
  int load_frames(const std::string&, tex_anim_frames&, std::string& error) override {
    error = "no";
    return 0;
  }
  // Gives 0 and copies nothing. The copies checked in the test below therefore come from
  // companion_files and the placer.
  int copy_to_folder(const std::string&, const std::string&, file_overwrite_flag&) override { return 0; }
  std::vector<std::string> companion_files(const std::string&) override { return frames; }
  std::vector<std::string> frames;

 private:
  // Declared below its first use, which is allowed because member function bodies are compiled
  // once the whole class is known.
  class NoPars : public ITexAnimPars {
   public:
    std::unique_ptr<ITexAnimPars> clone() const override { return std::make_unique<NoPars>(); }
    void reset_default() override {}
    int get_elapse_offset() const override { return 0; }
    float get_elapse_scale() const override { return 1.0f; }
    int load_from_node(CPakNode*) override { return 1; }
    void save_to_node(CPakNode*, const char*) const override {}
  };
};

TEST_F(SaveCopies, AnAnimationMovesWithItsFramesUnderTheirOwnNames) {
  FramedAnimation anim;
  anim.frames = {put("anim/f1.bmp", 8, 8, 0x111111), put("anim/f2.bmp", 8, 8, 0x222222)};
  // The hook is global and `anim` is local, so the former one has to be put back at the end of the
  // test.
  ITexAnimation* before = set_tex_animation(&anim);
  const std::string atx = dir.write("anim/w.atx", "[LFD_ATX_SETTING]\n").string();
  CMyComPtr<ITexture> h = handle(atx, 0);
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.only_loaded = 0;
  opt.tex_path = path("dst/");
  // Same name and same bytes as the second frame, so it can be shared and is no clash.
  put("dst/f2.bmp", 8, 8, 0x222222);  // the same picture is there already
  EXPECT_EQ(saved_name(h, opt), "w.atx");
  for (const char* f : {"w.atx", "f1.bmp", "f2.bmp"})
    EXPECT_EQ(lftest::TempDir::read(path(std::string("dst/") + f)), lftest::TempDir::read(path(std::string("anim/") + f)))
        << f;
  EXPECT_TRUE(opt.placer.failures().empty());

  CSaveOpt clash = opt;
  // Starts without the first save's copies, so the clash is judged by the new folder alone.
  clash.placer = CTexPlacer();
  clash.tex_path = path("dst2/");
  // A frame cannot evade to f1_1.bmp, because the animation file names its frames inside. This
  // other picture therefore blocks the whole animation.
  const std::string other = lftest::TempDir::read(put("dst2/f1.bmp", 8, 8, 0x999999));
  // The full path of the original is stored, so the scene still finds its animation.
  EXPECT_EQ(saved_name(h, clash), atx);
  ASSERT_EQ(clash.placer.failures().size(), 1u);
  EXPECT_EQ(clash.placer.failures()[0].file, anim.frames[0]);
  EXPECT_EQ(clash.placer.failures()[0].folder, path("dst2/"));
  // The failure names the frame that was blocked, not the animation file, with EEXIST as the
  // reason.
  EXPECT_EQ(clash.placer.failures()[0].error, EEXIST);
  EXPECT_EQ(lftest::TempDir::read(path("dst2/f1.bmp")), other);
  // No animation file is left in a folder that lacks its frames.
  EXPECT_FALSE(fs::exists(path("dst2/w.atx")));
  set_tex_animation(before);
}

TEST_F(SaveCopies, AFailedCopyStoresTheNameOfTheFileThatExists) {
  const std::string a = put("src/a.bmp");
  CMyComPtr<ITexture> h = handle(a, 0);
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.only_loaded = 0;
  // This folder is never created, so the copy has nowhere to go.
  opt.tex_path = path("missing_folder/");
  // Storing the bare name would point into the missing folder; the full path still leads to the
  // picture.
  EXPECT_EQ(saved_name(h, opt), a);
  const auto l = lines();
  ASSERT_FALSE(l.empty());
  // Only the last line is compared, so lines logged before it do not matter. The reason comes from
  // the system's error text.
  EXPECT_EQ(l.back(), (LogLine{4, "复制文件失败: " + a + " -> " + path("missing_folder/") + ": No such file or directory"}));
  ASSERT_EQ(opt.placer.failures().size(), 1u);
  EXPECT_EQ(opt.placer.failures()[0].file, a);
  EXPECT_EQ(opt.placer.failures()[0].error, ENOENT);
  // Converting to DDS into a missing folder also keeps the real name.
  opt.convert_to_dds = 1;
  // Cleared so that the conversion's own line can be compared as the only one.
  core.def_log.clear_all();
  EXPECT_EQ(saved_name(h, opt), a);
  EXPECT_EQ(lines(), (std::vector<LogLine>{{4, path("missing_folder/") + ", 贴图路径不存在，复制文件失败! " + a}}));
  // A texture whose file is missing is never stored under a pure name.
  CMyComPtr<ITexture> gone = handle(path("src/gone.bmp"), 0);
  fs::create_directories(path("dst"));
  opt.tex_path = path("dst/");
  opt.convert_to_dds = 0;
  // There is nothing to copy, and a bare name would claim that the picture lies in the texture
  // folder.
  EXPECT_EQ(saved_name(gone, opt), path("src/gone.bmp"));
}

TEST_F(SaveCopies, ConversionWithoutATextureCopiesTheSource) {
  // Not loaded (no device), copy of unloaded textures asked for: no DDS can
  // be written, so the source is copied and its own options are stored.
  const std::string a = put("src/a.bmp");
  CTexFileCreateOpt o;
  o.set_auto_size_factor(2);
  // Options that a conversion would store as 0. Here they have to come through unchanged.
  o.set_enable_color_adj(1);
  CMyComPtr<ITexture> h = handle(a, 0, nullptr, o);
  fs::create_directories(path("dst"));
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.convert_to_dds = 1;
  opt.only_loaded = 0;
  opt.tex_path = path("dst/");
  // Saved under a name of its own, so the file can be read again below for the stored options.
  EXPECT_EQ(saved_name(h, opt, "c.pak"), "a.bmp");
  EXPECT_TRUE(fs::exists(path("dst/a.bmp")));
  EXPECT_FALSE(fs::exists(path("dst/a.dds")));
  EXPECT_EQ(opt.placer.created(), std::vector<std::string>{path("dst/a.bmp")});
  const auto recs = pakbytes::parse(lftest::TempDir::read(path("c.pak")));
  const auto opts = children(recs, "Create_Opt");
  // The full set of twelve children is checked first, as the next lines use fixed positions: 5 is
  // the factor and 10 the colour switch.
  ASSERT_EQ(opts.size(), 12u);
  // The copy is the unchanged source, so reduction and adjustment still have to be applied on
  // loading.
  EXPECT_EQ(opts[5].data, pakbytes::le32(2));   // auto_size_factor
  EXPECT_EQ(opts[10].data, pakbytes::le32(1));  // enable_col_adj
}

// ---------------------------------------------------------------- animation hook
class FakeAnimation : public ITexAnimation {
 public:
  std::unique_ptr<ITexAnimPars> create_pars() override { return get_stand_in()->create_pars(); }
  int load_frames(const std::string&, tex_anim_frames&, std::string& error) override {
    error = "no";
    return 0;
  }
  // Notes the call and reports success without writing a file, so the test sees who was asked to
  // copy.
  int copy_to_folder(const std::string& path, const std::string& folder, file_overwrite_flag&) override {
    copies.push_back(path + " -> " + folder);
    return 1;
  }
  static ITexAnimation* get_stand_in() {
    ITexAnimation* mine = set_tex_animation(nullptr);
    ITexAnimation* stand_in = get_tex_animation();
    set_tex_animation(mine);
    return stand_in;
  }
  std::vector<std::string> copies;
};

TEST_F(TexTest, AnimatedFilesCopyThroughTheAnimationSide) {
  FakeAnimation fake;
  ITexAnimation* before = set_tex_animation(&fake);
  EXPECT_EQ(before, nullptr);
  EXPECT_EQ(get_tex_animation(), &fake);
  const std::string atx = dir.write("src/w.atx", "[LFD_ATX_SETTING]\n").string();
  const std::string caps = dir.write("src/W2.ATX", "[LFD_ATX_SETTING]\n").string();
  fs::create_directories(path("dst"));
  // Passed by reference, as an answer for all files has to last over several copies.
  file_overwrite_flag flag = fo_ask;
  EXPECT_EQ(copy_texture_to_a_folder(atx, path("dst/"), flag), 1);
  EXPECT_EQ(fake.copies, std::vector<std::string>{atx + " -> " + path("dst/")});
  // Only the exact lower-case extension is an animation; this one is a plain file.
  EXPECT_EQ(copy_texture_to_a_folder(caps, path("dst/"), flag), 1);
  // Still one entry: the file in capitals did not go through the animation, and it exists in the
  // folder as an ordinary copy.
  EXPECT_EQ(fake.copies.size(), 1u);
  EXPECT_TRUE(fs::exists(path("dst/W2.ATX")));
  set_tex_animation(before);
  // After null has been put back the getter must no longer give the local object, which ends with
  // this test.
  EXPECT_NE(get_tex_animation(), &fake);
}

}  // namespace
