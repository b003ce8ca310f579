// Settings of the model, camera, sun and texture pages that change the
// picture, each reached as a user reaches it in the running editor (the
// model clicked in the model list, the camera in the camera list, the page's
// own control clicked or typed into, the texture manager's strategy dialog)
// and seen in the picture of the view, then saved with 文件 › 保存 and seen
// in LFD-Player's picture of the saved scene against its picture of the
// scene as it was. The sun's flicker is seen with a fake clock in the view
// and as a picture that changes by itself in the player; the automatic
// speed in the preview's walk.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/file/filefun.h"
#include "editor/panels/camera/campanel.h"
#include "editor/panels/camera/camprop.h"
#include "editor/panels/combos/valuecombos.h"
#include "editor/panels/environment/sunedit.h"
#include "editor/panels/environment/fog.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/model/modelmisc.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/texture/devtexstrategy.h"
#include "editor/panels/texture/texfileman.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/materialpage.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/skybox.h"
#include "outside/lfcom/dlgrun.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/reportlist.h"
#include "outside/lfui/superedit.h"
#include "platform/clock/clock.h"
#include "platform/process/process.h"
#include "render/material/material.h"
#include "render/texture/texture.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;

using Pixels = std::vector<std::uint32_t>;  // 0x00RRGGBB
using platform::ui::Answer;

int red_of(std::uint32_t p) { return (p >> 16) & 0xFF; }
int green_of(std::uint32_t p) { return (p >> 8) & 0xFF; }
int blue_of(std::uint32_t p) { return p & 0xFF; }

long count(const Pixels& px, bool (*is)(std::uint32_t)) {
  long n = 0;
  for (std::uint32_t p : px) n += is(p);
  return n;
}

// The colours the scenes below draw their parts in (each unlit: its
// emissive colour alone), and the sun's red disc added over them.
bool red_part(std::uint32_t p) { return red_of(p) > 200 && green_of(p) < 60 && blue_of(p) < 60; }
bool green_part(std::uint32_t p) { return green_of(p) > 200 && red_of(p) < 60 && blue_of(p) < 60; }
bool sun_over_blue(std::uint32_t p) { return red_of(p) >= 250 && green_of(p) < 60 && blue_of(p) > 200; }
bool sun_over_grey(std::uint32_t p) {
  return red_of(p) >= 250 && green_of(p) > 90 && green_of(p) < 170 && blue_of(p) > 90 && blue_of(p) < 170;
}
// The picture (200, 100, 50) as a texture that keeps its colour: a format
// of a few bits a channel (R3G3B2 gives (182, 109, 85)) does not.
bool textured_part(std::uint32_t p) {
  return std::abs(red_of(p) - 200) < 8 && std::abs(green_of(p) - 100) < 8 && std::abs(blue_of(p) - 50) < 8;
}

Pixels pixels_of(const QImage& shot) {
  const QImage img = shot.convertToFormat(QImage::Format_RGB32);
  Pixels px;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) px.push_back(img.pixel(x, y) & 0xFFFFFFu);
  return px;
}

// A plain picture file.
std::string write_plain(const fs::path& file, QRgb colour) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(colour);
  return img.save(QString::fromStdString(file.string())) ? file.string() : std::string();
}

// A box of those half sides placed by `at`, drawn in its emissive colour
// alone, or textured with `picture` at full brightness.
IModel* add_box(CBaseWorld& w, const char* name, const VEC& half, const MAT& at, float r, float g, float b,
                const std::string& picture = {}) {
  CMyComPtr<IMaterial> mtl = IMaterial::create_empty(w.core);
  gfx::Material& c = mtl->get_color();
  c.diffuse = c.ambient = c.specular = {0.0f, 0.0f, 0.0f, 1.0f};
  c.emissive = {r, g, b, 1.0f};
  if (!picture.empty()) {
    ITexture* t = mtl->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(picture.c_str(), nullptr, CTexFileCreateOpt(), 0);
  }
  auto m = IModel::create_empty(&w, name);
  m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(half.x, half.y, half.z), mtl));
  m->set_wts(at);
  w.model_scene.models.push_back(m);
  return m;
}

