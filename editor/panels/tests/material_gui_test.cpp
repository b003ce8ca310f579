// The material panel on the model property tab: the selection walk every
// page shares, what the pages write (saved and read back), the colour
// dialog's Cancel, the texture page's menu, storing in the user material
// library, and the preview view on a device of its own.
#include <gtest/gtest.h>

#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <QLabel>
#include <QWindow>

#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/ini/inifile.h"
#include "core/log/status.h"
#include "core/pak/pakfile.h"
#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/material/blendpage.h"
#include "editor/panels/material/coloradjpage.h"
#include "editor/panels/material/commonpage.h"
#include "editor/panels/material/layerswappage.h"
#include "editor/panels/material/lightingpage.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/materialview.h"
#include "editor/panels/material/transppage.h"
#include "editor/panels/material/texturepage.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/colordlg.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/popupmenus.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/strinput.h"
#include "outside/lfcom/coloradj.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/rollup.h"
#include "outside/lfui/superedit.h"
#include "platform/gfx/device.h"
#include "render/atx/atxanim.h"
#include "render/atx/atxpars.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/tests/texsupport.h"
#include "render/texture/texfile.h"
#include "render/texture/texture.h"
#include "testsupport/modal.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Keeps what a progress shows.
class RecordingStatus : public CBaseStatus {
 public:
  // Calls are kept in order: a walk over four items that opens with its count and closes with 0
  // leaves {4, 0}.
  void show_progress(int steps) override { shown.push_back(steps); }
  void tick() override { ++ticks; }
  // A null text is kept as an empty string, because building a std::string from a null pointer is
  // undefined. The second argument is ignored.
  void msg(const char* text, const char*) override { texts.push_back(text ? text : ""); }
  std::vector<int> shown;
  int ticks = 0;
  std::vector<std::string> texts;
};

// Rollup order of the material pages.
enum Page {
  // The values are the indices that page() hands to the rollup, counted from P_COMMON = 0 up to
  // P_ADJ3 = 11. They have to follow the order in which the panel adds its pages; a page inserted
  // there shifts every later name here.
  P_COMMON = 0, P_LIGHT, P_TEX1, P_TRANSP, P_ADJ1, P_TEX2, P_BLEND2, P_ADJ2, P_SWAP, P_TEX3, P_BLEND3, P_ADJ3,
};

// Copies the preview models the build made into the test's installation.
void copy_preview_models(const fs::path& install) {
  // The source is the SysDataE folder beside the running test program. The target is the temporary
  // folder that the test declares to be the installation.
  const fs::path from = fs::path(filefun::get_module_path()) / "SysDataE" / "models";
  fs::create_directories(install / "SysDataE" / "models");
  // copy_file without an error code throws, so a model the build did not make stops the test
  // during set-up instead of leaving an empty preview.
  for (const char* f : {"ball.lfd", "cube.lfd", "cylind.lfd", "plane.lfd"})
    fs::copy_file(from / f, install / "SysDataE" / "models" / f, fs::copy_options::overwrite_existing);
}

// Builds a complete editor for each test: main frame, world, a windowed device, three box models
// and three cameras. A test fills materials directly or through the panel's controls, then reads
// the result from the live materials or from a scene saved and opened again. The controls are
// found by their numeric ids, page by page.
class MaterialPanelTest : public lftest::TempEnvTest {
 protected:
  // The order counts. The install path and preview models are in place before the frame loads, the
  // device is made on the core that the new world brings, and the frame gets the world only after
  // its 3D environment is set up. A fatal check that fails here keeps the test body from running,
  // but TearDown still runs.
  void SetUp() override {
    install_atx_animation();
    // The install path is a process-wide setting, so the former one is kept for TearDown to put
    // back.
    old_install_ = appinfo::set_install_path(dir.path().string() + "/");
    copy_preview_models(dir.path());
    frame = new CMainFrame();
    ASSERT_TRUE(frame->LoadFrame());
    frame->resize(1000, 900);
    frame->show();
    world = new CWorld();
    // The device is handed to the world in init_3d_envment. The fixture keeps no pointer to it and
    // does not delete it.
    auto* dev = new CDevice(world->core);
    ASSERT_EQ(dev->create_windowed_device(frame, gfx::FMT_D24S8, 640, 480), 1);
    world->init_3d_envment(dev);
    frame->SetWorld(world);
    // Each model goes into the scene and into the fixture's own list at the same position, so
    // index i means the same model in models, in the scene and, through mtl_of, in a scene read
    // back from disk.
    for (const char* n : {"box01", "box02", "box03"}) {
      auto m = IModel::create_empty(world, n);
      m->set_main_mesh(IMesh::create_from_sys_mesh(world->core, meshgen::make_box(5, 5, 5), nullptr));
      world->model_scene.models.push_back(m);
      models.push_back(m);
    }
    for (const char* n : {"Camera01", "Camera02", "Camera03"}) {
      auto c = ICamObj::create_simple(world, n, CCamera());
      world->cam_scene.cams.push_back(c);
      cameras.push_back(c);
    }
    panel = g_material_panel;
    ASSERT_NE(panel, nullptr);
    picture = dir.write("pics/wood.bmp", texsupport::bmp_bytes(8, 8, 0x996633)).string();
  }
  // Handlers go first, then the fixture's handles, the selection, the world and last the frame.
  // The handlers may refer to locals of the finished test body, such as a Prompt, and must not be
  // called again.
  void TearDown() override {
    menufun::set_menu_exec_handler(nullptr);
    set_str_input_handler(nullptr);
    CDlgColorAdj::set_exec_handler(nullptr);
    // The test's own handles go before the world they belong to.
    models.clear();
    cameras.clear();
    // A test may have closed the frame itself, and the world went with it. The member pointer
    // still holds the old address then, so the global is what tells whether there is a world left
    // to shut down.
    if (g_world) {
      g_world->selection.free(1);
      // The walk test points the core at this fixture's recorder. The core gets its own status
      // back before closing, so that it is not left with a pointer into the test object.
      if (world->core && world->core->status == &status) world->core->status = &world->core->def_status;
      frame->CloseDown();
    }
    // This is also reached after a test has closed the window itself, so closing must not delete
    // the frame.
    delete frame;
    appinfo::set_install_path(old_install_);
  }

