// Material library entries: a material written with its textures and read
// back, an entry replaced only when the new one is complete, an entry
// applied from a copy of its textures, and refusal of damaged or foreign
// files.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "outside/lf3d/matlib.h"
#include "render/core/core.h"
#include "render/material/material.h"
#include "render/tests/pakbytes.h"
#include "render/tests/texsupport.h"
#include "render/texture/texfile.h"
#include "render/texture/texture.h"
#include "testsupport/forkedchild.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

class MatlibTest : public ::testing::Test {
 protected:
  // A material unlike the defaults in every group of fields, with a diffuse
  // texture read from a folder outside the library.
  CMyComPtr<IMaterial> sample() {
    auto m = IMaterial::create_empty(&core);
    m->get_color().diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    m->get_color().power = 12.5f;
    m->set_mtl_fill_mode(FILL_MODE_WIREFRAME);
    m->set_two_sided(1);
    m->enable_transp(1);
    m->set_transp_type(TRANSP_TYPE_ALPHA);
    m->set_alpha_ref(100);
    m->set_lightmap_op(5);
    m->set_env_blend_factor(77);
    const std::string pic = dir.write("pictures/wood.bmp", texsupport::bmp_bytes(4, 4, 0x336699)).string();
    m->get_dif_texture()->create_tex_file(pic.c_str(), nullptr, CTexFileCreateOpt(), 0);
    return m;
  }
  std::string lib(const std::string& name) const { return (dir.path() / "matlib" / name).string(); }
  void make_lib() const { fs::create_directories(dir.path() / "matlib"); }
  std::string last_log() const {
    const auto& logs = core.def_log.get_logs();
    return logs.empty() ? std::string() : logs.back()->text;
  }

  lftest::TempDir dir;
  lftest::MessageBoxRecorder boxes;
  gCore core;
};

TEST_F(MatlibTest, RoundTripCopiesTexturesBesideTheEntry) {
  make_lib();
  auto m = sample();
  ASSERT_EQ(matlib::save_mtl_to_mtl_file(m.get(), lib("t1.material")), 1);

  const fs::path copied = dir.path() / "matlib" / "t1_textures" / "wood.bmp";
  EXPECT_TRUE(fs::exists(copied));
  // The entry names its texture by the pure name, so the pair of folders can
  // move together.
  const auto recs = pakbytes::parse(lftest::TempDir::read(lib("t1.material")));
  const auto* fn = texsupport::find_record(recs, "FILENAME");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(std::string(fn->data.c_str()), "wood.bmp");
  ASSERT_NE(texsupport::find_record(recs, "mtl_info"), nullptr);

  auto back = matlib::load_mtl_from_mtl_file(&core, lib("t1.material"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->get_color().diffuse.b, 0.75f);
  EXPECT_EQ(back->get_color().power, 12.5f);
  EXPECT_EQ(back->get_mtl_fill_mode(), FILL_MODE_WIREFRAME);
  EXPECT_EQ(back->is_two_sided(), 1);
  EXPECT_EQ(back->get_transp_type(), TRANSP_TYPE_ALPHA);
  EXPECT_EQ(back->get_alpha_ref(), 100);
  EXPECT_EQ(back->get_lightmap_op(), 5u);
  EXPECT_EQ(back->get_env_blend_factor(), 77);
  EXPECT_EQ(fs::path(back->get_dif_texture()->get_tex_filename()), copied);
  EXPECT_EQ(boxes.count(), 0u);
}

// An entry stored over another: the old entry, then the new one's material,
// picture (same file name, other bytes) and preview.
class MatlibReplaceTest : public MatlibTest {
 protected:
  void SetUp() override {
    make_lib();
    ASSERT_EQ(matlib::save_mtl_to_mtl_file(sample().get(), lib("T1.material")), 1);
    dir.write("matlib/T1.jpg", "old preview");
    old_material = lftest::TempDir::read(lib("T1.material"));
    old_picture = lftest::TempDir::read(old_tex);
    next = IMaterial::create_empty(&core);
    next->get_color().diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    new_picture = texsupport::bmp_bytes(8, 8, 0xff0000);
    const std::string pic = dir.write("other/wood.bmp", new_picture).string();
    next->get_dif_texture()->create_tex_file(pic.c_str(), nullptr, CTexFileCreateOpt(), 0);
    before = listing();
  }
  void TearDown() override { matlib::set_store_fault_hook({}); }

  // The name in another letter case is the same entry.
  int store() {
    return matlib::store_mtl_entry(next.get(), lib("t1.material"), [](const std::string& jpg) {
      std::ofstream(jpg, std::ios::binary) << "new preview";
      return true;
    });
  }
  std::set<std::string> listing() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "matlib"))
      out.insert(fs::relative(e.path(), dir.path() / "matlib").generic_string());
    return out;
  }
  // The entry is whole: its material, picture and preview are all the old
  // ones or all the new ones, and nothing else lies in the library.
  void expect_entry(bool is_new) {
    EXPECT_EQ(listing(), before);
    auto back = matlib::load_mtl_from_mtl_file(&core, lib("T1.material"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get_color().diffuse.r, is_new ? 1.0f : 0.25f);
    EXPECT_EQ(fs::path(back->get_dif_texture()->get_tex_filename()), old_tex);
    EXPECT_EQ(lftest::TempDir::read(old_tex), is_new ? new_picture : old_picture);
    EXPECT_EQ(lftest::TempDir::read(lib("T1.jpg")), is_new ? "new preview" : "old preview");
    if (!is_new) {
      EXPECT_TRUE(lftest::TempDir::read(lib("T1.material")) == old_material);
    }
  }

  const fs::path old_tex = dir.path() / "matlib" / "T1_textures" / "wood.bmp";
  CMyComPtr<IMaterial> next;
  std::string old_material, old_picture, new_picture;
  std::set<std::string> before;
};

