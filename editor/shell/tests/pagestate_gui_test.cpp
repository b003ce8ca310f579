// Every page of the command panel and of the property dialogs shows the
// chosen object's own values and enabled states, after any sequence of
// toggles and choices. Each row of the table reaches a page in the running
// editor as a user does (the object clicked in its list, the page's tab or
// mode button, the dialog's menu entry or button, another scene opened with
// 文件 › 打开), names the objects to choose and the page's switches. The
// page is read control by control over its widget tree: whether each shown
// control is enabled, and the value it shows, so a control added to a page
// is covered without a new row.
//
// Each object is first read as the page shows it when it is the first one
// chosen since the editor started. Chosen after another object, the page
// reads the same. On each object every switch in turn: turned the other way
// it changes what is enabled but no value shown (but those it sets itself);
// turned back, the page reads as before. Then the next object chosen, the
// page reads as when that one was chosen first, and so does the object
// chosen back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/coloradj/coloradj.h"
#include "editor/panels/camera/campanel.h"
#include "editor/panels/camera/camprop.h"
#include "editor/panels/environment/collision.h"
#include "editor/panels/environment/fog.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/environment/sunedit.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/group/groupeditor.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/model/modelmisc.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/panelprop/panelprop.h"
#include "editor/panels/texture/devtexstrategy.h"
#include "editor/panels/texture/texfileman.h"
#include "editor/panels/uidesign/uipage.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/dialogs/mainsetup.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/materialpage.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/groupitem.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/reportlist.h"
#include "outside/lfui/rollup.h"
#include "platform/ui/ui.h"
#include "render/material/material.h"
#include "render/atx/atxpars.h"
#include "render/core/core.h"
#include "render/texture/texman.h"
#include "render/texture/texopt.h"
#include "render/texture/texstrategy.h"
#include "render/texture/texture.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ reading a page

// One control as the page shows it. A control the page hides shows
// nothing: only that it is hidden counts.
struct Shown {
  bool visible = false;
  bool enabled = false;
  std::string value;
  bool by_pixels = false;  // the value is how it looks, greyed or not
  bool operator==(const Shown& o) const { return visible == o.visible && enabled == o.enabled && value == o.value; }
};
// The page's controls by their place in its widget tree.
using PageState = std::map<std::string, Shown>;

std::string text(const QString& s) { return s.toStdString(); }

std::string text_of(const QVariant& v) {
  if (v.typeId() == QMetaType::QColor) return text(v.value<QColor>().name(QColor::HexArgb));
  return text(v.toString());
}

// A control of the program's own that draws what it shows (a curve, a
// picture) and has no value to ask for: its pixels are what it shows.
bool shows_by_pixels(const QWidget* w) {
  const char* name = w->metaObject()->className();
  return name[0] == 'C' && !w->metaObject()->userProperty().isValid() && !qobject_cast<const QAbstractButton*>(w) &&
         w->findChildren<QWidget*>().isEmpty() && !w->testAttribute(Qt::WA_NativeWindow);
}

std::string pixels_of(QWidget* w) {
  const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), static_cast<int>(img.sizeInBytes()));
  return text(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

// What the control shows: its value (the toolkit's "user" property: a
// check's state, a field's text, a slider's position, a combo's choice, a
// swatch's colour), its caption, a list's rows and which are chosen.
std::string value_of(QWidget* w) {
  std::ostringstream out;
  const QMetaProperty user = w->metaObject()->userProperty();
  if (user.isValid() && user.isReadable()) out << "value=" << text_of(user.read(w)) << ' ';
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    out << "text=" << text(b->text());
    if (b->isCheckable()) out << " checked=" << b->isChecked();
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    out << "text=" << text(l->text());
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    out << "title=" << text(g->title());
    if (g->isCheckable()) out << " checked=" << g->isChecked();
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    out << "index=" << c->currentIndex() << "/" << c->count();
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    out << "text=" << text(e->toPlainText());
  } else if (auto* e = qobject_cast<QTextEdit*>(w)) {
    out << "text=" << text(e->toPlainText());
  } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
    const QAbstractItemModel* m = v->model();
    for (int r = 0; m && r < m->rowCount(); ++r) {
      const QModelIndex i = m->index(r, 0);
      out << "[" << text(m->data(i).toString());
      if (v->selectionModel() && v->selectionModel()->isSelected(i)) out << " chosen";
      out << "]";
    }
  } else if (auto* t = qobject_cast<QTabBar*>(w)) {
    out << "tab=" << t->currentIndex();
  } else if (shows_by_pixels(w)) {
    out << "pixels=" << pixels_of(w);
  }
  return out.str();
}

// Parts of a control that the toolkit makes and keeps in step with it (a
// combo's list, a field's buttons, scroll bars) are not the page's.
bool holds_parts_only(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w);
}

// The widgets of a holder that the page reading walks, in order.
std::vector<QWidget*> parts_of(QWidget* holder) {
  std::vector<QWidget*> out;
  if (auto* frame = qobject_cast<QScrollArea*>(holder)) {
    if (frame->widget()) out.push_back(frame->widget());
    return out;
  }
  for (QObject* o : holder->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isWindow() && !qobject_cast<QScrollBar*>(w)) out.push_back(w);
  }
  return out;
}

// The widget whose part the page reading takes w to be: its parent, or the
// scrolling frame whose viewport holds it.
QWidget* holder_of(QWidget* w) {
  QWidget* parent = w->parentWidget();
  auto* frame = parent ? qobject_cast<QScrollArea*>(parent->parentWidget()) : nullptr;
  return frame && frame->viewport() == parent ? frame : parent;
}