  // The selection as the user makes it, with the material tab in front.
  void select(const std::vector<IVisItem*>& items) {
    // The last item of the list becomes the current one, whose values the panel shows: {models[1],
    // models[0]} makes model 0 current. Tests choose their order with this in mind.
    world->selection.set_by_list(items);
    world->update_ui(2);
    frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
    g_model_prop_page->GetTabCtrl()->ShowPage(TAB_MODEL_MATERIAL);
    // Refreshes the panel directly, so that its controls show the new selection before the test
    // reads or clicks them.
    panel->update_ui(1);
  }
  // All three boxes are selected, with box03 as the current one because it stands last.
  void select_models() { select({models[0].get(), models[1].get(), models[2].get()}); }
  template <class T>
  T* page(int index) const {
    // The cast is unchecked: T has to be the class of the page at that index, or a plain QWidget
    // when only its children are wanted.
    return static_cast<T*>(panel->GetRollup()->get_page(index));
  }
  template <class T>
  T* ctl(int index, int id) const {
    // The search stays below one page because ids repeat between pages; 3223, for instance, is a
    // check box on P_TEX1, P_TEX3 and P_ADJ1. A wrong id or control type gives null, which the
    // callers dereference without asking.
    return page<QWidget>(index)->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
  }
  // The pointer owns nothing. It is good as long as the mesh keeps this material.
  IMaterial* mtl(int i) const { return models[static_cast<std::size_t>(i)]->get_show_mesh()->get_mtl().get(); }
  ITexture* tex(int i, WHICH_TEX_OF_MATERIAL which) const { return mtl(i)->get_tex_from_index(which); }
  void give_texture(int i, WHICH_TEX_OF_MATERIAL which, const std::string& file) const {
    // This goes past the panel, straight into the material. The panel shows the new texture only
    // after the next select() or update_ui().
    tex(i, which)->enable_texture(1);
    tex(i, which)->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
  }
  // Saves the scene and reads it into a world of its own.
  std::unique_ptr<CBaseWorld> save_and_reopen() {
    // The checks here are EXPECT and not ASSERT, since a fatal check can only be used in a
    // function that returns void.
    const std::string path = (dir.path() / "saved.lfd").string();
    EXPECT_EQ(world->save_project(path, nullptr), 1);
    // The reopened scene gets neither frame nor device, so what a test reads from it can only come
    // from the file. The caller must keep it alive while it uses pointers from mtl_of.
    auto back = std::make_unique<CBaseWorld>();
    EXPECT_EQ(back->open_project(path), 1);
    return back;
  }
  static IMaterial* mtl_of(CBaseWorld& w, int i) {
    return w.model_scene.models[static_cast<std::size_t>(i)]->get_show_mesh()->get_mtl().get();
  }
  // Chooses in an int combo as the user does.
  static void choose(CIntCombo* combo, int value) {
    // Setting a value from code does not make a Qt combo box send activated, which is kept for
    // choices by the user, so the signal is sent by hand. A failed ASSERT leaves only this helper;
    // the test goes on.
    ASSERT_TRUE(combo->set_cur_value(value));
    emit combo->activated(combo->currentIndex());
  }

  // Made in SetUp and deleted in TearDown, whether or not the test has closed the window.
  CMainFrame* frame = nullptr;
  // The fixture does not delete the world; it goes when the frame closes down. Once g_world is
  // null this pointer must not be used.
  CWorld* world = nullptr;
  CDlgMaterial* panel = nullptr;
  // These are counted handles beside those of the scene: models[0] is box01, models[2] is box03. A
  // test that closes the frame itself has to clear them and the cameras first.
  std::vector<CMyComPtr<IModel>> models;
  std::vector<CMyComPtr<ICamObj>> cameras;
  // Records nothing until a test points the core's status at it.
  RecordingStatus status;
  std::string picture;
  // As a member it catches message boxes through set-up, test body and TearDown, so an unexpected
  // box is recorded instead of waiting for a user.
  lftest::MessageBoxRecorder boxes;

 private:
  std::string old_install_;
};

// ---------------------------------------------------------------- the walk

TEST_F(MaterialPanelTest, WalkTicksForEveryItemAndEditsOnlyTheModel) {
  world->core->status = &status;
  // The model stands last and so is the current item. The cameras have no material, yet the walk
  // is expected to count them.
  select({cameras[0].get(), cameras[1].get(), cameras[2].get(), models[1].get()});
  ASSERT_EQ(panel->GetCurMtl(), mtl(1));
  ctl<QRadioButton>(P_COMMON, 3433)->click();  // 线框
  // Three cameras and one box make four items: the progress opens with 4 and closes with 0, there
  // are four ticks, and five texts, one for the start and one for each item.
  EXPECT_EQ(status.shown, (std::vector<int>{4, 0}));
  EXPECT_EQ(status.ticks, 4);
  EXPECT_EQ(status.texts, (std::vector<std::string>{"Rebuild", "Rebuild Camera01", "Rebuild Camera02",
                                                    "Rebuild Camera03", "Rebuild box02"}));
  EXPECT_EQ(mtl(1)->get_mtl_fill_mode(), FILL_MODE_WIREFRAME);
  // box01 and box03 are not selected and keep the solid mode, so the edit did not spread to the
  // whole scene.
  EXPECT_EQ(mtl(0)->get_mtl_fill_mode(), FILL_MODE_SOLID);
  EXPECT_EQ(mtl(2)->get_mtl_fill_mode(), FILL_MODE_SOLID);
}

