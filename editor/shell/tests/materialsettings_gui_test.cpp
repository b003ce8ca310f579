// Every setting of the material pages changes what is drawn: in the
// editor's view, on the material preview and in LFD-Player's picture of the
// saved scene. Each row of the table opens a scene in the editor, picks a
// model in the model list and works the pages' controls as a user does
// (clicks, keys, the colour and file dialogs); it takes the pictures once
// the row's starting state is set and again after the setting, saving the
// scene each time. A scene saved with its default values looks as it did.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/materialview.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/colordlg.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/materialpage.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/coloradj.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfmdl/tests/twosets.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/colorbtn.h"
#include "outside/lfui/rollup.h"
#include "outside/lfui/superedit.h"
#include "platform/gfx/device.h"
#include "platform/process/process.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/maxmesh/maxmesh.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texture.h"
#include "testsupport/modal.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// A program a test starts may be slow on a loaded machine and in the
// sanitizer build.
constexpr int kPlayerWaitMs = 300000;

// The material pages in the rollup's order.
enum Page {
  P_COMMON = 0, P_LIGHT, P_TEX1, P_TRANSP, P_ADJ1, P_TEX2, P_BLEND2, P_ADJ2, P_SWAP, P_TEX3, P_BLEND3, P_ADJ3,
};

// ------------------------------------------------------------ the scene

// The pictures of the scene, drawn here: bricks with mortar (edges for
// filters and relief), a picture with a clear left half and a
// half-transparent right half, and plain ones.
struct Pictures {
  std::string bricks, halves, blue, sky, red;
};

QImage bricks_image() {
  QImage img(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int row = y / 16, bx = (x + (row % 2) * 8) % 16;
      const bool mortar = y % 16 < 2 || bx < 2;
      img.setPixel(x, y, mortar ? qRgb(70, 70, 70) : qRgb(170 + (x * 3) % 40, 80 + (y * 5) % 30, 60));
    }
  return img;
}

Pictures write_pictures(const fs::path& folder) {
  fs::create_directories(folder);
  Pictures p;
  auto save = [&](const QImage& img, const char* name) {
    const std::string file = (folder / name).string();
    EXPECT_TRUE(img.save(QString::fromStdString(file))) << file;
    return file;
  };
  p.bricks = save(bricks_image(), "bricks.png");
  QImage halves(32, 32, QImage::Format_ARGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) halves.setPixel(x, y, x < 16 ? qRgba(200, 40, 40, 255) : qRgba(40, 40, 200, 90));
  p.halves = save(halves, "halves.png");
  QImage blue(16, 16, QImage::Format_RGB32);
  blue.fill(QColor(0, 0, 255));
  p.blue = save(blue, "blue.png");
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  p.red = save(red, "red.png");
  // A sky above a ground, for the reflection kinds to show differently.
  QImage sky(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) sky.setPixel(x, y, y < 32 ? qRgb(60 + 3 * y, 120 + 2 * y, 250) : qRgb(90, 60 + x, 20));
  p.sky = save(sky, "sky.png");
  return p;
}