// Where the scenes are seen from: the placed camera "look" at (0, 50, -300)
// looking along +z, 60 degrees wide, which the player starts with. Above
// the ground, so that the editor's ground grid lies below the middle.
constexpr float kEyeY = 50.0f;
ICamObj* add_look(CBaseWorld& w, float near_plane, float far_plane) {
  CCamera c;
  c.set_view_params(VEC(0, kEyeY, -300), VEC(0, kEyeY, 0), VEC(0, 1, 0));
  c.set_proj_params(60.0f, near_plane, far_plane);
  auto cam = ICamObj::create_simple(&w, "look", c);
  w.cam_scene.cams.push_back(cam);
  w.run_cfg.init_cam = cam->get_id();
  w.run_cfg.set_wnd_title("设置");
  w.run_cfg.width = 320;
  w.run_cfg.height = 240;
  return cam;
}

// A sun straight ahead of "look" whose disc is `picture` drawn in colour.
ISunObj* add_sun(CBaseWorld& w, const std::string& picture, std::uint32_t colour) {
  CMyComPtr<ISunObj> sun = ISunObj::create_empty(&w);
  sun->get_bg_sun().tex->create_tex_file(picture.c_str(), nullptr, CTexFileCreateOpt(), 0);
  sun->get_bg_sun().color = colour;
  sun->get_bg_sun().size = 25.0f;
  w.env_scene.set_sun_obj(sun);
  w.env_scene.sun_height = 0.0f;
  w.env_scene.sun_dir = 0.0f;
  return sun;
}

class SceneSettings : public studiotest::EditorTest {
 public:
  void SetUp() override {
    studiotest::EditorTest::SetUp();
    // The child's leak report is not these tests' concern (see the player's tests).
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    scene = (dir.path() / "settings.lfd").string();
    white = write_plain(dir.path() / "white.png", qRgb(255, 255, 255));
    brown = write_plain(dir.path() / "brown.png", qRgb(200, 100, 50));
    ASSERT_FALSE(white.empty());
    ASSERT_FALSE(brown.empty());
  }

  // Writes the scene, keeps a copy as it was, and opens it in the editor,
  // the active view looking through "look" (picked from the view menu's
  // fixed cameras).
  void open(const std::function<void(CBaseWorld&)>& build) {
    {
      CBaseWorld maker;
      build(maker);
      ASSERT_EQ(maker.save_project(scene, nullptr), 1);
    }
    original = (dir.path() / "original.lfd").string();
    fs::copy_file(scene, original, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(start({scene}));
    hide_splash();
    ASSERT_NE(g_world, nullptr);
    frame = g_mainframe;
    vp = g_world->get_active_view();
    ASSERT_NE(vp, nullptr);
    look_through("look");
  }

  // The active view drawn now.
  Pixels picture() {
    Pixels px = studiotest::view_picture(g_world, vp);
    for (std::uint32_t& p : px) p &= 0xFFFFFFu;
    return px;
  }
  // LFD-Player's picture of a scene file; empty when it gave none.
  Pixels played(const std::string& file, const char* shot_name) {
    const std::string shot = (dir.path() / shot_name).string();
    const auto r = platform::process::run(filefun::get_module_path() + "LFD-Player.exe",
                                          {file, "--lf-screenshot=" + shot}, 120000);
    EXPECT_TRUE(r.exited && !r.timed_out && r.exit_code == 0) << file;
    return pixels_of(QImage(QString::fromStdString(shot)));
  }
  // 文件 › 保存.
  void save() {
    ASSERT_TRUE(frame->OnCommand(ID_FILE_SAVE));
    ASSERT_EQ(g_world->is_project_need_save(), 0);
  }

  // The model's page "其它" with the model clicked in the model list.
  QWidget* model_page(const char* model) {
    frame->GetMainBar()->GetFuncStrip()->GetButton(PAGE_MODEL)->click();
    EXPECT_TRUE(studiotest::click_model_in_list(model)) << model;
    frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
    if (!g_model_prop_page) return nullptr;
    g_model_prop_page->GetTabCtrl()->ShowPage(TAB_MODEL_MISC);
    auto* page = frame->findChild<CDlgModelMisc*>();
    EXPECT_TRUE(page && page->isVisible());
    return page;
  }
  // The page of the camera's rollup in 属性 that holds the control, with
  // the camera clicked in the camera list.
  template <class T>
  T* camera_control(const char* camera, int id) {
    frame->GetMainBar()->GetFuncStrip()->GetButton(PAGE_CAMERA)->click();
    auto* panel = frame->findChild<CDlgCamera*>();
    auto* list = panel ? panel->findChild<CReportList*>(QStringLiteral("ctl_1053")) : nullptr;
    if (!list) return nullptr;
    for (int row = 0; row < list->get_item_count(); ++row)
      if (list->get_binded_data(row)->captions.front() == camera) click_row(list, row);
    frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
    auto* host = frame->findChild<CDlgCamProp*>();
    QWidget* shown = host ? host->GetSwitcher().CurrentWindow() : nullptr;
    return shown ? shown->findChild<T*>(QStringLiteral("ctl_%1").arg(id)) : nullptr;
  }
  // A control of a command-panel page, the page shown by its mode button.
  template <class Page, class T>
  T* page_control(int page_key, int id) {
    frame->GetMainBar()->GetFuncStrip()->GetButton(page_key)->click();
    auto* page = frame->findChild<Page*>();
    EXPECT_TRUE(page && page->isVisible());
    return page ? page->template findChild<T*>(QStringLiteral("ctl_%1").arg(id)) : nullptr;
  }
  static void type(CSuperEdit* edit, const char* text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(text));
    QTest::keyClick(edit, Qt::Key_Return);
  }