TEST_F(MaterialPanelTest, EveryKindOfEditMakesTheSceneNeedSaving) {
  // All three texture slots are filled and transparency is switched on because click() does
  // nothing on a disabled button; without them some of the edits below would never happen.
  give_texture(0, WTM_DIFFUSE, picture);
  give_texture(0, WTM_LIGHTMAP, picture);
  give_texture(0, WTM_ENVMAP, picture);
  mtl(0)->enable_transp(1);
  select({models[0].get()});
  // The handler answers in place of the adjustment dialog, so the test does not stop in a modal
  // loop.
  CDlgColorAdj::set_exec_handler([](CDlgColorAdj&) { return QDialog::Accepted; });
  struct Edit {
    const char* what;
    std::function<void()> run;
  };
  // The edits run in this order on one material, each on what the earlier ones left. The sync
  // toggle comes before the lighting check, for instance, because that click turns the light off
  // and greys the other lighting controls. The lambdas look their controls up when they run, not
  // when the table is built.
  const Edit edits[] = {
      {"two-sided", [&] { ctl<QCheckBox>(P_COMMON, 1053)->click(); }},
      {"fill mode", [&] { ctl<QRadioButton>(P_COMMON, 3435)->click(); }},
      {"face order", [&] { page<CDlgMatCom>(P_COMMON)->OnReverseFaces(); }},
      {"sync toggle", [&] { ctl<CButtonST>(P_LIGHT, 1204)->click(); }},
      {"lighting", [&] { ctl<QCheckBox>(P_LIGHT, 1458)->click(); }},
      {"texture on", [&] { ctl<QCheckBox>(P_TEX3, 3223)->click(); }},
      {"filter", [&] {
         auto* f = ctl<QComboBox>(P_TEX1, 3216);
         f->setCurrentIndex(1);
         emit f->activated(1);
       }},
      {"texture removed", [&] { page<CDlgMatCommonTex>(P_TEX2)->RunTextureCommand(ID_IMG_DELETE, ""); }},
      {"transparency type", [&] { choose(ctl<CTranspTypeCombo>(P_TRANSP, 3352), TRANSP_TYPE_BLEND); }},
      {"depth writing", [&] { ctl<QCheckBox>(P_TRANSP, 3348)->click(); }},
      {"floor", [&] { ctl<QRadioButton>(P_TRANSP, 3386)->click(); }},
      {"colour adjustment", [&] { ctl<QCheckBox>(P_ADJ1, 3223)->click(); }},
      {"adjustment dialog", [&] { page<CDlgColorAdjRollup>(P_ADJ1)->OnAdjust(); }},
      {"blend operation", [&] { choose(ctl<CBlendOpCombo>(P_BLEND3, 3224), 5); }},
      {"blend factor", [&] { ctl<QSlider>(P_BLEND3, 1039)->setValue(40); }},
      {"layer swap", [&] { ctl<CButtonST>(P_SWAP, 3360)->click(); }},
      {"category", [&] { choose(panel->findChild<CMtlCategoryCombo*>("ctl_1186"), MTL_CATEGORY_NORMAL); }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    // The flag is cleared before each edit; otherwise the first edit would make every later check
    // pass.
    world->model_scene.clear_modify_flag();
    ASSERT_EQ(world->is_project_need_save(), 0);
    e.run();
    EXPECT_EQ(world->is_project_need_save(), 1);
    // Brings the controls in line with the changed material, so the next edit meets them enabled
    // or greyed as a user would.
    panel->update_ui(1);
  }

  // And closing asks.
  lftest::MessageBoxRecorder close_boxes;
  // No lets the frame close without a save. The question must appear because the last edit left
  // the scene modified.
  close_boxes.answer(platform::ui::Answer::No);
  models.clear();  // the test's handles go before the world they belong to
  cameras.clear();
  frame->close();
  EXPECT_EQ(close_boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
  EXPECT_EQ(g_world, nullptr);
}

// ---------------------------------------------------------------- saved values

TEST_F(MaterialPanelTest, WireframeOnThreeModelsIsSavedInAll) {
  select_models();
  ctl<QRadioButton>(P_COMMON, 3433)->click();
  EXPECT_TRUE(ctl<QRadioButton>(P_COMMON, 3433)->isChecked());
  // The four fill modes exclude each other, so the three other buttons have to be off.
  for (int id : {3432, 3434, 3435}) EXPECT_FALSE(ctl<QRadioButton>(P_COMMON, id)->isChecked()) << id;
  auto back = save_and_reopen();
  // Every one of the three is checked in the saved file, so a change that reached only the current
  // model would show.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mtl_of(*back, i)->get_mtl_fill_mode(), FILL_MODE_WIREFRAME) << i;
}

TEST_F(MaterialPanelTest, ModulateTwiceOnALightMapIsSaved) {
  give_texture(1, WTM_LIGHTMAP, picture);
  select({models[1].get()});
  auto* op = ctl<CBlendOpCombo>(P_BLEND2, 3224);
  // The page shows 4 for the fresh light map, so choosing 5 is a real change and the saved value
  // cannot be the default. The factor slider stays greyed, as the factor does not count for this
  // operation.
  EXPECT_EQ(op->get_cur_value(), 4);
  EXPECT_FALSE(ctl<QSlider>(P_BLEND2, 1039)->isEnabled());
  choose(op, 5);
  auto back = save_and_reopen();
  EXPECT_EQ(mtl_of(*back, 1)->get_lightmap_op(), 5u);
}

TEST_F(MaterialPanelTest, AlphaTestTransparencyIsSavedWithAnAlphaTexture) {
  // Transparency can only be switched on while the diffuse slot is usable, so the texture comes
  // before the selection.
  give_texture(0, WTM_DIFFUSE, picture);
  select({models[0].get()});
  auto* enable = ctl<QCheckBox>(P_TRANSP, 3361);
  EXPECT_TRUE(enable->isEnabled());
  EXPECT_FALSE(ctl<QCheckBox>(P_TRANSP, 3348)->isEnabled());  // only the switch while off
  enable->click();
  choose(ctl<CTranspTypeCombo>(P_TRANSP, 3352), TRANSP_TYPE_ALPHA);
  auto* ref = ctl<CSuperEdit>(P_TRANSP, 3241);
  // isHidden tells whether the page itself hid the edit. isVisible would also depend on every
  // parent being shown, for example on a rolled-up page.
  EXPECT_FALSE(ref->isHidden());
  EXPECT_TRUE(ctl<CSuperEdit>(P_TRANSP, 3353)->isHidden());
  ref->set_pos(100.0f);
  // Setting the position from code is not an entry by the user; the signal is what stands for one
  // and makes the page write the value.
  emit ref->value_entered(ref);
  auto back = save_and_reopen();
  IMaterial* m = mtl_of(*back, 0);
  EXPECT_EQ(m->get_transp_type(), TRANSP_TYPE_ALPHA);
  EXPECT_EQ(m->get_alpha_ref(), 100);
  ASSERT_NE(m->get_dif_texture()->get_tex_file(), nullptr);
  // Choosing the alpha type also has to reach the create options of the texture file, not just the
  // material, and has to be saved with them.
  EXPECT_EQ(m->get_dif_texture()->get_tex_file()->get_create_opt().get_desired_tex_type(), 1);
}

TEST_F(MaterialPanelTest, ColourAdjustmentSwitchIsSavedWithTheFile) {
  give_texture(2, WTM_DIFFUSE, picture);
  select({models[2].get()});
  auto* on = ctl<QCheckBox>(P_ADJ1, 3223);
  EXPECT_FALSE(ctl<CButtonST>(P_ADJ1, 3369)->isEnabled());
  on->click();
  EXPECT_TRUE(ctl<CButtonST>(P_ADJ1, 3369)->isEnabled());
  auto back = save_and_reopen();
  // The switch is stored in the create options of the texture file and not in the material, so
  // textures that share a file share the switch too.
  EXPECT_EQ(mtl_of(*back, 2)->get_dif_texture()->get_tex_file()->get_create_opt().is_enable_color_adj(), 1);
}

TEST_F(MaterialPanelTest, SwappingTheLayersTwiceRestoresBoth) {
  const std::string other = dir.write("pics/light.bmp", texsupport::bmp_bytes(4, 4, 0xFFFFFF)).string();
  give_texture(0, WTM_DIFFUSE, picture);
  give_texture(0, WTM_LIGHTMAP, other);
  give_texture(1, WTM_DIFFUSE, picture);  // its second layer is empty
  select({models[0].get(), models[1].get()});
  // The pointers are taken before the swap. Finding them in the opposite slots shows that the
  // texture objects themselves changed places, not merely their file names.
  ITexture* dif0 = tex(0, WTM_DIFFUSE);
  ITexture* light0 = tex(0, WTM_LIGHTMAP);
  auto* swap = ctl<CButtonST>(P_SWAP, 3360);
  swap->click();
  EXPECT_EQ(tex(0, WTM_DIFFUSE), light0);
  EXPECT_EQ(tex(0, WTM_LIGHTMAP), dif0);
  // Box02 has no second layer, so its picture moves out and the diffuse slot is left empty; an
  // empty layer takes part in the swap like a filled one.
  EXPECT_EQ(tex(1, WTM_DIFFUSE)->get_tex_filename(), "");
  EXPECT_EQ(fs::path(tex(1, WTM_LIGHTMAP)->get_tex_filename()), fs::path(picture));
  swap->click();
  auto back = save_and_reopen();
  // The names are compared as paths, element by element, so a doubled separator in the saved name
  // makes no difference.
  EXPECT_EQ(fs::path(mtl_of(*back, 0)->get_dif_texture()->get_tex_filename()), fs::path(picture));
  EXPECT_EQ(fs::path(mtl_of(*back, 0)->get_lightmap_texture()->get_tex_filename()), fs::path(other));
  EXPECT_EQ(fs::path(mtl_of(*back, 1)->get_dif_texture()->get_tex_filename()), fs::path(picture));
}

// ---------------------------------------------------------------- lighting

TEST_F(MaterialPanelTest, FactorShownForPowerAndPowerWrittenForFactor) {
  select({models[0].get()});
  auto* factor = ctl<CSuperEdit>(P_LIGHT, 1010);
  // The factor shown is 256 minus the whole part of the power: 10.7 gives 256 - 10 = 246 and 255.9
  // gives 256 - 255 = 1. Powers of zero or less, or too large, show 0. Infinity, NaN and 3e9 do
  // not fit an int, and converting them is undefined in C++, so the range has to be tested before
  // the conversion.
  const struct {
    float power;
    float shown;
  } shown[] = {{10.7f, 246}, {0.0f, 0}, {-3.0f, 0}, {1.0f, 255}, {255.9f, 1}, {300.0f, 0},
               // Powers no factor can show, as a file may hold them.
               {std::numeric_limits<float>::infinity(), 0}, {-std::numeric_limits<float>::infinity(), 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 0}, {-1e30f, 0}, {3e9f, 0}};
  for (const auto& c : shown) {
    mtl(0)->get_color().power = c.power;
    // The power was changed behind the page's back, so the page has to be refreshed before its
    // edit is read.
    page<CDlgMatDynamicLtn>(P_LIGHT)->update_ui(1);
    EXPECT_EQ(factor->get_pos(), c.shown) << c.power;
  }
  // The way back is 256 minus the factor: 246 writes 10 and 255 writes 1, while 0 stays 0 and does
  // not become 256. A fraction is lost on the round trip, since 10.7 shows as 246 and that writes
  // 10.
  const struct {
    float factor;
    float power;
  } written[] = {{246, 10}, {255, 1}, {0, 0}};
  for (const auto& c : written) {
    factor->set_pos(c.factor);
    emit factor->value_entered(factor);
    EXPECT_EQ(mtl(0)->get_color().power, c.power) << c.factor;
  }
}

TEST_F(MaterialPanelTest, CancelledColourDialogLeavesEveryModelsColours) {
  const gfx::ColorValue red{1, 0, 0, 1}, blue{0, 0, 1, 1}, grey{0.5f, 0.5f, 0.5f, 1};
  // The two models differ in all that the dialog touches: model 0 has separate colours and no
  // sync, model 1 has blue in both and sync on. A Cancel that gave every model the current one's
  // colours would be noticed.
  mtl(0)->get_color().diffuse = red;
  mtl(0)->get_color().ambient = grey;
  mtl(1)->get_color().diffuse = blue;
  mtl(1)->get_color().ambient = blue;
  mtl(0)->set_sync_amb_dif(0);
  mtl(1)->set_sync_amb_dif(1);
  select({models[1].get(), models[0].get()});  // model 0 is the current one
  // Cleared here so that the check after Cancel shows that neither the live preview nor the
  // restoring marks the scene as modified.
  world->model_scene.clear_modify_flag();
  bool previewed = false;
  // The timer has to be set before the click, because the click does not return until the dialog
  // closes. The dialog's own event loop runs the lambda.
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    auto* dlg = qobject_cast<CDlgColorPick*>(w);
    if (!dlg) return;
    dlg->findChild<QSlider*>("ctl_1012")->setValue(200);  // green, live
    // Slider position 200 of 255 is about 0.78, above the 0.7 asked for, while blue starts with no
    // green at all. Model 1 is not the current one, so the live change must reach the whole
    // selection, and its ambient through the sync flag.
    previewed = mtl(1)->get_color().diffuse.g > 0.7f && mtl(1)->get_color().ambient.g > 0.7f;
    QMetaObject::invokeMethod(dlg, "reject");
  });
  ctl<CColorBtn>(P_LIGHT, 1002)->click();
  EXPECT_TRUE(previewed);
  EXPECT_EQ(gfx::color_argb(mtl(0)->get_color().diffuse), gfx::color_argb(red));
  EXPECT_EQ(gfx::color_argb(mtl(0)->get_color().ambient), gfx::color_argb(grey));
  EXPECT_EQ(gfx::color_argb(mtl(1)->get_color().diffuse), gfx::color_argb(blue));
  EXPECT_EQ(gfx::color_argb(mtl(1)->get_color().ambient), gfx::color_argb(blue));
  EXPECT_EQ(world->is_project_need_save(), 0);

  // OK writes the chosen colour into both, the partner by each one's flag.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CDlgColorPick*>(QApplication::activeModalWidget());
    if (!dlg) return;
    dlg->findChild<QSlider*>("ctl_1012")->setValue(255);
    QMetaObject::invokeMethod(dlg, "accept");
  });
  ctl<CColorBtn>(P_LIGHT, 1002)->click();
  // The dialog starts from the current model's red; green at 255 makes it yellow, 0xFFFFFF00.
  // Model 1 gets that whole colour, not just more green in its blue. Model 0 keeps its grey
  // ambient because its sync flag is off.
  EXPECT_EQ(gfx::color_argb(mtl(0)->get_color().diffuse), 0xFFFFFF00u);
  EXPECT_EQ(gfx::color_argb(mtl(0)->get_color().ambient), gfx::color_argb(grey));
  EXPECT_EQ(gfx::color_argb(mtl(1)->get_color().diffuse), 0xFFFFFF00u);
  EXPECT_EQ(gfx::color_argb(mtl(1)->get_color().ambient), 0xFFFFFF00u);
  EXPECT_EQ(world->is_project_need_save(), 1);
}

