// The texture's context menu (pop-up "Img" of menu 175) and the selection of
// the models that use a texture.
#include "editor/shell/texture/texturemenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/ini/inifile.h"
#include "editor/shell/frame/popupmenus.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/meshgen.h"
#include "render/material/material.h"
#include "render/texture/texture.h"
#include "render/texture/texopt.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Checks the texture context menu as data: a loaded QMenu is flattened into rows of text, command
// id and enabled state, which are compared with a written-out table or looked up by command. The
// first fixture points the install path at a temporary folder and makes a real texture handle for
// the menu loader to read. The second builds on it, filling a world with models whose material
// slots name texture files, then checks the selection and the message box left by the search for
// users of a file.
struct Entry {
  std::string text;
  int id;
  bool enabled;
  bool operator==(const Entry& o) const { return text == o.text && id == o.id && enabled == o.enabled; }
};
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.text << ", " << e.id << ", " << e.enabled << "}";
}
// The top entries of a menu: separators as "-", pop-ups by their title.
std::vector<Entry> entries(QMenu* m) {
  // Pop-up titles and separators are expected with id 0, so only entries that run something carry
  // a command id in the tables below.
  std::vector<Entry> out;
  for (QAction* a : m->actions())
    out.push_back({a->isSeparator() ? "-" : a->text().toStdString(), menufun::get_command(a), a->isEnabled()});
  return out;
}

class TextureMenu : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    // The previous path is kept so that TearDown can put it back; the setting outlives the fixture
    // and would otherwise reach later tests.
    old_install_ = appinfo::set_install_path(dir.path().string());
    fs::create_directories(dir.path() / "SysDataE");
  }
  void TearDown() override { appinfo::set_install_path(old_install_); }

  // A texture handle of a material of the world naming the file (made here).
  ITexture* texture(const std::string& file) {
    // No material is passed in, yet the mesh comes with one, whose diffuse slot is used here. The
    // mesh is held in a member because the returned handle is a plain pointer that belongs to its
    // material; a second call replaces the mesh, so use only the latest handle.
    mesh_ = IMesh::create_from_sys_mesh(world_.core, meshgen::make_box(1, 1, 1), nullptr);
    ITexture* t = mesh_->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    // An empty name leaves the slot without a file, which is the "no name" case of the tests.
    if (!file.empty()) {
      const fs::path p = dir.write(file, std::string(70, '\0'));
      t->create_tex_file(p.string().c_str(), nullptr, CTexFileCreateOpt(), 0);
    }
    return t;
  }
  // The loader hands the menu back through its reference argument and the caller owns it. A failed
  // load is reported here without stopping the test, so callers assert the pointer before using
  // it.
  std::unique_ptr<QMenu> load(ITexture* t) {
    QMenu* m = nullptr;
    EXPECT_EQ(LoadTextureMenu(t, nullptr, m), 1);
    return std::unique_ptr<QMenu>(m);
  }
  // Index 9 counts separators too: it is the "编辑图片" pop-up in the layout table. An entry added
  // above it shifts this index and the one used directly in the tests.
  static QMenu* editors(QMenu* m) { return m->actions().at(9)->menu(); }

  lftest::MessageBoxRecorder boxes;
  // Declared before the mesh, which is built on this world's core: members are destroyed in
  // reverse order, so the mesh reference goes first.
  CBaseWorld world_;
  CMyComPtr<IMesh> mesh_;
  std::string old_install_;
};