// A widget's name among its holder's: its object name, else its class and
// its place among the unnamed ones of its class.
std::string name_in_holder(QWidget* w) {
  auto own = [](QWidget* x) {
    const std::string name = text(x->objectName());
    return name.empty() || name.rfind("qt_", 0) == 0 ? std::string() : name;
  };
  if (!own(w).empty()) return own(w);
  const std::string cls = w->metaObject()->className();
  int place = 0;
  for (QWidget* sibling : parts_of(holder_of(w))) {
    if (sibling == w) break;
    if (own(sibling).empty() && cls == sibling->metaObject()->className()) ++place;
  }
  return cls + "#" + std::to_string(place);
}

// The widget's place on the page, as the page reading names it.
std::string path_of(QWidget* root, QWidget* w) {
  std::string path;
  for (; w && w != root; w = holder_of(w)) path = "/" + name_in_holder(w) + path;
  return path;
}

void read_into(QWidget* root, QWidget* holder, const std::string& path, PageState& out) {
  for (QWidget* w : parts_of(holder)) {
    const std::string at = path + "/" + name_in_holder(w);
    Shown s;
    s.visible = w->isVisibleTo(root);
    if (s.visible) {
      s.enabled = w->isEnabled();
      s.value = value_of(w);
      s.by_pixels = shows_by_pixels(w);
    }
    out[at] = s;
    if (s.visible && !holds_parts_only(w)) read_into(root, w, at, out);
  }
}

PageState read_page(QWidget* root) {
  QCoreApplication::processEvents();
  PageState s;
  read_into(root, root, "", s);
  return s;
}

// The controls whose showing differs, with both readings; `ignored` holds
// places on the page ("/...") and object names of controls left out.
std::string differences(const PageState& want, const PageState& got, bool values_only = false,
                        const std::vector<std::string>& ignored = {}) {
  auto skip = [&](const std::string& path) {
    for (const std::string& i : ignored)
      if (path == i || (i[0] != '/' && path.size() > i.size() && path.compare(path.size() - i.size() - 1, i.size() + 1,
                                                                               "/" + i) == 0))
        return true;
    return false;
  };
  auto show = [](const Shown* s) {
    if (!s) return std::string("(not there)");
    if (!s->visible) return std::string("(hidden)");
    return std::string(s->enabled ? "enabled " : "greyed ") + s->value;
  };
  std::ostringstream out;
  std::map<std::string, std::pair<const Shown*, const Shown*>> all;
  for (const auto& [p, s] : want) all[p].first = &s;
  for (const auto& [p, s] : got) all[p].second = &s;
  for (const auto& [p, pair] : all) {
    if (skip(p)) continue;
    const Shown* a = pair.first;
    const Shown* b = pair.second;
    bool same = a && b && *a == *b;
    // A control drawn greyed looks otherwise: its look is compared only
    // where it is as enabled as before.
    if (values_only && a && b)
      same = a->visible == b->visible && (a->value == b->value || (a->by_pixels && a->enabled != b->enabled));
    if (!same) out << "  " << p << ":\n      was " << show(a) << "\n      now " << show(b) << "\n";
  }
  return out.str();
}

// ------------------------------------------------------------ the scenes

std::string write_picture(const fs::path& file, QRgb colour) {
  fs::create_directories(file.parent_path());
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(colour);
  return img.save(QString::fromStdString(file.string())) ? file.string() : std::string();
}

// The texture of a material's slot showing the picture; switched on or off.
void give_picture(IMaterial* mtl, WHICH_TEX_OF_MATERIAL slot, const std::string& picture, bool on,
                  const COLOR_ADJ_DATA* adjusted = nullptr) {
  ITexture* t = mtl->get_tex_from_index(slot);
  CTexFileCreateOpt opt;
  if (adjusted) {
    opt.set_enable_color_adj(1);
    opt.set_color_adj(*adjusted);
  }
  t->create_tex_file(picture.c_str(), nullptr, opt, 0);
  t->enable_texture(on ? 1 : 0);
}

IModel* add_model(CBaseWorld& w, const char* name, const MeshPtr& shape, const VEC& at) {
  CMyComPtr<IMaterial> mtl = IMaterial::create_empty(w.core);
  auto m = IModel::create_empty(&w, name);
  m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, shape, mtl));
  m->set_wts(MAT::get_pan_matrix(at.x, at.y, at.z));
  w.model_scene.models.push_back(m);
  return m.get();
}

IMaterial* material_of(IModel* m) { return m->get_show_mesh()->get_mtl().get(); }

ICamObj* add_camera(CBaseWorld& w, const char* name, int type, const VEC& eye) {
  CCamera c;
  c.set_view_params(eye, VEC(0, 0, 0), VEC(0, 1, 0));
  c.set_proj_params(60.0f, 2.0f, 4000.0f);
  auto cam = ICamObj::create_simple(&w, name, c);
  cam->set_cam_type(nullptr, type);
  w.cam_scene.cams.push_back(cam);
  return cam.get();
}

IPanel* add_panel(CBaseWorld& w, const char* name, const FRect& at, std::uint32_t colour) {
  CUiStage* page = w.ui_scene.get_active_stage();
  if (!page) page = w.ui_scene.add_stage("page");
  auto panel = IPanel::create_panel(&w, at, colour, nullptr);
  panel->set_name(name);
  page->panels.push_back(panel);
  return panel.get();
}