// The scene, seen by the camera "look" (the player's first camera):
//  - "box": a brick box of two coordinate sets (the second a quarter of
//    the first, turned), standing on the floor in the middle;
//  - "ball": a brick ball of one set on the left;
//  - "floor": a brick floor, the picture repeated;
//  - "sign": a board up on the right whose back faces the eye.
// Every material has its default values but the pictures.
std::string make_scene(const fs::path& folder) {
  const std::string scene = (folder / "look.lfd").string();
  const Pictures pics = write_pictures(fs::path(appinfo::get_lfd_texture_path(scene)));
  CBaseWorld w;
  auto textured = [&](const CMyComPtr<IMesh>& mesh, const std::string& picture) {
    ITexture* t = mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(picture.c_str(), nullptr, CTexFileCreateOpt(), 0);
    return mesh;
  };
  auto add = [&](const char* name, const CMyComPtr<IMesh>& mesh, const MAT& at) {
    mesh->set_name("mesh");
    auto m = IModel::create_empty(&w, name);
    m->set_main_mesh(mesh);
    m->set_wts(at);
    w.model_scene.models.push_back(m);
  };
  add("box",
      textured(twosets::make_box(
                   w.core, 30.0f, [](const VEC2& uv) { return uv; },
                   [](const VEC2& uv) { return VEC2(0.5f * uv.y, 0.5f * uv.x); }),
               pics.bricks),
      MAT::get_rotation_axis(VEC(0, 1, 0), 0.5f) * MAT::get_pan_matrix(0.0f, 30.0f, 0.0f));
  auto ball = IMesh::create_from_sys_mesh(w.core, meshgen::make_sphere(25.0f, 32, 16), nullptr);
  meshgen::give_origin_data(*ball);
  add("ball", textured(ball, pics.bricks), MAT::get_pan_matrix(-75.0f, 25.0f, 10.0f));
  add("floor", textured(IMesh::create_from_sys_mesh(w.core, meshgen::make_plane(300.0f, 12.0f), nullptr), pics.bricks),
      MAT::get_pan_matrix(0.0f, 0.0f, 200.0f));
  add("sign", IMesh::create_from_sys_mesh(w.core, meshgen::make_plane(30.0f, 1.0f), nullptr),
      MAT::get_pan_matrix(80.0f, 110.0f, 60.0f));

  CCamera cam;
  cam.set_view_params(VEC(0, 60, -170), VEC(0, 30, 0), VEC(0, 1, 0));
  cam.set_proj_params(60.0f, 1.0f, 3000.0f);
  auto look = ICamObj::create_simple(&w, "look", cam);
  w.cam_scene.cams.push_back(look);
  w.run_cfg.init_cam = look->get_id();
  w.run_cfg.width = 320;
  w.run_cfg.height = 240;
  CSaveOpt opt;
  opt.tex_path = appinfo::get_lfd_texture_path(scene);
  EXPECT_EQ(w.save_project(scene, &opt), 1);
  return scene;
}

// ------------------------------------------------------------ the user

// The page at that place of the material rollup, opened by its title.
QWidget* page(Page p) {
  g_mainframe->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  g_model_prop_page->GetTabCtrl()->ShowPage(TAB_MODEL_MATERIAL);
  CMtlRollup* rollup = g_material_panel->GetRollup();
  const RollupPageInfo* info = rollup->get_page_info(p);
  if (!info->expanded) QTest::mouseClick(info->button, Qt::LeftButton);
  rollup->scroll_to_page(p);
  return info->page;
}
template <class T>
T* ctl(Page p, int id) {
  T* w = page(p)->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
  EXPECT_NE(w, nullptr) << "page " << p << " has no control " << id;
  return w;
}

void select(const char* model) { ASSERT_TRUE(studiotest::click_model_in_list(model)) << model; }

// A click on a button; on a check box or radio button, on its box.
void click(QAbstractButton* b) {
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  QPoint at = b->rect().center();
  if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) at.setX(std::min(8, b->width() / 2));
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
}

// Opens the list with F4, walks to the entry with the arrow keys and takes
// it with Enter.
void choose(QComboBox* c, const char* text) {
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  const int row = c->findText(QString::fromUtf8(text));
  ASSERT_GE(row, 0) << "no entry " << text;
  QTest::keyClick(c, Qt::Key_F4);
  QAbstractItemView* list = c->view();
  ASSERT_TRUE(lftest::wait_until([list] { return list->isVisible(); }));
  const int from = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
  for (int i = from; i < row; ++i) QTest::keyClick(list, Qt::Key_Down);
  for (int i = from; i > row; --i) QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(lftest::wait_until([list] { return !list->isVisible(); }));
  ASSERT_EQ(c->currentText().toStdString(), text);
}

// Types a number into a numeric field and enters it.
void type(CSuperEdit* e, const char* number) {
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->isEnabled() && e->isVisible()) << e->objectName().toStdString();
  QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(e, QString::fromLatin1(number));
  QTest::keyClick(e, Qt::Key_Return);
}

// A key on a slider (Home, End, PageUp...).
void slide(QSlider* s, Qt::Key key) {
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->isEnabled());
  QTest::keyClick(s, key);
}

// 选择 › 从Windows文件管理器... in the layer's texture menu, the file chosen.
void pick_picture(Page layer, const std::string& file) {
  lftest::FileDialogScript files;
  files.accept({file});
  lftest::when_popup_choose({QStringLiteral("选择"), QStringLiteral("从Windows文件管理器...")});
  click(ctl<CButtonST>(layer, 1017));
  ASSERT_EQ(files.requests().size(), 1u);
}

// A layer switched on with a picture.
void layer_on(Page layer, const std::string& file) {
  auto* on = ctl<QCheckBox>(layer, 3223);
  ASSERT_NE(on, nullptr);
  if (!on->isChecked()) click(on);
  pick_picture(layer, file);
}