TEST_F(MaterialPanelTest, SharedFileReachesTheAdjustmentDialogOnce) {
  give_texture(0, WTM_DIFFUSE, picture);
  give_texture(1, WTM_DIFFUSE, picture);
  // The test rests on this: two textures made from one path share a single file object.
  ASSERT_EQ(tex(0, WTM_DIFFUSE)->get_tex_file(), tex(1, WTM_DIFFUSE)->get_tex_file());
  // The camera between the two models has no texture, and the walk that gathers the files must
  // pass over it.
  select({models[0].get(), cameras[0].get(), models[1].get()});
  std::vector<CTexFile*> seen;
  CDlgColorAdj::set_exec_handler([&](CDlgColorAdj& dlg) {
    seen = dlg.get_files();
    dlg.set_param(CDlgColorAdj::PAR_BRIGHTNESS, 200);
    return QDialog::Accepted;
  });
  page<CDlgColorAdjRollup>(P_ADJ1)->OnAdjust();
  // Two models use the file, but the dialog gets it once, so one adjustment is not applied to it
  // twice.
  EXPECT_EQ(seen, std::vector<CTexFile*>{tex(0, WTM_DIFFUSE)->get_tex_file()});
  const CTexFileCreateOpt& opt = tex(0, WTM_DIFFUSE)->get_tex_file()->get_create_opt();
  // The switch was never clicked in this test; accepting the dialog has to turn the adjustment on
  // by itself.
  EXPECT_EQ(opt.is_enable_color_adj(), 1);
  EXPECT_EQ(opt.get_color_adj().brightness.y, 200.0f);
  EXPECT_EQ(world->is_project_need_save(), 1);
}