// The first scene: models, cameras, panels and settings whose every value
// on the pages differs from one object to the next, so that a page still
// showing the object chosen before reads differently.
void build_first(CBaseWorld& w, const fs::path& textures) {
  auto picture = [&](const char* name, QRgb c) { return write_picture(textures / name, c); };

  // 地面: lit, two-sided, its first layer adjusted and transparent, its
  // second layer on: Modulate at 255; its reflection off.
  IMaterial* ground = material_of(add_model(w, "地面", meshgen::make_box(200, 2, 200), VEC(0, -2, 0)));
  ground->set_two_sided(1);
  gfx::Material& g = ground->get_color();
  // Ambient as diffuse: the sync toggle copies diffuse into ambient.
  g.ambient = g.diffuse = {0.6f, 0.5f, 0.4f, 1};
  g.specular = {0.9f, 0.1f, 0.1f, 1};
  g.emissive = {0.0f, 0.2f, 0.0f, 1};
  g.power = 30;
  ground->set_sync_amb_dif(0);
  COLOR_ADJ_DATA brighter;
  brighter.brightness = float4(0.2f, 0.1f, 0.0f, 0.0f);
  give_picture(ground, WTM_DIFFUSE, picture("grass.png", qRgb(40, 160, 40)), true, &brighter);
  ground->enable_transp(1);
  ground->set_transp_type(TRANSP_TYPE_FACTOR);
  ground->set_transparent_factor(100);
  ground->set_zwrite(0);
  give_picture(ground, WTM_LIGHTMAP, picture("light.png", qRgb(200, 200, 120)), true);
  ground->set_lightmap_op(4);
  ground->set_lightmap_blend_factor(255);
  give_picture(ground, WTM_ENVMAP, picture("sky.png", qRgb(90, 120, 250)), false);
  ground->set_env_op(14);
  ground->set_env_blend_factor(60);

  // 球: unlit with colours of its own, its second layer off (Add at 128,
  // its picture adjusted), its reflection on.
  IModel* ball_model = add_model(w, "球", meshgen::make_sphere(30, 16, 8), VEC(-60, 30, 0));
  IMaterial* ball = material_of(ball_model);
  ball->set_use_light(0);
  gfx::Material& b = ball->get_color();
  b.ambient = b.diffuse = {0.1f, 0.7f, 0.1f, 1};
  b.specular = {0.1f, 0.1f, 0.7f, 1};
  b.emissive = {0.3f, 0.3f, 0.0f, 1};
  b.power = 200;
  ball->set_mtl_fill_mode(FILL_MODE_WIREFRAME);
  give_picture(ball, WTM_DIFFUSE, picture("marble.png", qRgb(220, 220, 210)), true);
  ball->set_transp_type(TRANSP_TYPE_ALPHA);
  ball->set_alpha_ref(40);
  ball->set_zwrite(1);
  COLOR_ADJ_DATA darker;
  darker.contrast = float4(0.5f, 0.5f, 0.5f, 0.0f);
  give_picture(ball, WTM_LIGHTMAP, picture("shade.png", qRgb(120, 120, 120)), false, &darker);
  ball->set_lightmap_op(7);
  ball->set_lightmap_blend_factor(128);
  give_picture(ball, WTM_ENVMAP, picture("sky2.png", qRgb(250, 200, 90)), true);
  ball->set_env_op(5);
  ball->set_env_blend_factor(90);
  ball_model->modify_flags(MODEL_BILLBOARD, 1);
  ball_model->modify_flags(MODEL_NO_SNAP, 1);
  ball_model->trigger_radius = 77.0f;

  // 塔: lit with the defaults, its first layer's picture switched off, no
  // other pictures; a sky sphere with a distance trigger.
  IModel* tower_model = add_model(w, "塔", meshgen::make_cylinder(20, 160, 12), VEC(60, 0, 0));
  give_picture(material_of(tower_model), WTM_DIFFUSE, picture("tower.png", qRgb(150, 90, 60)), false);
  // Its second layer off, an animated picture at pace 4 (the only pace
  // the pages show).
  std::ofstream(textures / "fire.atx") << "[LFD_ATX_SETTING]\n";
  IMaterial* tower = material_of(tower_model);
  give_picture(tower, WTM_LIGHTMAP, (textures / "fire.atx").string(), false);
  auto* pace = dynamic_cast<CAtxPars*>(&tower->get_tex_from_index(WTM_LIGHTMAP)->get_atx_pars());
  ASSERT_NE(pace, nullptr);
  pace->set_random_flag(3);
  tower_model->modify_flags(MODEL_SKY_SPHERE, 1);
  tower_model->modify_flags(MODEL_CAM_TRIGGERS, 1);
  tower_model->dist_trigger = 1;
  tower_model->trigger_radius = 250.0f;

  w.groups.push_back(IGroupItem::create_group(&w, "场地", {ball_model->get_id(), tower_model->get_id()}));

  // Two walking cameras and two orbiting ones, each pair different in
  // every switch.
  ICamObj* a = add_camera(w, "行走甲", CAM_WALK, VEC(0, 170, -400));
  a->walking = 0;
  a->collision = 1;  // flying; walking would turn collision on
  a->auto_near = 0;
  a->cam.set_near_plane(5.0f);
  a->auto_speed = 0;
  a->speed = 33.0f;
  a->body_height = 150.0f;
  ICamObj* b2 = add_camera(w, "行走乙", CAM_WALK, VEC(100, 170, -300));
  b2->walking = 1;
  b2->collision = 1;  // walking, it always collides
  b2->auto_far = 0;
  b2->cam.set_far_plane(900.0f);
  b2->speed = 77.0f;
  ICamObj* c = add_camera(w, "绕物丙", CAM_ORBIT, VEC(0, 200, -300));
  c->auto_center = 1;
  c->lock = 0;
  c->min_height = 150.0f;
  c->ref_obj = tower_model->get_id();
  ICamObj* d = add_camera(w, "绕物丁", CAM_ORBIT, VEC(-200, 100, -300));
  d->auto_center = 0;
  d->lock = 1;
  d->min_height = 20.0f;

  // Fog on, its start automatic.
  w.env_scene.fog_on = 1;
  w.env_scene.fog_color = 0xFF336699u;
  w.env_scene.auto_fog_start = 1;
  w.env_scene.calc_auto_fog_near_far(w.env_scene.fog_start, w.env_scene.fog_end);
  w.env_scene.fog_end = 3000.0f;
  w.collide_scene.octree_on = 1;

  // A sun with a picture, flickering, and two flares unlike each other.
  CMyComPtr<ISunObj> sun = ISunObj::create_empty(&w);
  sun->get_bg_sun().tex->create_tex_file(picture("sun.png", qRgb(255, 240, 200)).c_str(), nullptr,
                                         CTexFileCreateOpt(), 0);
  sun->get_bg_sun().color = 0xFFFFE0A0u;
  sun->get_bg_sun().size = 30.0f;
  sun->set_flicker(1);
  for (const auto& [file, colour, size, position] :
       {std::tuple{"flare1.png", 0xFFFF4040u, 4.0f, 0.2f}, std::tuple{"flare2.png", 0xFF4040FFu, 9.0f, 0.8f}}) {
    CFlare f;
    f.tex = ITexture::create_empty(w.core, 1);
    f.tex->create_tex_file(picture(file, qRgb(255, 255, 255)).c_str(), nullptr, CTexFileCreateOpt(), 0);
    f.color = colour;
    f.size = size;
    f.position = position;
    sun->get_flares().push_back(f);
  }
  w.env_scene.set_sun_obj(sun);
  w.env_scene.sun_height = 30.0f;
  w.env_scene.sun_dir = 120.0f;
  CMyComPtr<ISkybox> sky = ISkybox::create_empty(&w);
  sky->set_angle(35.0f);
  w.skybox_scene.set_sky_box(sky);

  // Two panels: one shown and transparent by its picture's alpha with a
  // navigation model, one hidden and opaque.
  IPanel* shown = add_panel(w, "面板甲", FRect(0.05f, 0.05f, 0.35f, 0.3f), 0xFFFF8080u);
  shown->panel_type = PANEL_NAVIMAP;
  shown->transp_enabled = 1;
  shown->transp_type = TRANSP_TYPE_ALPHA;
  shown->alpha_ref = 50;
  shown->create_navi_model();
  IPanel* hidden = add_panel(w, "面板乙", FRect(0.6f, 0.6f, 0.9f, 0.9f), 0xFF80FF80u);
  hidden->set_visible(0);
  hidden->transp_type = TRANSP_TYPE_FACTOR;
  hidden->transp_alpha = 77;
  w.ui_aera_cfg.set_auto_stretch_workaera(0);
  w.ui_aera_cfg.get_aspect_of_workaera_ref() = ISize(16, 9);
  w.ui_aera_cfg.set_color_outof_workaera(0xFF203040u);

  // Textures loaded at a given size, never larger than 512.
  CTexStrategy given;
  given.set_size(ISize(256, 128));
  given.set_use_max_clamp(1);
  given.set_max_clamp_value(512);
  given.set_mipcount(4);
  w.core->tex_man->install_strategy(given);

  w.run_cfg.full_screen = 1;
  w.run_cfg.width = 640;
  w.run_cfg.height = 480;
  CStartupInfo info;
  info.show = 1;
  info.title = "第一";
  w.set_startup_info(info);
}