  std::string scene, original, white, brown;
  CMainFrame* frame = nullptr;
  CVport* vp = nullptr;
  lftest::MessageBoxRecorder boxes;
};

// One row: the setting, the scene it is seen in, what a user does on the
// page, and what it makes of the picture (a count of pixels of one kind,
// and whether the count after the change stands as it should to the count
// before it).
struct Row {
  const char* setting;
  std::function<void(CBaseWorld&, const SceneSettings&)> build;
  std::function<void(SceneSettings&)> change;
  bool (*kind)(std::uint32_t);
  bool (*as_it_should)(long before, long after);
};

class SettingsTable : public SceneSettings, public testing::WithParamInterface<int> {
 public:
  static const std::vector<Row>& rows();
  const std::string& white_picture() const { return white; }
  const std::string& brown_picture() const { return brown; }
};

const std::vector<Row>& SettingsTable::rows() {
  static const std::vector<Row> all = {
      // A plate standing edge-on to the eye turns its face to it.
      {"Billboard 物体",
       [](CBaseWorld& w, const SceneSettings&) {
         add_look(w, 1.0f, 5000.0f);
         add_box(w, "plate", VEC(40, 40, 1), MAT::get_rotation_axis(VEC(0, 1, 0), 1.5707964f), 1, 0, 0);
       },
       [](SceneSettings& t) {
         QWidget* page = t.model_page("plate");
         ASSERT_NE(page, nullptr);
         page->findChild<QCheckBox*>(QStringLiteral("ctl_3342"))->click();
       },
       red_part, [](long before, long after) { return after > 8 * before + 1000; }},
      // The sun straight ahead behind a blue box: hidden, until the box is a
      // sky sphere and the disc shines through it.
      {"是天空球(太阳光晕可穿过)",
       [](CBaseWorld& w, const SceneSettings& t) {
         add_look(w, 1.0f, 5000.0f);
         add_box(w, "sphere", VEC(60, 60, 60), MAT::get_identity(), 0, 0, 1);
         add_sun(w, static_cast<const SettingsTable&>(t).white_picture(), 0xFFFF0000u);
       },
       [](SceneSettings& t) {
         QWidget* page = t.model_page("sphere");
         ASSERT_NE(page, nullptr);
         page->findChild<QCheckBox*>(QStringLiteral("ctl_3344"))->click();
       },
       sun_over_blue, [](long before, long after) { return before == 0 && after > 200; }},
      // A box 1000 ahead of a camera whose stored far plane is 500: the
      // automatic plane reaches it; cleared, and 500 typed, it cuts it.
      {"远裁减面 自动",
       [](CBaseWorld& w, const SceneSettings&) {
         add_look(w, 1.0f, 500.0f);
         add_box(w, "far", VEC(100, 100, 10), MAT::get_pan_matrix(0, 0, 700), 1, 0, 0);
       },
       [](SceneSettings& t) {
         QCheckBox* box = t.camera_control<QCheckBox>("look", 3310);
         ASSERT_NE(box, nullptr);
         ASSERT_TRUE(box->isChecked());
         t.boxes.answer(Answer::Yes);
         box->click();
         type(t.camera_control<CSuperEdit>("look", 3244), "500");
       },
       red_part, [](long before, long after) { return before > 300 && after == 0; }},
      // A small box 20 ahead, the stored near plane 50.
      {"近裁减面 自动",
       [](CBaseWorld& w, const SceneSettings&) {
         add_look(w, 50.0f, 5000.0f);
         add_box(w, "near", VEC(2, 2, 2), MAT::get_pan_matrix(-6, kEyeY, -280), 0, 1, 0);
       },
       [](SceneSettings& t) {
         QCheckBox* box = t.camera_control<QCheckBox>("look", 3311);
         ASSERT_NE(box, nullptr);
         ASSERT_TRUE(box->isChecked());
         t.boxes.answer(Answer::Yes);
         box->click();
         type(t.camera_control<CSuperEdit>("look", 3243), "50");
       },
       green_part, [](long before, long after) { return before > 300 && after == 0; }},
      // A plate textured in (200, 100, 50): built as R3G3B2 it loses the colour.
      {"贴图加载格式 (普通贴图)",
       [](CBaseWorld& w, const SceneSettings& t) {
         add_look(w, 1.0f, 5000.0f);
         add_box(w, "textured", VEC(60, 60, 1), MAT::get_identity(), 1, 1, 1,
                 static_cast<const SettingsTable&>(t).brown_picture());
       },
       [](SceneSettings& t) {
         bool seen = false;
         studiotest::when_modal<CDlgTexFileMan>([&](CDlgTexFileMan* man) {
           studiotest::when_modal<CDlgDevTexStrategy>([&](CDlgDevTexStrategy* dlg) {
             seen = true;
             auto* normal = dlg->findChild<CFmtCombo*>(QStringLiteral("ctl_3208"));
             ASSERT_NE(normal, nullptr);
             normal->set_cur_value(gfx::FMT_R3G3B2);
             t.boxes.answer(Answer::Yes);
             dlg->findChild<QPushButton*>(QStringLiteral("ctl_1"))->click();
           });
           man->findChild<QAbstractButton*>(QStringLiteral("ctl_3199"))->click();
           man->reject();
         });
         ASSERT_TRUE(t.frame->OnCommand(ID_TEXTURE_MANAGER));
         ASSERT_TRUE(seen);
         EXPECT_EQ(t.boxes.texts(), std::vector<std::string>{"系统将重新装载所有纹理，是否继续?"});
         // The scene keeps its strategy: a save writes the new one.
         EXPECT_EQ(g_world->is_project_need_save(), 1);
       },
       textured_part, [](long before, long after) { return before > 1000 && after == 0; }},
      // The pages whose settings were drawn before: the same check.
      {"水平视角",
       [](CBaseWorld& w, const SceneSettings&) {
         add_look(w, 1.0f, 5000.0f);
         add_box(w, "box", VEC(20, 20, 20), MAT::get_pan_matrix(0, kEyeY, 0), 1, 0, 0);
       },
       [](SceneSettings& t) { type(t.camera_control<CSuperEdit>("look", 3242), "20"); },
       red_part, [](long before, long after) { return before > 100 && after > 4 * before; }},
      {"天空盒 旋转角度",
       [](CBaseWorld& w, const SceneSettings& t) {
         add_look(w, 1.0f, 5000.0f);
         auto sky = ISkybox::create_empty(&w);
         const std::string blue = write_plain(fs::path(t.scene).parent_path() / "blue.png", qRgb(0, 0, 255));
         const std::string green = write_plain(fs::path(t.scene).parent_path() / "green.png", qRgb(0, 255, 0));
         for (int f = 0; f < ISkybox::FACE_COUNT; ++f)
           sky->get_tex(f)->create_tex_file((f == ISkybox::FACE_FR ? green : blue).c_str(), nullptr,
                                            CTexFileCreateOpt(), 0);
         w.skybox_scene.set_sky_box(sky);
       },
       [](SceneSettings& t) { type(t.page_control<CDlgSkybox, CSuperEdit>(PAGE_SKYBOX, 3246), "90"); },
       green_part, [](long before, long after) { return before > 3000 && after == 0; }},
      {"太阳 高度(度)",
       [](CBaseWorld& w, const SceneSettings& t) {
         add_look(w, 1.0f, 5000.0f);
         add_sun(w, static_cast<const SettingsTable&>(t).white_picture(), 0xFFFF0000u);
       },
       [](SceneSettings& t) { type(t.page_control<CDlgSunObj, CSuperEdit>(PAGE_SUN, 3428), "70"); },
       sun_over_grey, [](long before, long after) { return before > 200 && after == 0; }},
      {"太阳 方向(度)",
       [](CBaseWorld& w, const SceneSettings& t) {
         add_look(w, 1.0f, 5000.0f);
         add_sun(w, static_cast<const SettingsTable&>(t).white_picture(), 0xFFFF0000u);
       },
       [](SceneSettings& t) { type(t.page_control<CDlgSunObj, CSuperEdit>(PAGE_SUN, 3429), "90"); },
       sun_over_grey, [](long before, long after) { return before > 200 && after == 0; }},
      {"雾效 开启",
       [](CBaseWorld& w, const SceneSettings&) {
         add_look(w, 1.0f, 5000.0f);
         add_box(w, "box", VEC(40, 40, 40), MAT::get_pan_matrix(0, kEyeY, 0), 1, 0, 0);
         w.env_scene.fog_color = 0xFF0000FFu;
         w.env_scene.fog_start = 10.0f;
         w.env_scene.fog_end = 100.0f;
       },
       [](SceneSettings& t) { t.page_control<CDlgFog, QCheckBox>(PAGE_FOG, 3413)->click(); },
       red_part, [](long before, long after) { return before > 300 && after == 0; }},
  };
  return all;
}