const matlib::StoreStep kAllSteps[] = {matlib::StoreStep::textures_copied,  matlib::StoreStep::committed,
                                       matlib::StoreStep::old_folder_aside, matlib::StoreStep::folder_swapped,
                                       matlib::StoreStep::preview_swapped,  matlib::StoreStep::material_swapped};

// A step that fails leaves the old entry whole (material, picture and
// preview, byte for byte) and nothing temporary; once the new material file
// is in place the store has succeeded.
TEST_F(MatlibReplaceTest, AFailedStepLeavesTheOldEntry) {
  for (const matlib::StoreStep failing : kAllSteps) {
    SCOPED_TRACE(static_cast<int>(failing));
    std::vector<matlib::StoreStep> seen;
    matlib::set_store_fault_hook([&](matlib::StoreStep step) {
      seen.push_back(step);
      // The new picture is already in the library when the step comes.
      bool staged = false;
      for (const auto& e : fs::recursive_directory_iterator(dir.path() / "matlib"))
        staged |= e.path().filename() == "wood.bmp" && lftest::TempDir::read(e.path()) == new_picture;
      EXPECT_TRUE(staged);
      return step == failing ? 1 : 0;
    });
    const bool last = failing == matlib::StoreStep::material_swapped;
    EXPECT_EQ(store(), last ? 1 : 0);
    matlib::set_store_fault_hook({});
    EXPECT_EQ(seen, std::vector<matlib::StoreStep>(std::begin(kAllSteps), std::begin(kAllSteps) + seen.size()));
    EXPECT_EQ(seen.back(), failing);
    expect_entry(last);
  }
}

TEST_F(MatlibReplaceTest, WithoutAFailureTheNewEntryIsWhole) {
  ASSERT_EQ(store(), 1);
  expect_entry(true);  // the entry keeps its spelling, nothing is left over
  // A preview that could not be drawn keeps the one the entry had.
  dir.write("matlib/T1.jpg", "old preview");
  ASSERT_EQ(matlib::store_mtl_entry(next.get(), lib("T1.material"), [](const std::string&) { return false; }), 1);
  EXPECT_EQ(lftest::TempDir::read(lib("T1.jpg")), "old preview");
  EXPECT_EQ(listing(), before);
}