// The adjustment dialog itself, used with the keyboard: the brightness of the
// colour channels and the scale of the alpha channel each on their own;
// 复位 then Cancel changes nothing; 复位 then OK brings the neutral values
// back.
TEST_F(MaterialPanelTest, TheAdjustmentDialogsControlsSetWhatOkApplies) {
  give_texture(2, WTM_DIFFUSE, picture);
  select({models[2].get()});
  ctl<QCheckBox>(P_ADJ1, 3223)->click();
  auto* adjust = ctl<CButtonST>(P_ADJ1, 3369);
  ASSERT_TRUE(adjust->isEnabled());
  // Fetches the values anew at every call, so each check sees what the last dialog left.
  const auto data = [&] { return tex(2, WTM_DIFFUSE)->get_tex_file()->get_create_opt().get_color_adj(); };
  // Taken from the brightness but used for the scale as well, so the checks below also require
  // both to start from the same neutral value.
  const float neutral = data().brightness.y;

  // Arranged before the click that opens the dialog, since that click returns only when the dialog
  // has closed.
  lftest::when_modal<CDlgColorAdj>([](CDlgColorAdj* d) {
    auto* brightness = d->findChild<QSlider*>(QStringLiteral("ctl_par_%1").arg(CDlgColorAdj::PAR_BRIGHTNESS));
    brightness->setFocus();
    QTest::keyClick(brightness, Qt::Key_PageUp);
    auto* channel = d->findChild<QComboBox*>(QStringLiteral("ctl_channel"));
    channel->setFocus();
    // The channel box decides which component the sliders change. The brightness was moved before
    // this step and the scale after it, so each must end up in its own channel.
    QTest::keyClick(channel, Qt::Key_Down);  // Alpha
    auto* scale = d->findChild<QSlider*>(QStringLiteral("ctl_par_%1").arg(CDlgColorAdj::PAR_SCALE));
    scale->setFocus();
    QTest::keyClick(scale, Qt::Key_PageDown);
    QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  QTest::mouseClick(adjust, Qt::LeftButton);
  const float step = 10.0f;  // a page of the sliders
  // The components y, z and w hold the colour channels and x the alpha channel: brightness moves
  // up one page in the first three, scale moves down one page in x alone.
  EXPECT_EQ(data().brightness.y, neutral + step);
  EXPECT_EQ(data().brightness.z, neutral + step);
  EXPECT_EQ(data().brightness.w, neutral + step);
  EXPECT_EQ(data().brightness.x, neutral) << "the alpha channel's brightness moved";
  EXPECT_EQ(data().scale.x, neutral - step);
  EXPECT_EQ(data().scale.y, neutral) << "the colour channels' scale moved";
  EXPECT_EQ(world->is_project_need_save(), 1);

  const struct {
    // Cancel has to come first, while the stepped values are still there to be kept. After OK they
    // would already be neutral, and a Cancel could no longer show anything.
    QDialogButtonBox::StandardButton answer;
    float brightness, scale;
  } resets[] = {{QDialogButtonBox::Cancel, neutral + step, neutral - step}, {QDialogButtonBox::Ok, neutral, neutral}};
  for (const auto& r : resets) {
    lftest::when_modal<CDlgColorAdj>([&r](CDlgColorAdj* d) {
      auto* buttons = d->findChild<QDialogButtonBox*>();
      // The reset button is found by its role, so the test does not depend on its label.
      for (QAbstractButton* b : buttons->buttons())
        if (buttons->buttonRole(b) == QDialogButtonBox::ResetRole) QTest::mouseClick(b, Qt::LeftButton);
      QTest::mouseClick(buttons->button(r.answer), Qt::LeftButton);
    });
    QTest::mouseClick(adjust, Qt::LeftButton);
    EXPECT_EQ(data().brightness.y, r.brightness) << "复位, then " << (r.answer == QDialogButtonBox::Ok ? "OK" : "Cancel");
    EXPECT_EQ(data().scale.x, r.scale) << "复位, then " << (r.answer == QDialogButtonBox::Ok ? "OK" : "Cancel");
  }
}

// ---------------------------------------------------------------- texture page

TEST_F(MaterialPanelTest, RemovedFileOfAnEnabledSlotReadsErrInRed) {
  give_texture(0, WTM_DIFFUSE, picture);
  select({models[0].get()});
  CButtonST* button = page<CDlgMatCommonTex>(P_TEX1)->GetTextureButton();
  EXPECT_EQ(button->text().toStdString(), "wood.bmp");
  EXPECT_EQ(fs::path(button->toolTip().toStdString()), fs::path(picture));
  // The handler stands in for the popup menu and returns the id of the chosen command, so the
  // click below runs the whole command before it returns.
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return int(ID_IMG_DELETE); });
  button->click();
  // The prefix is followed by the file name, which is now empty. It appears because the slot is
  // still switched on without a file to show.
  EXPECT_EQ(button->text().toStdString(), "Err: ");
  EXPECT_EQ(button->toolTip().toStdString(), "");
  // The text is drawn in red.
  const QImage shot = button->grab().toImage();
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // A pixel counts as red with red above 150 and green and blue below 90. Smoothed letter
      // edges blend with the background and may miss these limits, so only a few pixels are asked
      // for.
      red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
    }
  EXPECT_GT(red, 3);
  EXPECT_EQ(tex(0, WTM_DIFFUSE)->is_enable(), 1);
  EXPECT_FALSE(button->isChecked());  // released after the menu
}

TEST_F(MaterialPanelTest, PaceThreeGivesEveryAnimatedTexturePresetTwo) {
  // The content is no animation at all; the name ending in .atx is enough for the texture to be
  // treated as animated here.
  const std::string atx = dir.write("pics/fire.atx", "not read here").string();
  for (int i = 0; i < 3; ++i) give_texture(i, WTM_DIFFUSE, atx);
  select_models();
  auto* pace = ctl<QComboBox>(P_TEX1, 3217);
  EXPECT_TRUE(pace->isEnabled());
  pace->setCurrentIndex(2);  // "3"
  emit pace->activated(2);
  for (int i = 0; i < 3; ++i) {
    // The texture gives its parameters by a general type. The cast checks that they really are
    // those of an animation before the flag is read.
    auto* pars = dynamic_cast<CAtxPars*>(&tex(i, WTM_DIFFUSE)->get_atx_pars());
    ASSERT_NE(pars, nullptr);
    // The flag is the index in the list and not the number shown: "3" is the third entry, index 2.
    // All three models must get it, not just the current one.
    EXPECT_EQ(pars->get_random_flag(), 2) << i;
  }
  // A texture that is not animated has no pace to choose.
  give_texture(0, WTM_LIGHTMAP, picture);
  panel->update_ui(1);
  EXPECT_FALSE(ctl<QComboBox>(P_TEX2, 3217)->isEnabled());
}