// The second scene: the scene-wide settings the other way round.
void build_second(CBaseWorld& w, const fs::path&) {
  IModel* box = add_model(w, "箱", meshgen::make_box(20, 20, 20), VEC(0, 20, 0));
  w.groups.push_back(IGroupItem::create_group(&w, "箱子", {box->get_id()}));
  w.groups.push_back(IGroupItem::create_group(&w, "空组", {}));
  w.env_scene.fog_on = 0;
  w.env_scene.fog_color = 0xFF996633u;
  w.env_scene.fog_start = 200.0f;
  w.env_scene.auto_fog_end = 1;
  float start = 0;
  w.env_scene.calc_auto_fog_near_far(start, w.env_scene.fog_end);
  w.collide_scene.octree_on = 0;
  // No sun and no sky box; where a sun would stand stays the scene's.
  w.env_scene.sun_height = 10.0f;
  w.env_scene.sun_dir = 250.0f;
  w.ui_aera_cfg.set_auto_stretch_workaera(1);
  w.ui_aera_cfg.set_color_outof_workaera(0xFF806040u);
  // Textures at half their pictures' size, with no limit.
  CTexStrategy halved;
  halved.set_auto_size_factor(1);
  w.core->tex_man->install_strategy(halved);

  w.run_cfg.full_screen = 0;
  w.run_cfg.width = 800;
  w.run_cfg.height = 600;
  CStartupInfo info;
  info.show = 0;
  info.title = "第二";
  info.password = "pw";
  w.set_startup_info(info);
}

// ------------------------------------------------------------ the table

class PageStateTest;

// An object a page shows: chosen in the main window before the page is
// reached, or inside the page (a dialog's list) once it shows.
struct Choice {
  std::string name;
  std::function<void(PageStateTest&, QWidget* page)> choose;
  bool inside = false;
  bool in_second_scene = false;  // the editor starts on the second scene to show it first
};

// A switch of the page, found on the page as it shows.
struct Switch {
  std::string name;
  std::function<QAbstractButton*(QWidget* page)> find;
  // Controls whose value the switch itself sets (an automatic distance
  // computed anew when it is ticked or cleared), by object name.
  std::vector<std::string> sets = {};
};

struct Row {
  const char* page;
  // Reaches the page and runs the body on it; a dialog is closed (nothing
  // kept) after the body.
  std::function<void(PageStateTest&, const std::function<void(QWidget*)>& body)> visit;
  std::vector<Choice> objects;
  std::vector<Switch> switches;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.page; }