// The colour button's dialog set to the colour with the sliders' keys
// (Home for 0, End for 255 on each of red, green and blue), then 确 认.
void pick_colour(Page p, int button, bool r, bool g, bool b) {
  lftest::when_modal<CDlgColorPick>([r, g, b](CDlgColorPick* d) {
    const QList<QSlider*> sliders = d->findChildren<QSlider*>();
    if (sliders.size() != 3) {
      ADD_FAILURE() << "the colour dialog has " << sliders.size() << " sliders";
      QMetaObject::invokeMethod(d, "reject");
      return;
    }
    const bool on[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) QTest::keyClick(sliders[i], on[i] ? Qt::Key_End : Qt::Key_Home);
    QTest::mouseClick(d->findChild<QAbstractButton*>("ctl_1"), Qt::LeftButton);
  });
  click(ctl<QAbstractButton>(p, button));
}

// The layer's colour adjustment switched on and made brighter in its
// dialog.
void brighten(Page adjust) {
  click(ctl<QCheckBox>(adjust, 3223));
  lftest::when_modal<CDlgColorAdj>([](CDlgColorAdj* d) {
    auto* brightness = d->findChild<QSlider*>(QStringLiteral("ctl_par_%1").arg(CDlgColorAdj::PAR_BRIGHTNESS));
    if (!brightness) {
      ADD_FAILURE() << "no brightness slider";
      QMetaObject::invokeMethod(d, "reject");
      return;
    }
    for (int i = 0; i < 4; ++i) QTest::keyClick(brightness, Qt::Key_PageUp);
    QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  click(ctl<QAbstractButton>(adjust, 3369));
}

// The panel's material category.
void category(const char* name) { choose(g_material_panel->findChild<QComboBox*>("ctl_1186"), name); }

// ------------------------------------------------------------ the table

struct Row {
  const char* id;       // the test's name
  const char* setting;  // as the user finds it
  const char* model;    // picked in the model list first
  std::function<void(const Pictures&)> prepare;
  std::function<void(const Pictures&)> change;
  // The preview shows one model of one coordinate set: settings between
  // models, of the back faces or of a second set do not show there.
  bool on_preview;
};

// A row shows as the setting it tries.
void PrintTo(const Row& row, std::ostream* os) { *os << row.setting; }

void nothing(const Pictures&) {}

std::vector<Row> rows() {
  using P = const Pictures&;
  return {
      // 一般属性
      {"TwoSided", "一般属性 › 双面渲染", "sign", nothing, [](P) { click(ctl<QCheckBox>(P_COMMON, 1053)); }, false},
      {"Wireframe", "一般属性 › 线框", "box", nothing, [](P) { click(ctl<QRadioButton>(P_COMMON, 3433)); }, true},
      {"Points", "一般属性 › 点", "box", nothing, [](P) { click(ctl<QRadioButton>(P_COMMON, 3435)); }, true},
      {"SolidAndWire", "一般属性 › 实体+线框", "box", nothing, [](P) { click(ctl<QRadioButton>(P_COMMON, 3434)); },
       true},
      // 动态光照
      {"Unlit", "动态光照 › 启用", "box", nothing, [](P) { click(ctl<QCheckBox>(P_LIGHT, 1458)); }, true},
      {"Ambient", "动态光照 › Ambient", "box", nothing, [](P) { pick_colour(P_LIGHT, 1001, false, true, false); },
       true},
      {"Diffuse", "动态光照 › Diffuse", "box", nothing, [](P) { pick_colour(P_LIGHT, 1002, true, false, false); },
       true},
      {"Emissive", "动态光照 › 自发光", "box", nothing, [](P) { pick_colour(P_LIGHT, 1004, false, false, true); },
       true},
      {"SpecularPower", "动态光照 › 系数 (power 4)", "ball", nothing,
       [](P) { type(ctl<CSuperEdit>(P_LIGHT, 1010), "252"); }, true},
      {"SpecularColour", "动态光照 › 高光 red at power 4", "ball",
       [](P) { type(ctl<CSuperEdit>(P_LIGHT, 1010), "252"); },
       [](P) { pick_colour(P_LIGHT, 1003, true, false, false); }, true},
      {"SyncAmbientDiffuse", "动态光照 › 同步 Ambient 和 Diffuse", "box",
       [](P) {
         click(ctl<QAbstractButton>(P_LIGHT, 1204));
         pick_colour(P_LIGHT, 1001, false, true, false);
       },
       [](P) { click(ctl<QAbstractButton>(P_LIGHT, 1204)); }, true},
      // 第一层贴图
      {"FirstLayerOff", "第一层贴图 › 启用", "box", nothing, [](P) { click(ctl<QCheckBox>(P_TEX1, 3223)); }, true},
      {"FirstLayerPicture", "第一层贴图 › 选择", "box", nothing, [](P p) { pick_picture(P_TEX1, p.sky); }, true},
      {"FirstLayerChannel", "第一层贴图 › UV通道 2 against 1", "box", nothing,
       [](P) { choose(ctl<QComboBox>(P_TEX1, 3215), "2"); }, false},
      {"FirstLayerNoFilter", "第一层贴图 › 过滤方式 无", "box", nothing,
       [](P) { choose(ctl<QComboBox>(P_TEX1, 3216), "无"); }, true},
      {"FirstLayerLinearFilter", "第一层贴图 › 过滤方式 线性 against Mipmap, the floor far away", "floor", nothing,
       [](P) { choose(ctl<QComboBox>(P_TEX1, 3216), "线性"); }, false},
      {"FirstLayerColourAdjustment", "第一层贴图 › 色彩调整", "box", nothing, [](P) { brighten(P_ADJ1); }, true},
      // 透明
      {"Opacity", "透明 › 整体透明 › 不透明度 60 against 200", "box",
       [](P) {
         click(ctl<QCheckBox>(P_TRANSP, 3361));
         choose(ctl<QComboBox>(P_TRANSP, 3352), "整体透明");
         type(ctl<CSuperEdit>(P_TRANSP, 3353), "200");
       },
       [](P) { type(ctl<CSuperEdit>(P_TRANSP, 3353), "60"); }, true},
      {"TextureAlpha", "透明 › 使用贴图alpha against 整体透明", "box",
       [](P p) {
         pick_picture(P_TEX1, p.halves);
         click(ctl<QCheckBox>(P_TRANSP, 3361));
       },
       [](P) { choose(ctl<QComboBox>(P_TRANSP, 3352), "使用贴图alpha"); }, true},
      {"EdgeClip", "透明 › 使用贴图alpha › 边缘裁减 120 against 16", "box",
       [](P p) {
         pick_picture(P_TEX1, p.halves);
         click(ctl<QCheckBox>(P_TRANSP, 3361));
         choose(ctl<QComboBox>(P_TRANSP, 3352), "使用贴图alpha");
       },
       [](P) { type(ctl<CSuperEdit>(P_TRANSP, 3241), "120"); }, true},
      {"SourceBlend", "透明 › 其它 › Src Mode One", "box",
       [](P) {
         click(ctl<QCheckBox>(P_TRANSP, 3361));
         choose(ctl<QComboBox>(P_TRANSP, 3352), "其它");
       },
       [](P) { choose(ctl<QComboBox>(P_TRANSP, 3358), "One"); }, true},
      {"DestinationBlend", "透明 › 其它 › Dst Mode Zero", "box",
       [](P) {
         click(ctl<QCheckBox>(P_TRANSP, 3361));
         choose(ctl<QComboBox>(P_TRANSP, 3352), "其它");
       },
       [](P) { choose(ctl<QComboBox>(P_TRANSP, 3359), "Zero"); }, true},
      {"ZWrite", "透明 › Z Write off (the floor behind the box)", "floor",
       [](P) {
         click(ctl<QCheckBox>(P_TRANSP, 3361));
         select("box");
         click(ctl<QCheckBox>(P_TRANSP, 3361));
       },
       [](P) { click(ctl<QCheckBox>(P_TRANSP, 3348)); }, false},
      {"Floor", "透明 › 是地板或地面 (the floor under the box)", "box",
       [](P) {
         click(ctl<QCheckBox>(P_TRANSP, 3361));
         click(ctl<QCheckBox>(P_TRANSP, 3348));
         select("floor");
         click(ctl<QCheckBox>(P_TRANSP, 3361));
         click(ctl<QCheckBox>(P_TRANSP, 3348));
       },
       [](P) { click(ctl<QRadioButton>(P_TRANSP, 3386)); }, false},
      // 第二层贴图
      {"LightMapOnTheOnlySet", "第二层贴图 on UV通道 1 of a model of one set", "ball", nothing,
       [](P p) {
         layer_on(P_TEX2, p.blue);
         choose(ctl<QComboBox>(P_TEX2, 3215), "1");
       },
       true},
      {"LightMapChannel", "第二层贴图 › UV通道 1 against 2", "box", [](P p) { layer_on(P_TEX2, p.sky); },
       [](P) { choose(ctl<QComboBox>(P_TEX2, 3215), "1"); }, false},
      {"LightMapAdd", "第二层贴图 › 混合模式 Add against Modulate", "box", [](P p) { layer_on(P_TEX2, p.sky); },
       [](P) { choose(ctl<QComboBox>(P_BLEND2, 3224), "Add"); }, true},
      {"LightMapBlendFactor", "第二层贴图 › 混合模式 Use Blend Factor › 混合系数 255 against 128", "box",
       [](P p) {
         layer_on(P_TEX2, p.blue);
         choose(ctl<QComboBox>(P_BLEND2, 3224), "Use Blend Factor");
       },
       [](P) { slide(ctl<QSlider>(P_BLEND2, 1039), Qt::Key_End); }, true},
      {"LightMapColourAdjustment", "第二层贴图 › 色彩调整", "box", [](P p) { layer_on(P_TEX2, p.sky); },
       [](P) { brighten(P_ADJ2); }, true},
      {"SwapLayers", "第二层贴图 › 其它 › 交换1、2层贴图", "box",
       [](P p) {
         layer_on(P_TEX2, p.sky);
         choose(ctl<QComboBox>(P_BLEND2, 3224), "Subtract");
       },
       [](P) { click(ctl<QAbstractButton>(P_SWAP, 3360)); }, true},
      // 反射贴图
      {"Reflection", "反射贴图 (曲面反射)", "ball", nothing, [](P p) { layer_on(P_TEX3, p.blue); }, true},
      {"ReflectionKind", "反射贴图 › UV通道 平面反射 against 曲面反射", "ball", [](P p) { layer_on(P_TEX3, p.sky); },
       [](P) { choose(ctl<QComboBox>(P_TEX3, 3215), "平面反射"); }, true},
      {"ReflectionBlendMode", "反射贴图 › 混合模式 Modulate against Use Blend Factor", "ball",
       [](P p) { layer_on(P_TEX3, p.sky); }, [](P) { choose(ctl<QComboBox>(P_BLEND3, 3224), "Modulate"); }, true},
      {"ReflectionBlendFactor", "反射贴图 › 混合系数 0 against 128", "ball", [](P p) { layer_on(P_TEX3, p.blue); },
       [](P) { slide(ctl<QSlider>(P_BLEND3, 1039), Qt::Key_Home); }, true},
      {"ReflectionColourAdjustment", "反射贴图 › 色彩调整", "ball", [](P p) { layer_on(P_TEX3, p.sky); },
       [](P) { brighten(P_ADJ3); }, true},
      // 材质类型
      {"Bump", "材质类型 Bump", "box", nothing, [](P) { category("Bump"); }, true},
  };
}

// ------------------------------------------------------------ the test

// The editor, and the player it starts for the saved scene's picture.
class PlayerPictureTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    studiotest::EditorTest::SetUp();
    // The child's leak report is not these tests' concern (see the player's tests).
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  }
};