// The process storing the entry is killed at a step; the next recovery of
// the library finishes the store once its record was written, and undoes
// it before.
TEST_F(MatlibReplaceTest, AStoreKilledAtAnyStepIsFinishedOrUndoneByTheNextRecovery) {
  for (const matlib::StoreStep step : kAllSteps) {
    SCOPED_TRACE(static_cast<int>(step));
    // The old entry afresh: writing an entry never replaces the pictures
    // of a texture folder, so the last round's folder goes first.
    fs::remove_all(old_tex.parent_path());
    dir.write("matlib/T1.jpg", "old preview");
    ASSERT_EQ(matlib::save_mtl_to_mtl_file(sample().get(), lib("T1.material")), 1);
    old_material = lftest::TempDir::read(lib("T1.material"));
    ASSERT_EQ(lftest::TempDir::read(old_tex), old_picture);
    lftest::ForkedChild child([&]() {
      matlib::set_store_fault_hook([step](matlib::StoreStep at) {
        if (at == step) ::raise(SIGKILL);
        return 0;
      });
      store();
    });
    ASSERT_EQ(child.ended(), SIGKILL);
    EXPECT_NE(listing(), before);  // the stage is still there

    EXPECT_EQ(matlib::recover_interrupted_stores((dir.path() / "matlib").string() + "/"), 1);
    expect_entry(step != matlib::StoreStep::textures_copied);
    EXPECT_EQ(matlib::recover_interrupted_stores((dir.path() / "matlib").string() + "/"), 0);
  }
}

// A store that another process is still working on is left to it, even
// while that process stands still; once it is gone, its store is finished.
TEST_F(MatlibReplaceTest, AStoreOfARunningProcessIsLeftToIt) {
  lftest::ForkedChild child([&]() {
    matlib::set_store_fault_hook([](matlib::StoreStep at) {
      if (at == matlib::StoreStep::folder_swapped) ::raise(SIGSTOP);
      return 0;
    });
    store();
  });
  ASSERT_TRUE(child.stopped());
  const std::set<std::string> midway = listing();
  EXPECT_EQ(matlib::recover_interrupted_stores((dir.path() / "matlib").string() + "/"), 0);
  EXPECT_EQ(listing(), midway);
  child.kill();
  EXPECT_EQ(matlib::recover_interrupted_stores((dir.path() / "matlib").string() + "/"), 1);
  expect_entry(true);
}

// Names a store uses for its own parts are refused as entry names: the
// entry would be cleared away as the leftover of a store.
TEST_F(MatlibTest, EntryNamesOfAStoresOwnFormAreRefused) {
  make_lib();
  EXPECT_EQ(matlib::store_mtl_entry(sample().get(), lib("~mtl-12-3.material")), 0);
  ASSERT_EQ(matlib::store_mtl_entry(sample().get(), lib("a.material")), 1);
  EXPECT_EQ(matlib::rename_mtl_file(lib("a.material"), lib("~mtl-12-3.material")), 0);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path() / "matlib")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.material", "a_textures"}));
}

// Leftovers of stores cut short before their record: removed, all but an
// old texture folder, which may hold an entry's only pictures.
TEST_F(MatlibTest, LeftoversWithoutARecordAreRemovedButOldTextures) {
  make_lib();
  dir.write("matlib/~mtl-99999999-0.material", "half");
  dir.write("matlib/~mtl-99999999-0_textures/a.bmp", "half");
  dir.write("matlib/~mtl-99999999-0.jpg", "half");
  dir.write("matlib/~mtl-99999999-1_old_textures/a.bmp", "an entry's own");
  dir.write("matlib/~mtl-99999999-2.store", "LfMtlStore 1\nbroken");
  dir.write("matlib/~mtl-notes.txt", "the user's");
  dir.write("matlib/x.material", "the user's");
  EXPECT_EQ(matlib::recover_interrupted_stores((dir.path() / "matlib").string() + "/"), 1);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path() / "matlib")) names.insert(e.path().filename().string());
  // A record that cannot be read says nothing about what it names: kept.
  EXPECT_EQ(names, (std::set<std::string>{"~mtl-99999999-1_old_textures", "~mtl-99999999-2.store",
                                          "~mtl-notes.txt", "x.material"}));
}