TEST_P(SettingsTable, ChangesTheViewAndThePlayersPicture) {
  const Row& row = rows()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(row.setting);
  ASSERT_NO_FATAL_FAILURE(open([&](CBaseWorld& w) { row.build(w, *this); }));
  const long before = count(picture(), row.kind);
  ASSERT_NO_FATAL_FAILURE(row.change(*this));
  EXPECT_EQ(g_world->is_project_need_save(), 1) << "the edit did not mark the scene changed";
  const long after = count(picture(), row.kind);
  EXPECT_TRUE(row.as_it_should(before, after)) << "in the view: " << before << " before, " << after << " after";
  ASSERT_NO_FATAL_FAILURE(save());

  const long played_before = count(played(original, "before.png"), row.kind);
  const long played_after = count(played(scene, "after.png"), row.kind);
  EXPECT_TRUE(row.as_it_should(played_before, played_after))
      << "in the player: " << played_before << " before, " << played_after << " after";
}

INSTANTIATE_TEST_SUITE_P(PageSettings, SettingsTable, testing::Range(0, int(SettingsTable::rows().size())));

// The sun's 闪烁动画, ticked in the sun editor opened on the scene's sun:
// with a fake clock the view shows the disc alike at every moment before,
// and at different brightness at different moments after. In the player
// the picture of the saved scene changes by itself.
TEST_F(SceneSettings, TheSunsFlickerShimmersInTheViewAndThePlayer) {
  ASSERT_NO_FATAL_FAILURE(open([&](CBaseWorld& w) {
    add_look(w, 1.0f, 5000.0f);
    add_sun(w, white, 0xFF404040u);
  }));
  platform::clock::FakeClock clock(10000);
  // The disc's middle, added over the grey background.
  auto middle = [&]() {
    const Pixels px = picture();
    const gfx::Viewport& r = vp->get_rect();
    return red_of(px.at(std::size_t(r.height / 2) * r.width + r.width / 2));
  };
  auto at_moments = [&]() {
    std::vector<int> v;
    for (std::uint64_t t : {10000u, 10137u, 10291u, 10563u, 11111u}) {
      clock.set_ms(t);
      v.push_back(middle());
    }
    return v;
  };
  const std::vector<int> steady = at_moments();
  for (int v : steady) EXPECT_EQ(v, steady.front());

  frame->GetMainBar()->GetFuncStrip()->GetButton(PAGE_SUN)->click();
  bool seen = false;
  studiotest::when_modal<CDlgSunEdit>([&](CDlgSunEdit* dlg) {
    seen = true;
    auto* flicker = dlg->findChild<QCheckBox*>(QStringLiteral("ctl_3430"));
    ASSERT_NE(flicker, nullptr);
    EXPECT_TRUE(flicker->isEnabled());
    flicker->click();
    dlg->findChild<QPushButton*>(QStringLiteral("ctl_1"))->click();
  });
  g_sun_panel->findChild<CButtonST*>(QStringLiteral("ctl_3226"))->click();
  ASSERT_TRUE(seen);
  EXPECT_EQ(g_world->env_scene.get_sun_obj()->get_flicker(), 1);
  EXPECT_EQ(g_world->is_project_need_save(), 1);
  const std::vector<int> shimmer = at_moments();
  int low = 255, high = 0;
  for (int v : shimmer) {
    low = std::min(low, v);
    high = std::max(high, v);
    EXPECT_LE(v, steady.front());
  }
  EXPECT_GT(high - low, 6) << "the disc does not shimmer";
  ASSERT_NO_FATAL_FAILURE(save());

  // The player, as a viewer runs it: its window changes by itself.
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  platform::process::Result r;
  std::thread player([&]() { r = platform::process::run(filefun::get_module_path() + "LFD-Player.exe", {scene}, 60000); });
  lftest::FocusWindow shown;
  const bool focused = lftest::wait_until([&]() {
    shown = lftest::focus_window();
    return shown.title == "设置";
  }, 30000);
  EXPECT_TRUE(focused) << "the player's window did not show";
  if (focused) {
    QScreen* screen = QGuiApplication::primaryScreen();
    auto disc = [&]() {
      const QImage img = screen->grabWindow(shown.id).toImage().convertToFormat(QImage::Format_RGB32);
      return img.width() == 320 ? qRed(img.pixel(160, 120)) : -1;
    };
    int first = -1;
    EXPECT_TRUE(lftest::wait_until([&]() { return (first = disc()) > 0; }, 30000));
    EXPECT_TRUE(lftest::wait_until([&]() {
      const int now = disc();
      return now > 0 && std::abs(now - first) > 6;
    }, 30000)) << "the player's sun does not shimmer";
    lftest::HeldKey esc(XK_Escape);
  }
  player.join();
  EXPECT_TRUE(r.exited && r.exit_code == 0);
}