TEST_F(TextureMenu, LayoutFollowsTheTable) {
  auto m = load(texture("wall.bmp"));
  ASSERT_TRUE(m);
  EXPECT_EQ(entries(m.get()),
            (std::vector<Entry>{{"查看...", 32854, true},
                                {"-", 0, true},
                                {"选择", 0, true},
                                {"-", 0, true},
                                {"删除", 32853, true},
                                {"-", 0, true},
                                {"Copy", 32920, false},
                                {"Paste", 32921, false},
                                {"-", 0, true},
                                {"编辑图片", 0, true},
                                {"编辑ATX动画贴图序列", 32951, false},
                                {"-", 0, true},
                                {"选择所有使用了该贴图的模型", 32990, true}}));
  EXPECT_EQ(entries(m->actions().at(2)->menu()),
            (std::vector<Entry>{{"从 LFD 图片浏览器...", 32852, true}, {"从Windows文件管理器...", 32946, true}}));
  // No editors listed: the placeholder stays, greyed.
  EXPECT_EQ(entries(editors(m.get())),
            (std::vector<Entry>{{"None", 32829, false}, {"-", 0, true}, {"设置...", 32930, true}}));
  // Positions of menu 175 that no pop-up fills load nothing.
  QMenu* none = nullptr;
  EXPECT_EQ(menufun::load_sub_menu(nullptr, IDR_POPUP_MENUS, 1, nullptr, {}, nullptr, none), 0);
}