// Applying reads the textures from a copy of the entry's folder: removing
// the entry afterwards leaves the applied material's texture in place.
TEST_F(MatlibTest, ApplyingReadsTheTexturesFromACopy) {
  make_lib();
  ASSERT_EQ(matlib::save_mtl_to_mtl_file(sample().get(), lib("t1.material")), 1);
  auto applied = matlib::load_mtl_for_apply(&core, lib("T1.MATERIAL"));
  ASSERT_TRUE(applied);
  const std::string tex = applied->get_dif_texture()->get_tex_filename();
  const std::string root = matlib::applied_textures_root();
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(tex.rfind(root, 0), 0u) << tex;
  EXPECT_EQ(fs::path(tex).filename(), "wood.bmp");
  ASSERT_EQ(matlib::remove_mtl_file(lib("t1.material")), 1);
  EXPECT_EQ(lftest::TempDir::read(tex), texsupport::bmp_bytes(4, 4, 0x336699));
  EXPECT_EQ(applied->get_color().diffuse.b, 0.75f);
  // A damaged entry leaves no copy behind.
  dir.write("matlib/bad.material", "not a pak file");
  fs::create_directories(dir.path() / "matlib" / "bad_textures");
  const auto copies = [&] {
    return std::distance(fs::recursive_directory_iterator(root), fs::recursive_directory_iterator());
  };
  const auto n = copies();
  EXPECT_FALSE(matlib::load_mtl_for_apply(&core, lib("bad.material")));
  EXPECT_EQ(copies(), n);
}

// This process's copies stay while it runs and go when it clears up; copies
// left loose under the root by older builds go at the next start.
TEST_F(MatlibTest, AppliedCopiesGoWithTheirProcess) {
  make_lib();
  ASSERT_EQ(matlib::save_mtl_to_mtl_file(sample().get(), lib("t1.material")), 1);
  auto applied = matlib::load_mtl_for_apply(&core, lib("t1.material"));
  ASSERT_TRUE(applied);
  const std::string tex = applied->get_dif_texture()->get_tex_filename();
  const std::string root = matlib::applied_textures_root();
  dir.write(fs::relative(fs::path(root) / "entry-Ab12Cd" / "wood.bmp", dir.path()).string(), "loose");
  matlib::remove_abandoned_applied_copies();
  EXPECT_FALSE(fs::exists(fs::path(root) / "entry-Ab12Cd"));
  EXPECT_TRUE(fs::exists(tex));
  matlib::remove_applied_copies();
  EXPECT_FALSE(fs::exists(tex));
  EXPECT_EQ(fs::directory_iterator(root), fs::directory_iterator());
  // Another apply makes a folder again.
  EXPECT_TRUE(matlib::load_mtl_for_apply(&core, lib("t1.material")));
  matlib::remove_applied_copies();
}

TEST_F(MatlibTest, MissingFolderWritesNothing) {
  auto m = sample();
  EXPECT_EQ(matlib::save_mtl_to_mtl_file(m.get(), lib("t1.material")), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "matlib"));
  EXPECT_EQ(matlib::save_mtl_to_mtl_file(nullptr, (dir.path() / "x.material").string()), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "x.material"));
}

// ---------------------------------------------------------------- refusal

void header(CPakNode* root, int version, const char* type = "LfMtlFile") {
  CPakNode* info = root->create_dir_node("mtl_info");
  info->create_data_node("LF_TYPE", NODE_STR32, type);
  info->create_data_node("version", NODE_INT, &version);
}