TEST_F(MaterialPanelTest, SelectingTheUsersOfAnImageKeepsTheCurrentModel) {
  for (const char* n : {"box04", "box05", "other"}) {
    auto m = IModel::create_empty(world, n);
    m->set_main_mesh(IMesh::create_from_sys_mesh(world->core, meshgen::make_box(5, 5, 5), nullptr));
    world->model_scene.models.push_back(m);
    models.push_back(m);
  }
  // Five of the six models get the picture. The one named "other" goes without it and must not be
  // selected by the command.
  for (int i = 0; i < 5; ++i) give_texture(i, WTM_DIFFUSE, picture);
  // box02 stands last and so is current, although it is neither first nor last in the scene. An
  // order rebuilt from the scene would therefore be noticed.
  select({models[0].get(), models[2].get(), models[1].get()});
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return int(ID_IMG_SELECT_USERS); });
  page<CDlgMatCommonTex>(P_TEX1)->GetTextureButton()->click();
  EXPECT_EQ(world->selection.get_list().size(), 5u);
  EXPECT_EQ(world->selection.get_last(0), models[1].get());
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"有 5 个模型使用了该贴图，这些模型已被设置为选择。"});
}

TEST_F(MaterialPanelTest, ImageEditorGetsTheTexturePathAsOneArgument) {
  // The blanks and the semicolon would split the path or end the command if it went through a
  // shell unquoted.
  const std::string spaced = dir.write("my pics/a b; c.bmp", texsupport::bmp_bytes(4, 4, 0x123456)).string();
  give_texture(0, WTM_DIFFUSE, spaced);
  const std::string editor =
      dir.write("bin/fake editor", "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n")
          .string();
  fs::permissions(editor, fs::perms::owner_all);
  fs::create_directories(dir.path() / "SysDataE");
  // The menu command for the first image editor takes the first entry of this list, so the script
  // is the program that gets started.
  inifile::save_str_list_to_ini(appinfo::get_preset_ini(), "img_editors", {editor});
  select({models[0].get()});
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return int(ID_IMG_EDITOR_FIRST); });
  page<CDlgMatCommonTex>(P_TEX1)->GetTextureButton()->click();
  const fs::path out = editor + ".out";
  // The editor runs as a process of its own, and the click does not wait for it to finish.
  ASSERT_TRUE(lftest::wait_until([&] { return fs::exists(out); }));
  EXPECT_EQ(lftest::TempDir::read(out), "1\n" + spaced + "\n");
}

// ---------------------------------------------------------------- page states

TEST_F(MaterialPanelTest, BumpMaterialFirstLeavesThePageAreaEmpty) {
  // Set before anything is selected, because the page area is still empty only until the first
  // ordinary material shows. The three selections have to stay in this order.
  mtl(0)->set_category(MTL_CATEGORY_BUMP);
  select({models[0].get()});
  EXPECT_EQ(panel->GetSwitcher().CurrentWindow(), nullptr);
  select({models[1].get()});
  EXPECT_EQ(panel->GetSwitcher().CurrentWindow(), panel->GetRollup());
  select({models[0].get()});  // keeps what it showed
  EXPECT_EQ(panel->GetSwitcher().CurrentWindow(), panel->GetRollup());
  // The category box does follow the material, even though the pages stay as they were.
  EXPECT_EQ(panel->findChild<CMtlCategoryCombo*>("ctl_1186")->get_cur_value(), MTL_CATEGORY_BUMP);
}

TEST_F(MaterialPanelTest, PreviewModelButtonsAndTheDefaultPreview) {
  select({models[0].get()});
  CMaterialView* view = panel->GetView();
  // Kept to compare addresses: the same pointer after the next click shows that the ball was not
  // loaded again.
  IXFile* ball = view->GetPreviewModel();
  ASSERT_NE(ball, nullptr);
  panel->findChild<CButtonST*>("ctl_1238")->click();  // the ball again: nothing reloaded
  EXPECT_EQ(view->GetPreviewModel(), ball);
  EXPECT_TRUE(panel->findChild<CButtonST*>("ctl_1238")->isChecked());
  panel->findChild<CButtonST*>("ctl_1237")->click();
  EXPECT_EQ(view->GetPreviewModelIndex(), CMaterialView::PREVIEW_PLANE);
  EXPECT_NE(view->GetPreviewModel(), ball);
  EXPECT_TRUE(panel->findChild<CButtonST*>("ctl_1237")->isChecked());
  EXPECT_FALSE(panel->findChild<CButtonST*>("ctl_1238")->isChecked());
  // The current material shows; with no model the default one.
  mtl(0)->get_color().diffuse = {1, 0, 0, 1};
  // The colour was changed directly in the material, so the preview has to be told to take it
  // over.
  panel->RefreshPreview();
  IMaterial* shown = view->GetPreviewModel()->get_first_mesh()->get_mtl().get();
  EXPECT_EQ(gfx::color_argb(shown->get_color().diffuse), 0xFFFF0000u);
  // The material pointer taken from the preview model is read once more after this, so the preview
  // has to write the default colours into the same object and not put another in its place.
  select({cameras[0].get()});
  panel->update_ui(1);
  EXPECT_EQ(gfx::color_argb(shown->get_color().diffuse), gfx::color_argb(IMaterial::create_empty(world->core)->get_color().diffuse));
}