class PageStateTest : public studiotest::EditorTest, public testing::WithParamInterface<Row> {
 public:
  void SetUp() override {
    EditorTest::SetUp();
    first = (dir.path() / "first" / "first.lfd").string();
    second = (dir.path() / "second" / "second.lfd").string();
    for (const auto& [file, build] : {std::pair{first, &build_first}, std::pair{second, &build_second}}) {
      fs::create_directories(fs::path(file).parent_path());
      CBaseWorld maker;
      build(maker, fs::path(appinfo::get_lfd_texture_path(file)));
      ASSERT_EQ(maker.save_project(file, nullptr), 1) << file;
    }
    // The questions the toggles ask are answered Yes (a camera's automatic
    // plane turned off); opening another scene keeps nothing of this one.
    previous_boxes_ = platform::ui::set_message_box_handler([this](const platform::ui::MessageBoxRequest& r) {
      asked.push_back(r.text);
      if (r.text.find("是否保存") != std::string::npos) return platform::ui::Answer::No;
      return r.buttons == platform::ui::Buttons::Ok ? platform::ui::Answer::Ok : platform::ui::Answer::Yes;
    });
    ASSERT_TRUE(start({first}));
    hide_splash();
    ASSERT_NE(g_world, nullptr);
  }
  void TearDown() override {
    platform::ui::set_message_box_handler(std::move(previous_boxes_));
    EditorTest::TearDown();
  }

  static CMainBar* bar() { return g_mainframe->GetMainBar(); }

  // A tab of a tab control clicked by the user.
  static void click_tab(CMyTabCtrl* tabs, unsigned key) {
    const int index = CPageSwitcher::IndexOf(tabs->GetPageList().GetPages(), key);
    ASSERT_GE(index, 0) << key;
    QTabBar* row = tabs->GetTabBar();
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->tabRect(index).center());
    QCoreApplication::processEvents();
  }
  // A mode of the command panel chosen on its function strip.
  static void choose_mode(int key) {
    CButtonST* b = bar()->GetFuncStrip()->GetButton(key);
    ASSERT_NE(b, nullptr) << key;
    QTest::mouseClick(b, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // The row of a list that reads `caption` clicked.
  static void click_caption(CReportList* list, const std::string& caption) {
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->get_item_count(); ++row)
      if (list->get_binded_data(row)->captions.front() == caption) {
        click_row(list, row);
        QCoreApplication::processEvents();
        return;
      }
    FAIL() << caption << " is not listed";
  }
  template <class P>
  static P* shown_page() {
    for (P* p : g_mainframe->findChildren<P*>())
      if (p->isVisible()) return p;
    return nullptr;
  }
  // The scene opened with 文件 › 打开.
  void open_scene(const std::string& file) {
    lftest::FileDialogScript dialogs;
    dialogs.accept({file});
    menufun::find_command(g_mainframe->GetMainMenuPopup(0), ID_FILE_OPEN)->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(g_world->get_project_filename(), file);
  }

  // A button of a page clicked where a user clicks it: a check or a radio
  // on its box.
  static void click(QAbstractButton* b) {
    QPoint at = b->rect().center();
    if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
      QStyleOptionButton opt;
      opt.initFrom(b);
      const auto element = qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
      at = b->style()->subElementRect(element, &opt, b).center();
    }
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
  }
  // The switch turned the other way: a check or toggle clicked, a radio's
  // group set to another of its radios.
  static void flip(QAbstractButton* s) {
    if (auto* radio = qobject_cast<QRadioButton*>(s)) {
      if (!radio->isChecked()) return click(radio);
      for (QRadioButton* other : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other != radio && other->isEnabled() && other->isVisible()) return click(other);
      ADD_FAILURE() << text(radio->text()) << " has no other radio to choose";
      return;
    }
    click(s);
  }

  // Runs the body on the page with the object chosen.
  void on_page(const Row& row, const Choice& object, const std::function<void(QWidget*)>& body) {
    if (!object.inside) {
      ASSERT_NO_FATAL_FAILURE(object.choose(*this, nullptr));
    }
    row.visit(*this, [&](QWidget* page) {
      if (object.inside) object.choose(*this, page);
      body(page);
    });
  }

  // The editor closed and started again on a scene.
  void restart(const std::string& scene) {
    finish();
    ASSERT_TRUE(start({scene}));
    hide_splash();
    ASSERT_NE(g_world, nullptr);
  }

  std::string first, second;
  std::vector<std::string> asked;

 private:
  platform::ui::MessageBoxHandler previous_boxes_;
};

// ------------------------------------------------------------ reaching the pages

// Every page of the rollups on the page opened by its caption.
void open_rollups(QWidget* page) {
  for (CRollupCtrl* rollup : page->findChildren<CRollupCtrl*>()) {
    if (!rollup->isVisible()) continue;
    for (int i = 0; i < rollup->get_pages_count(); ++i)
      if (!rollup->get_page_info(i)->expanded) QTest::mouseClick(rollup->get_page_info(i)->button, Qt::LeftButton);
  }
  QCoreApplication::processEvents();
}

// The material panel of the chosen model, every page of its rollup opened
// by its caption.
void visit_material(PageStateTest&, const std::function<void(QWidget*)>& body) {
  PageStateTest::click_tab(PageStateTest::bar()->GetTabCtrl(), TAB_PROP);
  ASSERT_NE(g_model_prop_page, nullptr);
  PageStateTest::click_tab(g_model_prop_page->GetTabCtrl(), TAB_MODEL_MATERIAL);
  ASSERT_TRUE(g_material_panel && g_material_panel->isVisible());
  open_rollups(g_material_panel);
  body(g_material_panel);
}