TEST_F(TextureMenu, EntriesFollowTheTexturesFile) {
  // Saved before any menu is loaded, since the pop-up is filled from this list at load time; the
  // one editor then takes the place of the greyed "None".
  inifile::save_str_list_to_ini(appinfo::get_preset_ini(), "img_editors", {"/usr/bin/gimp"});
  struct Case {
    const char* file;
    bool has_name;
    bool animated;
  };
  // The upper-case name checks that the animated kind is recognised whatever the case of the
  // extension.
  const Case cases[] = {{"", false, false}, {"wall.jpg", true, false}, {"water.atx", true, true},
                        {"FIRE.ATX", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto m = load(texture(c.file));
    ASSERT_TRUE(m);
    EXPECT_EQ(menufun::find_command(m.get(), ID_IMG_VIEW)->isEnabled(), c.has_name);
    EXPECT_EQ(menufun::find_command(m.get(), ID_IMG_DELETE)->isEnabled(), c.has_name);
    EXPECT_EQ(menufun::find_command(m.get(), ID_IMG_EDIT_ATX)->isEnabled(), c.animated);
    // The editors pop-up and the ATX command exclude each other. A texture without a file still
    // has the pop-up enabled, as it is not animated.
    EXPECT_EQ(m->actions().at(9)->isEnabled(), !c.animated);
    EXPECT_EQ(menufun::find_command(m.get(), ID_IMG_PICK_FILE)->isEnabled(), true);
    // Copy and Paste do nothing, whatever the texture: always greyed.
    EXPECT_FALSE(menufun::find_command(m.get(), ID_IMG_COPY)->isEnabled());
    EXPECT_FALSE(menufun::find_command(m.get(), ID_IMG_PASTE)->isEnabled());
    if (!c.animated) {
      EXPECT_EQ(editors(m.get())->actions().at(0)->text().toStdString(), "/usr/bin/gimp");
    }
  }
  QMenu* none = nullptr;
  EXPECT_EQ(LoadTextureMenu(nullptr, nullptr, none), 1);  // as a texture without a file
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(menufun::find_command(none, ID_IMG_DELETE)->isEnabled());
  delete none;
}

// Editor commands count up from 32829, so 23 of them end at 32851. A 24th would take 32852, the
// picture browser's command, and a 25th 32853, which is delete.
TEST_F(TextureMenu, OnlyTwentyThreeEditorsKeepClearOfThePopupsCommands) {
  std::vector<std::string> list;
  for (int i = 0; i < 25; ++i) list.push_back("/editors/e" + std::to_string(i));
  inifile::save_str_list_to_ini(appinfo::get_preset_ini(), "img_editors", list);
  auto m = load(texture("wall.bmp"));
  ASSERT_TRUE(m);
  std::vector<Entry> want;
  for (int i = 0; i < 23; ++i) want.push_back({list[std::size_t(i)], 32829 + i, true});
  want.push_back({"-", 0, true});
  want.push_back({"设置...", 32930, true});
  EXPECT_EQ(entries(editors(m.get())), want);
  // Each command still means one thing in the whole menu.
  EXPECT_EQ(menufun::find_command(m.get(), ID_IMG_PICK_BROWSER)->text().toStdString(), "从 LFD 图片浏览器...");
  EXPECT_EQ(menufun::find_command(m.get(), ID_IMG_DELETE)->text().toStdString(), "删除");
}

// ---------------------------------------------------------------- users

class TextureUsers : public TextureMenu {
 protected:
  // With a null material the mesh gets its own, so naming a slot of one model does not touch
  // another. The scene's list holds the model; the caller gets a plain pointer to it.
  IModel* add_model(const std::string& name, IMaterial* mtl) {
    auto mesh = IMesh::create_from_sys_mesh(world_.core, meshgen::make_box(1, 1, 1), mtl);
    auto m = IModel::create_empty(&world_, name);
    m->set_main_mesh(mesh);
    world_.model_scene.models.push_back(m);
    return m;
  }
  static void name_slot(IMaterial* mtl, WHICH_TEX_OF_MATERIAL slot, const fs::path& file) {
    mtl->get_tex_from_index(slot)->create_tex_file(file.string().c_str(), nullptr, CTexFileCreateOpt(), 0);
  }
};

// One model uses the file in two slots and must count once, another only through its bump map. The
// rest must be passed over: a different file, a mesh without material, and a model without mesh.
TEST_F(TextureUsers, EachUserOnceAndTheCount) {
  const fs::path brick = dir.write("brick.bmp", std::string(70, '\0'));
  const fs::path leaf = dir.write("leaf.bmp", std::string(70, '\0'));
  IModel* twice = add_model("twice", nullptr);
  IMaterial* mtl = twice->get_main_mesh()->get_mtl();
  name_slot(mtl, WTM_DIFFUSE, brick);
  name_slot(mtl, WTM_LIGHTMAP, brick);
  IModel* once = add_model("once", nullptr);
  name_slot(once->get_main_mesh()->get_mtl(), WTM_BUMPMAP, brick);
  IModel* other = add_model("other", nullptr);
  name_slot(other->get_main_mesh()->get_mtl(), WTM_DIFFUSE, leaf);
  IModel* bare = add_model("bare", nullptr);
  bare->get_main_mesh()->set_mtl(nullptr);
  ASSERT_EQ(bare->get_main_mesh()->get_mtl(), nullptr);
  add_model("no mesh", nullptr)->set_main_mesh(nullptr);
  // Selecting a model that does not use the file shows that the result replaces the old selection
  // instead of adding to it: two remain, not three.
  world_.selection.set_by_list({other});

  // The file is taken from the first model's slot, yet the second model, which named the same path
  // in a separate call, must be found too.
  CTexFile* file = mtl->get_tex_from_index(WTM_DIFFUSE)->get_tex_file();
  ASSERT_NE(file, nullptr);
  SelectModelsUsingTexture(&world_, {file});
  EXPECT_EQ(world_.selection.size(), 2);
  EXPECT_TRUE(world_.selection.is_selected(twice));
  EXPECT_TRUE(world_.selection.is_selected(once));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"有 2 个模型使用了该贴图，这些模型已被设置为选择。"});
}

TEST_F(TextureUsers, NoUserKeepsTheSelection) {
  const fs::path brick = dir.write("brick.bmp", std::string(70, '\0'));
  IModel* m = add_model("m", nullptr);
  world_.selection.set_by_list({m});
  // This material names the file but sits on no mesh in the scene, so the search finds no user and
  // the earlier selection has to stay.
  CMyComPtr<IMaterial> unused = IMaterial::create_empty(world_.core);
  name_slot(unused, WTM_DIFFUSE, brick);
  SelectModelsUsingTexture(&world_, {unused->get_tex_from_index(WTM_DIFFUSE)->get_tex_file()});
  EXPECT_EQ(world_.selection.size(), 1);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"场景中没有模型使用该贴图，该贴图有可能用在其他非模型的物体中!"});
  // Cleared so that the count below covers only the call with an empty list, which still shows one
  // message.
  boxes.clear();
  SelectModelsUsingTexture(&world_, {});
  EXPECT_EQ(boxes.count(), 1u);
}

}  // namespace