TEST_F(MaterialPanelTest, ControlsFollowTheSlotsAndSwitches) {
  give_texture(0, WTM_ENVMAP, picture);
  give_texture(0, WTM_LIGHTMAP, picture);
  // The diffuse slot is switched off, and through it the transparency and adjustment pages are
  // expected to grey out, since both depend on that texture.
  tex(0, WTM_DIFFUSE)->enable_texture(0);
  mtl(0)->set_transp_priority(3);
  select({models[0].get()});
  // Reflection defaults: "Use Blend Factor" at 128, the slider usable.
  EXPECT_EQ(ctl<CBlendOpCombo>(P_BLEND3, 3224)->get_cur_value(), 14);
  EXPECT_EQ(ctl<QSlider>(P_BLEND3, 1039)->value(), 128);
  EXPECT_TRUE(ctl<QSlider>(P_BLEND3, 1039)->isEnabled());
  EXPECT_EQ(ctl<QLabel>(P_BLEND3, 1203)->text().toStdString(), "128");
  // Second layer: "Modulate", the slider not usable until the factor counts.
  EXPECT_FALSE(ctl<QSlider>(P_BLEND2, 1039)->isEnabled());
  // Operation 14 is the one that uses the factor, so choosing it must enable the slider and its
  // label at once.
  choose(ctl<CBlendOpCombo>(P_BLEND2, 3224), 14);
  EXPECT_TRUE(ctl<QSlider>(P_BLEND2, 1039)->isEnabled());
  EXPECT_TRUE(ctl<QLabel>(P_BLEND2, 3351)->isEnabled());
  // A switched-off diffuse slot: only its switch; transparency all off.
  EXPECT_TRUE(ctl<QCheckBox>(P_TEX1, 3223)->isEnabled());
  EXPECT_FALSE(ctl<QComboBox>(P_TEX1, 3216)->isEnabled());
  EXPECT_FALSE(page<CDlgMatCommonTex>(P_TEX1)->GetTextureButton()->isEnabled());
  EXPECT_FALSE(ctl<QCheckBox>(P_TRANSP, 3361)->isEnabled());
  EXPECT_FALSE(ctl<QCheckBox>(P_ADJ1, 3223)->isEnabled());
  // A stored priority other than the two offered checks neither.
  EXPECT_FALSE(ctl<QRadioButton>(P_TRANSP, 3386)->isChecked());
  EXPECT_FALSE(ctl<QRadioButton>(P_TRANSP, 3387)->isChecked());
  // An unlit material: only the lit check is usable, the greyed controls
  // showing the material's own colours and factor; lit again, all usable.
  mtl(0)->get_color().power = 40.0f;
  // Set behind the page's back; the refresh that follows the click on the lit check has to bring
  // both values into the controls, greyed or not.
  mtl(0)->get_color().emissive = {0.25f, 0.5f, 0.75f, 1.0f};
  ctl<QCheckBox>(P_LIGHT, 1458)->click();
  EXPECT_EQ(mtl(0)->is_use_light(), 0);
  EXPECT_TRUE(ctl<QCheckBox>(P_LIGHT, 1458)->isEnabled());
  for (int id : {1001, 1002, 1003, 1004}) EXPECT_FALSE(ctl<CColorBtn>(P_LIGHT, id)->isEnabled()) << id;
  EXPECT_FALSE(ctl<CSuperEdit>(P_LIGHT, 1010)->isEnabled());
  // A power of 40 shows as 256 - 40 = 216.
  EXPECT_EQ(ctl<CSuperEdit>(P_LIGHT, 1010)->get_pos(), 216.0f);
  EXPECT_EQ(ctl<CColorBtn>(P_LIGHT, 1004)->get_color(), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
  ctl<QCheckBox>(P_LIGHT, 1458)->click();
  EXPECT_EQ(mtl(0)->is_use_light(), 1);
  for (int id : {1001, 1002, 1003, 1004, 1010, 1204, 3150, 3154})
    EXPECT_TRUE(page<CDlgMatDynamicLtn>(P_LIGHT)->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(id))->isEnabled())
        << id;
}

TEST_F(MaterialPanelTest, SyncToggleOffStillCopiesDiffuseIntoAmbient) {
  for (int i = 0; i < 2; ++i) {
    // Each model gets a diffuse of its own, with red at 0.2 and 0.4, and a black ambient. So the
    // copy is visible, and a copy of the current model's colour into both would be noticed.
    mtl(i)->get_color().diffuse = {0.2f * float(i + 1), 0.5f, 0.5f, 1};
    mtl(i)->get_color().ambient = {0, 0, 0, 1};
    mtl(i)->set_sync_amb_dif(1);
  }
  select({models[0].get(), models[1].get()});
  auto* sync = ctl<CButtonST>(P_LIGHT, 1204);
  EXPECT_TRUE(sync->isChecked());
  // The click turns the flag off, yet the colours are still copied this one time.
  sync->click();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(mtl(i)->is_sync_amb_dif(), 0) << i;
    EXPECT_EQ(gfx::color_argb(mtl(i)->get_color().ambient), gfx::color_argb(mtl(i)->get_color().diffuse)) << i;
  }
}

// ---------------------------------------------------------------- the library

// The answers of the name prompt, and the texts it was opened with.
struct Prompt {
  // Used up from the front, one for each time the prompt opens.
  std::vector<std::string> answers;
  std::vector<std::string> offered;
  void install() {
    // The handler keeps a pointer to this object, so the Prompt must neither move nor go out of
    // scope while something can still ask for a name.
    set_str_input_handler([this](const StrInputRequest& r, std::string& out) {
      offered.push_back(r.default_text);
      // Running out of answers counts as Cancel, and so does an empty answer. Code that asks again
      // after a refused name therefore comes to an end.
      if (answers.empty()) return false;
      out = answers.front();
      answers.erase(answers.begin());
      return !out.empty();
    });
  }
};

// Width and height of a JPEG from its first frame header.
bool jpeg_size(const std::string& bytes, int& w, int& h) {
  // A JPEG begins with the bytes FF D8. The casts are needed because char may be signed, and then
  // FF would compare as -1.
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
    return false;
  std::size_t at = 2;
  // The frame header is read up to the byte at + 8, so this bound keeps all reads below inside the
  // data.
  while (at + 9 < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return false;
    const unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
    // The segment length has its high byte first and counts its own two bytes but not the two of
    // the marker.
    const std::size_t len = (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    // C0 to C2 are the baseline, extended and progressive frame headers. After the length comes
    // one byte of sample precision, then the height and only then the width, two bytes each.
    if (marker >= 0xC0 && marker <= 0xC2) {
      h = (static_cast<unsigned char>(bytes[at + 5]) << 8) | static_cast<unsigned char>(bytes[at + 6]);
      w = (static_cast<unsigned char>(bytes[at + 7]) << 8) | static_cast<unsigned char>(bytes[at + 8]);
      return true;
    }
    // Steps over the marker and the segment: a length of 16 in the first segment moves from 2 to
    // 20. Even a length of 0 moves on by 2, so the loop ends.
    at += 2 + len;
  }
  return false;
}

TEST_F(MaterialPanelTest, AddToMatlibWritesTheEntryAndItsPreview) {
  give_texture(0, WTM_DIFFUSE, picture);
  select({models[0].get()});
  // The entry's picture is drawn by the preview, which needs its window on screen first.
  ASSERT_TRUE(lftest::wait_until([&] { return panel->GetView()->get_present_window()->isExposed(); }));
  Prompt prompt{{"t1"}, {}};
  prompt.install();
  panel->findChild<CButtonST*>("ctl_1228")->click();
  EXPECT_EQ(prompt.offered, std::vector<std::string>{"Normal"});
  const fs::path lib = dir.path() / "Userdata" / "matlib";
  ASSERT_TRUE(fs::exists(lib / "t1.material"));
  EXPECT_TRUE(fs::exists(lib / "t1_textures" / "wood.bmp"));
  int w = 0, h = 0;
  // The size is read from the file's own header, so this also shows that a real JPEG was written.
  ASSERT_TRUE(jpeg_size(lftest::TempDir::read(lib / "t1.jpg"), w, h));
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 96);
  // Nothing else is left in the folder (no temporary files).
  int files = 0;
  for (const auto& e : fs::directory_iterator(lib)) files += e.is_regular_file();
  // The two are t1.material and t1.jpg. The texture folder is not a regular file and is not
  // counted.
  EXPECT_EQ(files, 2);
  EXPECT_EQ(boxes.count(), 0u);
}