class MaterialSettings : public PlayerPictureTest, public ::testing::WithParamInterface<Row> {
 protected:
  // The editor on the scene, the active view looking through "look" (picked
  // from the view menu's fixed cameras).
  void open(const std::string& scene) {
    ASSERT_TRUE(start({scene}));
    hide_splash();
    ASSERT_NE(g_world, nullptr);
    vp = g_world->get_active_view();
    ASSERT_NE(vp, nullptr);
    look_through("look");
  }

  struct Shots {
    std::vector<std::uint32_t> view, preview, player;
  };
  // The view, the material preview and, the scene saved, the player's
  // picture of it.
  void take(Shots& s, const std::string& scene, const char* name) {
    s.view = studiotest::view_picture(g_world, vp);
    for (std::uint32_t& p : s.view) p &= 0xFFFFFFu;
    CMaterialView* preview = g_material_panel->GetView();
    ASSERT_TRUE(preview->DrawPreview());
    const auto size = static_cast<long>(preview->get_rect().width);
    g_world->device->get_dev()->read_back_buffer(gfx::Rect{0, 0, size, size}, s.preview);
    for (std::uint32_t& p : s.preview) p &= 0xFFFFFFu;
    ASSERT_TRUE(g_mainframe->OnCommand(ID_FILE_SAVE));
    ASSERT_EQ(g_world->is_project_need_save(), 0) << "the save did not go through";
    const std::string shot = (dir.path() / (std::string(name) + ".png")).string();
    const auto r = platform::process::run(filefun::get_module_path() + "LFD-Player.exe",
                                          {scene, "--lf-screenshot=" + shot}, kPlayerWaitMs);
    ASSERT_TRUE(r.exited) << "the player did not end";
    ASSERT_EQ(r.exit_code, 0);
    const QImage img = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.size(), QSize(320, 240));
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) s.player.push_back(img.pixel(x, y) & 0xFFFFFFu);
  }

  lftest::MessageBoxRecorder boxes;
  CVport* vp = nullptr;
};