void visit_model_misc(PageStateTest&, const std::function<void(QWidget*)>& body) {
  PageStateTest::click_tab(PageStateTest::bar()->GetTabCtrl(), TAB_PROP);
  ASSERT_NE(g_model_prop_page, nullptr);
  PageStateTest::click_tab(g_model_prop_page->GetTabCtrl(), TAB_MODEL_MISC);
  auto* page = PageStateTest::shown_page<CDlgModelMisc>();
  ASSERT_NE(page, nullptr);
  body(page);
}

// The property tab of the chosen camera, panel...: its lower page.
template <class P>
void visit_property(PageStateTest&, const std::function<void(QWidget*)>& body) {
  PageStateTest::click_tab(PageStateTest::bar()->GetTabCtrl(), TAB_PROP);
  auto* page = PageStateTest::shown_page<P>();
  ASSERT_NE(page, nullptr);
  open_rollups(page);
  body(page);
}

// A mode page of the creation tab.
template <class P, int key>
void visit_mode(PageStateTest&, const std::function<void(QWidget*)>& body) {
  PageStateTest::click_tab(PageStateTest::bar()->GetTabCtrl(), TAB_CREATE);
  PageStateTest::choose_mode(key);
  auto* page = PageStateTest::shown_page<P>();
  ASSERT_NE(page, nullptr);
  body(page);
}

// The sun editor, opened from the sun page's button and cancelled after.
void visit_sun_editor(PageStateTest& t, const std::function<void(QWidget*)>& body) {
  visit_mode<CDlgSunObj, PAGE_SUN>(t, [&](QWidget* page) {
    bool shown = false;
    lftest::when_modal<CDlgSunEdit>([&](CDlgSunEdit* editor) {
      shown = true;
      body(editor);
      editor->reject();
    });
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("ctl_3226")), Qt::LeftButton);
    EXPECT_TRUE(shown) << "the sun editor did not open";
  });
}

// 运行 › 项目设置 on the tab at that place, cancelled after.
template <int tab>
void visit_project_settings(PageStateTest&, const std::function<void(QWidget*)>& body) {
  bool shown = false;
  lftest::when_modal<CDlgMainSetup>([&](CDlgMainSetup* dlg) {
    shown = true;
    auto* tabs = dlg->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(tab).center());
    QCoreApplication::processEvents();
    body(dlg);
    dlg->reject();
  });
  menufun::find_command(g_mainframe->GetMainMenuPopup(9), 32851)->trigger();
  EXPECT_TRUE(shown) << "the project settings did not open";
}

// The group editor, opened with the model page's 编组 button.
void visit_group_editor(PageStateTest&, const std::function<void(QWidget*)>& body) {
  PageStateTest::click_tab(PageStateTest::bar()->GetTabCtrl(), TAB_CREATE);
  PageStateTest::choose_mode(PAGE_MODEL);
  auto* models = PageStateTest::shown_page<CDlgBrower>();
  ASSERT_NE(models, nullptr);
  QTest::mouseClick(models->findChild<QAbstractButton*>(QStringLiteral("ctl_1084")), Qt::LeftButton);
  auto* editor = g_mainframe->findChild<CDlgGroupEditor*>();
  ASSERT_TRUE(editor && editor->isVisible());
  body(editor);
}

// 贴图 › 贴图管理器 › its strategy button, both cancelled after.
void visit_tex_strategy(PageStateTest&, const std::function<void(QWidget*)>& body) {
  bool shown = false;
  lftest::when_modal<CDlgTexFileMan>([&](CDlgTexFileMan* man) {
    lftest::when_modal<CDlgDevTexStrategy>([&](CDlgDevTexStrategy* dlg) {
      shown = true;
      body(dlg);
      dlg->reject();
    });
    QTest::mouseClick(man->findChild<QAbstractButton*>(QStringLiteral("ctl_3199")), Qt::LeftButton);
    man->reject();
  });
  menufun::find_command(g_mainframe->GetMainMenuPopup(6), ID_TEXTURE_MANAGER)->trigger();
  EXPECT_TRUE(shown) << "the strategy dialog did not open";
}

// ------------------------------------------------------------ choosing objects

Choice model(const char* name) {
  return {name, [name](PageStateTest&, QWidget*) {
            PageStateTest::click_tab(PageStateTest::bar()->GetTabCtrl(), TAB_CREATE);
            PageStateTest::choose_mode(PAGE_MODEL);
            ASSERT_TRUE(studiotest::click_model_in_list(name)) << name;
            QCoreApplication::processEvents();
          }};
}

Choice camera(const char* name) {
  return {name, [name](PageStateTest&, QWidget*) {
            PageStateTest::click_tab(PageStateTest::bar()->GetTabCtrl(), TAB_CREATE);
            PageStateTest::choose_mode(PAGE_CAMERA);
            auto* cameras = PageStateTest::shown_page<CDlgCamera>();
            ASSERT_NE(cameras, nullptr);
            PageStateTest::click_caption(cameras->findChild<CReportList*>(QStringLiteral("ctl_1053")), name);
          }};
}

Choice panel(const char* name) {
  return {name, [name](PageStateTest&, QWidget*) {
            PageStateTest::click_tab(PageStateTest::bar()->GetTabCtrl(), TAB_CREATE);
            PageStateTest::choose_mode(PAGE_UI_DESIGNER);
            auto* designer = PageStateTest::shown_page<CDlgUi>();
            ASSERT_NE(designer, nullptr);
            PageStateTest::click_caption(designer->findChild<CReportList*>(QStringLiteral("ctl_3460")), name);
          }};
}

Choice scene(bool first_scene) {
  return {first_scene ? "first.lfd" : "second.lfd",
          [first_scene](PageStateTest& t, QWidget*) { t.open_scene(first_scene ? t.first : t.second); }, false,
          !first_scene};
}