// 移动速度 自动: in the preview the walk keys move the camera at the scene's
// size over six seconds (a box 6000 wide: 667 a second); cleared on the
// camera's page and 40 typed, at 40. With the clock standing still every
// frame of the walk counts 16 ms.
TEST_F(SceneSettings, TheAutomaticSpeedIsTheWalksInThePreview) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(open([&](CBaseWorld& w) {
    ICamObj* look = add_look(w, 1.0f, 20000.0f);
    look->walking = 0;  // flies along its view
    add_box(w, "ground", VEC(3000, 5, 3000), MAT::get_pan_matrix(0, -100, 0), 0, 1, 0);
  }));
  platform::clock::FakeClock clock(10000);
  auto walked_speed = [&]() -> float {
    float speed = -1.0f;
    studiotest::when_modal<CRunWnd>([&](CRunWnd* run) {
      if (!studiotest::has_keyboard(run)) {
        ADD_FAILURE() << "the preview did not take the keyboard";
        run->reject();
        return;
      }
      CCamera& cam = run->GetVport()->get_camera();
      const float z0 = cam.get_eye_pos().z;
      const long frames0 = g_world->walk_frames;
      {
        lftest::HeldKey forward(XK_w);
        EXPECT_TRUE(studiotest::spin_until([&]() { return g_world->walk_frames - frames0 >= 20; }));
      }
      // The key up stops the walk; no frame after it.
      studiotest::spin_until([&]() { return g_world->need_idle_update() == 0; });
      const long frames = g_world->walk_frames - frames0;
      speed = (cam.get_eye_pos().z - z0) / (float(frames) * 0.016f);
      { lftest::HeldKey esc(XK_Escape); }
      if (!studiotest::spin_until([run]() { return !run->isVisible(); })) run->reject();
    });
    EXPECT_TRUE(focus(frame));
    { lftest::HeldKey run_key(XK_F5); }
    EXPECT_TRUE(studiotest::spin_until([&]() { return speed >= 0.0f && !QApplication::activeModalWidget(); }, 30000));
    return speed;
  };
  const float automatic = (6000.0f + 10.0f + 6000.0f) / 3.0f / 6.0f;
  EXPECT_NEAR(walked_speed(), automatic, automatic * 0.01f);

  QCheckBox* box = camera_control<QCheckBox>("look", 3312);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isChecked());
  box->click();
  EXPECT_EQ(g_world->is_project_need_save(), 1);
  type(camera_control<CSuperEdit>("look", 3245), "40");
  EXPECT_NEAR(walked_speed(), 40.0f, 0.4f);
}

}  // namespace