// Two layers showing pictures of one file name from two folders: the entry
// keeps each under a name of its own, and reads each back.
TEST_F(MaterialPanelTest, AnEntryKeepsTwoPicturesOfOneNameApart) {
  // Same file name, other folder, other colour: only the bytes can tell which of the two pictures
  // a layer got back.
  const std::string other = dir.write("other/wood.bmp", texsupport::bmp_bytes(8, 8, 0x3366CC)).string();
  give_texture(0, WTM_DIFFUSE, picture);
  give_texture(0, WTM_LIGHTMAP, other);
  select({models[0].get()});
  Prompt prompt{{"pair"}, {}};
  prompt.install();
  // Calls the store button's slot directly; the click itself is covered by the test that checks
  // the preview picture.
  panel->OnAddToMatLib();
  const fs::path lib = dir.path() / "Userdata" / "matlib";
  ASSERT_TRUE(fs::exists(lib / "pair.material"));
  std::set<std::string> kept;
  for (const auto& e : fs::directory_iterator(lib / "pair_textures")) kept.insert(e.path().filename().string());
  EXPECT_EQ(kept, (std::set<std::string>{"wood.bmp", "wood_1.bmp"}));
  CMyComPtr<IMaterial> back = matlib::load_mtl_from_mtl_file(world->core, (lib / "pair.material").string());
  ASSERT_TRUE(back);
  // The names in the loaded entry lead to the copies in the library. Comparing contents shows that
  // neither copy replaced the other and that the layers were not mixed up.
  EXPECT_EQ(lftest::TempDir::read(back->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename()),
            lftest::TempDir::read(picture));
  EXPECT_EQ(lftest::TempDir::read(back->get_tex_from_index(WTM_LIGHTMAP)->get_tex_filename()),
            lftest::TempDir::read(other));
}

TEST_F(MaterialPanelTest, PreviewThatCannotDrawWritesNoImage) {
  select({models[0].get()});
  // A preview without an area draws nothing: the render target holds
  // another view's pixels, which must not become the entry's picture.
  panel->GetView()->resize(0, 0);
  Prompt prompt{{"t3"}, {}};
  prompt.install();
  panel->OnAddToMatLib();
  const fs::path lib = dir.path() / "Userdata" / "matlib";
  // A missing picture is no failure of the store: the entry itself is still written.
  EXPECT_TRUE(fs::exists(lib / "t3.material"));
  EXPECT_FALSE(fs::exists(lib / "t3.jpg"));
}

TEST_F(MaterialPanelTest, TakenNameAsksAgainAndBadNamesStayInTheLibrary) {
  select({models[0].get()});
  const fs::path lib = dir.path() / "Userdata" / "matlib";
  fs::create_directories(lib);
  // Only a picture is there, with no .material beside it and in capitals. That alone has to count
  // as a taken name.
  lftest::TempDir::read(dir.write("Userdata/matlib/T1.JPG", "old picture"));
  // The first name is taken and answered with No, the second is refused because it leads out of
  // the folder, and the empty third one ends the asking.
  Prompt prompt{{"t1", "../t2", ""}, {}};
  prompt.install();
  boxes.answer(platform::ui::Answer::No);
  panel->OnAddToMatLib();
  // The name taken in another case is asked about; No asks again with it,
  // and a name that would leave the folder is refused with a message.
  EXPECT_EQ(prompt.offered, (std::vector<std::string>{"Normal", "t1", "../t2"}));
  // One box is the overwrite question for t1, the other the refusal of ../t2.
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.texts()[0], "Such material name already exist, Overwrite?");
  EXPECT_FALSE(fs::exists(lib / "t1.material"));
  EXPECT_FALSE(fs::exists(dir.path() / "Userdata" / "t2.material"));
  EXPECT_FALSE(fs::exists(dir.path() / "Userdata" / "t2_textures"));
  EXPECT_EQ(lftest::TempDir::read(lib / "T1.JPG"), "old picture");
}

TEST_F(MaterialPanelTest, NoUserLibraryFolderGivesAMessageAndNoFile) {
  select({models[0].get()});
  // An installation whose user data folder cannot be made.
  dir.write("blocked", "a file where the folder would be");
  // The path runs through a regular file, so making the folder fails with "Not a directory" for
  // every user, even one whom folder permissions would not stop.
  const std::string old = appinfo::set_install_path((dir.path() / "blocked").string() + "/");
  const fs::path cwd = fs::current_path();
  fs::create_directories(dir.path() / "cwd");
  // If the library path came out empty, a file stored under a relative name would land in the
  // working folder. An empty one is used, so that any such file shows.
  fs::current_path(dir.path() / "cwd");
  Prompt prompt{{"t1"}, {}};
  prompt.install();
  panel->OnAddToMatLib();
  // The working folder and install path belong to the whole process and are put back before the
  // checks.
  fs::current_path(cwd);
  appinfo::set_install_path(old);
  // The box names the folder and the system's reason.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"无法创建用户材质库目录!\n" +
                                                    (dir.path() / "blocked" / "Userdata" / "matlib").string() +
                                                    "/: Not a directory"});
  EXPECT_TRUE(fs::is_empty(dir.path() / "cwd"));
}

TEST_F(MaterialPanelTest, FailedSaveKeepsTheOldEntry) {
  select({models[0].get()});
  const fs::path lib = dir.path() / "Userdata" / "matlib";
  fs::create_directories(lib);
  // Not a readable material, and it need not be: only its bytes are compared afterwards.
  const std::string old_entry(4000, 'x');
  dir.write("Userdata/matlib/t1.material", old_entry);
  Prompt prompt{{"t1"}, {}};
  prompt.install();
  boxes.answer(platform::ui::Answer::Yes);
  // Files of the process cannot grow past a few bytes: the new entry
  // cannot be written.
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // Writing past the limit raises this signal, which ends the process by default. While it is
  // ignored, the write fails with an error that the store can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
  // again without special rights.
  small.rlim_cur = 64;
  setrlimit(RLIMIT_FSIZE, &small);
  panel->OnAddToMatLib();
  // Lifted before the checks, since the limit holds for every file the process writes, the test's
  // own output included.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(lftest::TempDir::read(lib / "t1.material"), old_entry);
  const std::vector<std::string> texts = boxes.texts();
  ASSERT_FALSE(texts.empty());
  // The overwrite question may come first in the list, so the failure is looked for in the last
  // box.
  EXPECT_NE(texts.back().find("保存失败, 原有文件未改变"), std::string::npos) << texts.back();
  for (const auto& e : fs::directory_iterator(lib))
    EXPECT_EQ(e.path().filename().string().rfind("~mtl-", 0), std::string::npos) << e.path();
}

}  // namespace