// Enough pixels to be seen, in each picture.
constexpr std::size_t kSeen = 40;

TEST_P(MaterialSettings, ChangesWhatIsDrawn) {
  const Row& row = GetParam();
  SCOPED_TRACE(row.setting);
  const std::string scene = make_scene(dir.path() / "scene");
  const Pictures pics = write_pictures(dir.path() / "pictures");
  ASSERT_NO_FATAL_FAILURE(open(scene));
  ASSERT_NO_FATAL_FAILURE(select(row.model));
  ASSERT_NO_FATAL_FAILURE(row.prepare(pics));
  Shots before;
  ASSERT_NO_FATAL_FAILURE(take(before, scene, "before"));
  ASSERT_NO_FATAL_FAILURE(row.change(pics));
  EXPECT_EQ(g_world->is_project_need_save(), 1) << "the setting does not mark the scene changed";
  Shots after;
  ASSERT_NO_FATAL_FAILURE(take(after, scene, "after"));
  EXPECT_GT(lftest::pixels_apart(after.view, before.view, 6), kSeen) << "in the editor's view";
  EXPECT_GT(lftest::pixels_apart(after.player, before.player, 6), kSeen) << "in the player";
  if (row.on_preview) {
    EXPECT_GT(lftest::pixels_apart(after.preview, before.preview, 6), kSeen) << "on the material preview";
  }
  EXPECT_EQ(boxes.count(), 0u) << (boxes.count() ? boxes.texts().front() : std::string());
}