Choice flare(int row) {
  return {"flare " + std::to_string(row),
          [row](PageStateTest&, QWidget* editor) {
            auto* flares = editor->findChild<QTreeWidget*>(QStringLiteral("ctl_3227"));
            ASSERT_NE(flares, nullptr);
            QTreeWidgetItem* item = flares->topLevelItem(row);
            ASSERT_NE(item, nullptr) << row;
            QTest::mouseClick(flares->viewport(), Qt::LeftButton, Qt::NoModifier,
                              flares->visualItemRect(item).center());
            QCoreApplication::processEvents();
          },
          true};
}

// No flare chosen: the chosen one clicked with Ctrl held.
Choice no_flare() {
  return {"no flare",
          [](PageStateTest&, QWidget* editor) {
            auto* flares = editor->findChild<QTreeWidget*>(QStringLiteral("ctl_3227"));
            ASSERT_NE(flares, nullptr);
            for (QTreeWidgetItem* item : flares->selectedItems())
              QTest::mouseClick(flares->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                flares->visualItemRect(item).center());
            QCoreApplication::processEvents();
            ASSERT_TRUE(flares->selectedItems().isEmpty());
          },
          true};
}

// A switch by its control's name: the one the page shows.
Switch control(const char* what, int id, std::vector<std::string> sets = {}) {
  return {what,
          [id](QWidget* page) -> QAbstractButton* {
            const auto all = page->findChildren<QAbstractButton*>(QStringLiteral("ctl_%1").arg(id));
            for (QAbstractButton* b : all)
              if (b->isVisibleTo(page)) return b;
            return all.isEmpty() ? nullptr : all.front();
          },
          std::move(sets)};
}

// A switch of the nth material page with that caption.
Switch material_control(const char* what, const char* caption, int nth, int id, std::vector<std::string> sets = {}) {
  return {what, [caption, nth, id](QWidget*) -> QAbstractButton* {
            CMtlRollup* rollup = g_material_panel->GetRollup();
            int seen = 0;
            for (int i = 0; i < rollup->get_pages_count(); ++i) {
              const RollupPageInfo* info = rollup->get_page_info(i);
              if (info->caption != caption || seen++ != nth) continue;
              return info->page->findChild<QAbstractButton*>(QStringLiteral("ctl_%1").arg(id));
            }
            return nullptr;
          },
          std::move(sets)};
}

std::vector<Row> rows() {
  return {
      {"材质",
       visit_material,
       {model("地面"), model("球"), model("塔")},
       // A layer switched on without a picture reads "Err: " on its button.
       {material_control("双面渲染", "一般属性", 0, 1053), material_control("动态光照 启用", "动态光照", 0, 1458),
        material_control("同步 Ambient 和 Diffuse", "动态光照", 0, 1204),
        material_control("第一层贴图 启用", "第一层贴图", 0, 3223, {"ctl_1017"}),
        material_control("透明 启用", "透明", 0, 3361), material_control("Z Write", "透明", 0, 3348),
        material_control("第一层 色彩调整", "色彩调整", 0, 3223),
        material_control("第二层贴图 启用", "第二层贴图", 0, 3223, {"ctl_1017"}),
        material_control("第二层 色彩调整", "色彩调整", 1, 3223),
        material_control("反射贴图 启用", "反射贴图", 0, 3223, {"ctl_1017"}),
        material_control("反射 色彩调整", "色彩调整", 2, 3223)}},
      {"其它",
       visit_model_misc,
       {model("地面"), model("球"), model("塔")},
       {control("Billboard 物体", 3342), control("是天空球", 3344), control("捕捉时排除此物体", 3345),
        control("相机触发", 3621), control("距离触发", 3612)}},
      {"相机属性",
       visit_property<CDlgCamProp>,
       {camera("行走甲"), camera("行走乙"), camera("绕物丙"), camera("绕物丁")},
       {control("近裁减面 自动", 3311, {"ctl_3243"}), control("远裁减面 自动", 3310, {"ctl_3244"}),
        control("移动速度 自动", 3312, {"ctl_3245"}), control("行走", 3539), control("开启碰撞检测", 3537)}},
      {"雾效",
       visit_mode<CDlgFog, PAGE_FOG>,
       {scene(true), scene(false)},
       {control("开启", 3413), control("开始距离 自动", 3414, {"ctl_1183"}),
        control("结束距离 自动", 3415, {"ctl_1184"})}},
      {"碰撞",
       visit_mode<CDlgCollision, PAGE_COLLISION>,
       {scene(true), scene(false)},
       {control("显示碰撞场景", 3264), control("Octree", 3274)}},
      {"太阳光晕", visit_mode<CDlgSunObj, PAGE_SUN>, {scene(true), scene(false)}, {}},
      {"天空盒", visit_mode<CDlgSkybox, PAGE_SKYBOX>, {scene(true), scene(false)}, {}},
      {"物体编组", visit_group_editor, {scene(true), scene(false)}, {}},
      {"界面编辑器",
       visit_mode<CDlgUi, PAGE_UI_DESIGNER>,
       {scene(true), scene(false)},
       {control("长宽比 固定", 3292)}},
      {"面板属性",
       visit_property<CDlgPanelProp>,
       {panel("面板甲"), panel("面板乙"), panel("3d area")},
       {control("可见", 3530), control("透明 启用", 3361)}},
      {"太阳光晕编辑器", visit_sun_editor, {flare(0), flare(1), no_flare()}, {control("闪烁动画", 3430)}},
      {"贴图加载格式设定",
       visit_tex_strategy,
       {scene(true), scene(false)},
       {control("依照原始图片大小", 3177), control("限制最大尺寸", 3449)}},
      {"项目设置 运行", visit_project_settings<0>, {scene(true), scene(false)}, {control("窗口大小 固定", 3287)}},
      {"项目设置 启动窗口", visit_project_settings<1>, {scene(true), scene(false)}, {control("显示启动窗口", 3625)}},
  };
}