CPakNode* material(CPakNode* root) {
  CPakNode* m = root->create_dir_node("material");
  m->create_data_node("LF_TYPE", NODE_STR32, "LfMaterial");
  return m;
}

struct Damage {
  const char* what;
  const char* reason;  // part of the log line
  std::function<void(CPakNode* root)> fill;  // null: bytes that are no pak file
};

TEST_F(MatlibTest, DamagedFilesAreRefusedWithTheReasonLogged) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Damage damages[] = {
      {"no pak file", "不是有效的 tpk 文件", nullptr},
      {"a scene, not a material", "不是材质文件", [](CPakNode* r) { header(r, 1, "LfdScene"); }},
      {"newer version", "太新", [](CPakNode* r) { header(r, 2); }},
      {"version of the wrong type", "文件头损坏",
       [](CPakNode* r) {
         CPakNode* info = r->create_dir_node("mtl_info");
         info->create_data_node("LF_TYPE", NODE_STR32, "LfMtlFile");
         info->create_data_node("version", NODE_STR32, "1");
       }},
      {"no material node", "没有材质节点", [](CPakNode* r) { header(r, 1); }},
      {"material key of the wrong type", "FILL_MODE",
       [](CPakNode* r) {
         header(r, 1);
         const float f = 1.0f;
         material(r)->create_data_node("FILL_MODE", NODE_FLOAT, &f);
       }},
      {"texture key of the wrong type", "TEX_DIFFUSE/FILENAME",
       [](CPakNode* r) {
         header(r, 1);
         CPakNode* t = material(r)->create_dir_node("TEX_DIFFUSE");
         t->create_data_node("LF_TYPE", NODE_STR32, "LfTexture");
         const int v = 3;
         t->create_data_node("FILENAME", NODE_INT, &v);
       }},
      {"colour adjustment of the wrong type", "color_adj_data/gamma",
       [](CPakNode* r) {
         header(r, 1);
         CPakNode* t = material(r)->create_dir_node("TEX_LIGHTMAP");
         t->create_data_node("LF_TYPE", NODE_STR32, "LfTexture");
         CPakNode* o = t->create_dir_node("Create_Opt");
         o->create_data_node("LF_TYPE", NODE_STR32, "TexFileCreateOpt");
         CPakNode* a = o->create_dir_node("color_adj_data");
         const float g = 1.0f;
         a->create_data_node("gamma", NODE_FLOAT, &g);
       }},
      {"colour that is not a number", "COLOR_DIF",
       [nan](CPakNode* r) {
         header(r, 1);
         const float c[4] = {nan, 0, 0, 1};
         material(r)->create_data_node("COLOR_DIF", NODE_D3DXCOLOR, c);
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    boxes.clear();
    const fs::path file = dir.path() / "bad.material";
    if (d.fill) {
      CPakFile pak;
      ASSERT_EQ(pak.create(file.string()), 1);
      d.fill(pak.get_root());
      ASSERT_EQ(pak.close_file(), 1);
    } else {
      dir.write("bad.material", "not a material\n");
    }
    EXPECT_FALSE(matlib::load_mtl_from_mtl_file(&core, file.string()));
    EXPECT_NE(last_log().find("材质文件打开失败: "), std::string::npos) << last_log();
    EXPECT_NE(last_log().find(file.string()), std::string::npos) << last_log();
    EXPECT_NE(last_log().find(d.reason), std::string::npos) << last_log();
    // Only bytes that are no pak file at all bring the pak layer's own
    // message, as for scenes; every other damage is the reader's to refuse
    // before lfcore's readers would tell the user about a mismatched key.
    EXPECT_EQ(boxes.count(), d.fill ? 0u : 1u);
  }
  EXPECT_FALSE(matlib::load_mtl_from_mtl_file(&core, (dir.path() / "none.material").string()));
  EXPECT_NE(last_log().find("文件不存在"), std::string::npos);
}

}  // namespace