INSTANTIATE_TEST_SUITE_P(EveryPage, MaterialSettings, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.id); });

// A scene whose materials have their default values looks the same in the
// player before and after the editor saved it, and so does the demo; the
// editor's view shows what the player shows.
class DefaultMaterials : public PlayerPictureTest {};

TEST_F(DefaultMaterials, ASceneSavedByTheEditorLooksAsItDid) {
  const std::string player = filefun::get_module_path() + "LFD-Player.exe";
  auto shot = [&](const std::string& scene, const char* name) {
    const std::string file = (dir.path() / name).string();
    const auto r = platform::process::run(player, {scene, "--lf-screenshot=" + file}, kPlayerWaitMs);
    EXPECT_TRUE(r.exited && r.exit_code == 0) << scene;
    return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
  };
  lftest::MessageBoxRecorder boxes;
  for (const bool demo : {false, true}) {
    SCOPED_TRACE(demo ? "the demo" : "a scene of default materials");
    const std::string scene = demo ? studiotest::copy_of_demo(dir.path() / "demo") : make_scene(dir.path() / "plain");
    const QImage as_made = shot(scene, demo ? "demo_made.png" : "plain_made.png");
    ASSERT_FALSE(as_made.isNull());
    ASSERT_TRUE(start({scene}));
    hide_splash();
    // Every model's material pages looked at, nothing changed.
    for (const auto& m : g_world->model_scene.models) {
      ASSERT_TRUE(studiotest::click_model_in_list(m->get_name()));
      for (const char* caption : {"第一层贴图", "第二层贴图", "反射贴图"})
        ASSERT_NE(studiotest::open_material_page(caption), nullptr);
    }
    EXPECT_EQ(g_world->is_project_need_save(), 0);
    ASSERT_TRUE(g_mainframe->OnCommand(ID_FILE_SAVE));
    finish();
    const QImage saved = shot(scene, demo ? "demo_saved.png" : "plain_saved.png");
    EXPECT_EQ(saved, as_made);
  }
  EXPECT_EQ(boxes.count(), 0u);
}

}  // namespace