std::string row_name(const testing::TestParamInfo<Row>& info) {
  static const std::map<std::string, std::string> names = {
      {"材质", "Material"},
      {"其它", "ModelOther"},
      {"相机属性", "Camera"},
      {"雾效", "Fog"},
      {"碰撞", "Collision"},
      {"太阳光晕", "Sun"},
      {"天空盒", "SkyBox"},
      {"物体编组", "GroupEditor"},
      {"界面编辑器", "UiDesigner"},
      {"面板属性", "PanelProperties"},
      {"太阳光晕编辑器", "SunEditor"},
      {"贴图加载格式设定", "TextureStrategy"},
      {"项目设置 运行", "ProjectSettingsRun"},
      {"项目设置 启动窗口", "ProjectSettingsStartup"}};
  return names.at(info.param.page);
}

// The page must read as `want`; the failure lists what differs.
void expect_page(const PageState& want, QWidget* page, const std::string& when, bool values_only = false,
                 const std::vector<std::string>& ignored = {}) {
  const std::string diff = differences(want, read_page(page), values_only, ignored);
  if (!diff.empty()) ADD_FAILURE() << when << ", the page shows otherwise:\n" << diff;
}

TEST_P(PageStateTest, ShowsTheChosenObjectsOwnValuesAfterTogglesAndChoices) {
  const Row& row = GetParam();
  const std::size_t n = row.objects.size();
  ASSERT_GE(n, 2u);
  // Each object as the page shows it when it is the first chosen since the
  // editor started (or the dialog opened).
  std::vector<PageState> fresh(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && !row.objects[i].inside) {
      ASSERT_NO_FATAL_FAILURE(restart(row.objects[i].in_second_scene ? second : first));
    }
    ASSERT_NO_FATAL_FAILURE(on_page(row, row.objects[i], [&](QWidget* page) { fresh[i] = read_page(page); }));
  }
  // Objects the page shows alike could not tell a page that kept the
  // values of the one before.
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_NE(differences(fresh[i], fresh[(i + 1) % n]), "")
        << row.objects[i].name << " and " << row.objects[(i + 1) % n].name << " show alike";
  // Each chosen after another (the first after the last, which the last
  // session showed): the page shows it as when chosen first.
  for (std::size_t k = 0; k < n; ++k) {
    const Choice& object = row.objects[k];
    ASSERT_NO_FATAL_FAILURE(on_page(row, object, [&](QWidget* page) {
      expect_page(fresh[k], page, object.name + " chosen after " + row.objects[(k + n - 1) % n].name);
    }));
  }

  // On each object every switch in turn, then the next object, then this
  // one again.
  std::vector<bool> toggled(row.switches.size(), false);
  for (std::size_t i = 0; i < n; ++i) {
    const Choice& object = row.objects[i];
    const std::size_t j = (i + 1) % n;
    const Choice& next = row.objects[j];
    // What the switches set themselves stays out of later comparisons.
    std::vector<std::string> set;
    auto toggle_each = [&](QWidget* page) {
      expect_page(fresh[i], page, object.name + " chosen again");
      for (std::size_t k = 0; k < row.switches.size(); ++k) {
        const Switch& sw = row.switches[k];
        SCOPED_TRACE(sw.name + " on " + object.name);
        QAbstractButton* b = sw.find(page);
        ASSERT_NE(b, nullptr) << sw.name << " is not on the page";
        if (!b->isVisibleTo(page) || !b->isEnabled()) continue;
        toggled[k] = true;
        set.insert(set.end(), sw.sets.begin(), sw.sets.end());
        const bool was = b->isChecked();
        // Turned the other way, the switch changes what is enabled (and
        // what it sets itself), never the values the page shows.
        std::vector<std::string> changed = set;
        if (qobject_cast<QRadioButton*>(b)) {
          for (QRadioButton* r : b->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            changed.push_back(path_of(page, r));
        } else {
          changed.push_back(path_of(page, b));
        }
        flip(b);
        EXPECT_NE(b->isChecked(), was) << "the click did not turn the switch";
        expect_page(fresh[i], page, "turned the other way", true, changed);
        flip(b);
        EXPECT_EQ(b->isChecked(), was);
        expect_page(fresh[i], page, "turned back", false, set);
      }
    };
    if (object.inside && next.inside) {
      // Objects chosen inside a dialog: one session of it.
      row.visit(*this, [&](QWidget* page) {
        object.choose(*this, page);
        toggle_each(page);
        next.choose(*this, page);
        expect_page(fresh[j], page, next.name + " chosen after " + object.name);
        object.choose(*this, page);
        expect_page(fresh[i], page, object.name + " chosen back", false, set);
      });
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(on_page(row, object, toggle_each));
    ASSERT_NO_FATAL_FAILURE(on_page(row, next, [&](QWidget* page) {
      expect_page(fresh[j], page, next.name + " chosen after " + object.name);
    }));
    ASSERT_NO_FATAL_FAILURE(on_page(row, object, [&](QWidget* page) {
      expect_page(fresh[i], page, object.name + " chosen back", false, set);
    }));
  }
  for (std::size_t k = 0; k < row.switches.size(); ++k)
    EXPECT_TRUE(toggled[k]) << row.switches[k].name << " could be turned on no object";
  // The only questions on the way: whether to keep a scene's changes when
  // another is opened, and a camera's automatic plane turned off.
  for (const std::string& q : asked)
    EXPECT_TRUE(q.find("是否保存") != std::string::npos || q.find("修改这个设置可能导致看不见物体") != std::string::npos)
        << q;
}

INSTANTIATE_TEST_SUITE_P(Pages, PageStateTest, testing::ValuesIn(rows()), row_name);

}  // namespace
