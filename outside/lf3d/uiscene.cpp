/*
 * Keeps the pages of panels that form a scene's 2D interface and moves them to and from pak nodes.
 * The scene owns its pages; a page holds two system panels beside an ordered list of user panels.
 * Rectangles stay fractions until get_ui_aera supplies the pixel area for drawing sizes and
 * picking. Saving and loading walk the same tree: scene, page, panel, then textures and events.
 * The page and scene loaders collect into locals and replace their content only once everything
 * has been read, while a panel is filled in place, so a panel that failed to load has to be
 * dropped.
 */
#include "outside/lf3d/uiscene.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/pak/pakfile.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/skybox.h"
#include "outside/lf3d/world.h"
#include "platform/imageio/imageio.h"
#include "render/texture/texfile.h"
#include "render/vport/vport.h"

using namespace lf3dio;

namespace {
// These tags are written under "LF_TYPE" and compared on load, so changing one makes stored nodes
// unreadable.
const char kStageType[] = "LfUiStage";
const char kUiType[] = "LfUiScene";
// The order matches the arrays of event members in save_panel_to_node and load_panel_from_node,
// which use the same index. Reordering one alone would put events into the wrong slots.
const char* const kPanelEventKeys[4] = {"event1", "event2", "enter_event", "leave_event"};
}  // namespace

// ---------------------------------------------------------------- IPanel

CMyComPtr<IPanel> IPanel::create_panel(CBaseWorld* world, const FRect& frt, std::uint32_t color, ITexture* tex) {
  // Without a texture the panel keeps the empty handle its constructor made.
  auto p = make_com_ptr(new IPanel(world));
  p->set_frt(frt);
  p->panel_color = color;
  if (tex) p->set_tex(tex);
  return p;
}

const char* IPanel::get_panel_type_name(int type) {
  switch (type) {
    case PANEL_PICTURE: return "图片";
    case PANEL_WORK: return "工作区";
    case PANEL_3DAREA: return "三维区域";
    case PANEL_BUTTON: return "按钮";
    case PANEL_SWITCH: return "开关";
    case PANEL_NAVIMAP: return "导航图";
    default: return "";
  }
}

// Both texture handles are filled from the start, and set_tex and set_navi_tex never leave them
// null, because save_panel_to_node calls through them without a test.
IPanel::IPanel(CBaseWorld* world)
    : m_world(world), m_tex(lf3dtex::new_tex(world)), m_navi_tex(lf3dtex::new_tex(world)) {
  class_type = LF_CLASS_PANEL;
  set_name("panel");
}

// The copy gets texture handles and event objects of its own, so editing them on one panel leaves
// the other alone. The navigation model's identifier is copied as it is, so both panels name the
// same model.
IPanel::IPanel(const IPanel& o)
    : IVisItem(o),
      panel_type(o.panel_type),
      panel_color(o.panel_color),
      tile_u(o.tile_u),
      tile_v(o.tile_v),
      uv_address(o.uv_address),
      navi_left(o.navi_left),
      navi_right(o.navi_right),
      navi_top(o.navi_top),
      navi_bottom(o.navi_bottom),
      navi_model(o.navi_model),
      transp_enabled(o.transp_enabled),
      transp_type(o.transp_type),
      transp_alpha(o.transp_alpha),
      alpha_ref(o.alpha_ref),
      src_blend(o.src_blend),
      dst_blend(o.dst_blend),
      m_world(o.m_world),
      m_frt(o.m_frt),
      m_uv_transf(o.m_uv_transf),
      m_tex(lf3dtex::new_tex(o.m_world)),
      m_navi_tex(lf3dtex::new_tex(o.m_world)) {
  m_tex->clone_itexture_from(o.m_tex);
  m_navi_tex->clone_itexture_from(o.m_navi_tex);
  CMyComPtr<IBaseEvent>* mine[4] = {&event1, &event2, &enter_event, &leave_event};
  const CMyComPtr<IBaseEvent>* theirs[4] = {&o.event1, &o.event2, &o.enter_event, &o.leave_event};
  for (int i = 0; i < 4; ++i)
    if (*theirs[i]) *mine[i] = (*theirs[i])->clone();
}

IPanel::~IPanel() = default;

// An unchanged rectangle returns early, so repeated calls with the same value post nothing to the
// world.
void IPanel::set_frt(const FRect& r) {
  if (r == m_frt) return;
  m_frt = r;
  if (m_world) m_world->post_panel_places_changed();
}

void IPanel::set_tex(ITexture* t) { m_tex = t ? CMyComPtr<ITexture>(t) : lf3dtex::new_tex(m_world); }
void IPanel::set_navi_tex(ITexture* t) { m_navi_tex = t ? CMyComPtr<ITexture>(t) : lf3dtex::new_tex(m_world); }

// An identifier that is already set is kept, so calling this again changes nothing.
void IPanel::create_navi_model() {
  if (navi_model.is_zero()) navi_model = CGuid::s_gen_new();
}

// The axes are swapped before the mirroring, so bits 1 and 2 act on the final u and v. With transf
// 5 the point (0.25, 0) first becomes (0, 0.25), then mirroring u gives (1, 0.25).
VEC2 IPanel::uv_of(int transf, float s, float t) {
  float u = (transf & 4) ? t : s;
  float v = (transf & 4) ? s : t;
  if (transf & 1) u = 1.0f - u;
  if (transf & 2) v = 1.0f - v;
  return VEC2(u, v);
}

// Finds the new orientation by trial: the candidate whose corners show what the old orientation
// showed at the points given by before(). Starting from 0, clockwise turns lead to 6, 3, 5 and
// back to 0.
void IPanel::transf_tex_uv(int mode) {
  // What the panel point (s, t) shows after the turn, in terms of what it
  // showed before: a flip or turn of the picture on the panel.
  auto before = [mode](float s, float t) {
    switch (mode) {
      case UV_FLIP_H: return VEC2(1.0f - s, t);
      case UV_FLIP_V: return VEC2(s, 1.0f - t);
      case UV_ROTATE_CW: return VEC2(t, 1.0f - s);
      default: return VEC2(1.0f - t, s);  // counter-clockwise
    }
  };
  // Without this test an unknown mode would reach the default branch above and turn the picture
  // counter-clockwise.
  if (mode < UV_FLIP_H || mode > UV_ROTATE_CCW) return;
  // The eight orientations are told apart by three corners.
  const VEC2 corners[3] = {VEC2(0, 0), VEC2(1, 0), VEC2(0, 1)};
  for (int c = 0; c < 8; ++c) {
    bool same = true;
    for (const VEC2& k : corners) {
      const VEC2 b = before(k.x, k.y);
      const VEC2 want = uv_of(m_uv_transf, b.x, b.y);
      const VEC2 got = uv_of(c, k.x, k.y);
      // Exact comparison of floats works here because the corner coordinates are 0 or 1, and
      // swapping or subtracting from 1 yields 0 or 1 again.
      same = same && want.x == got.x && want.y == got.y;
    }
    if (same) {
      m_uv_transf = c;
      return;
    }
  }
}

// Works from the size stored in the picture file, in pixels of the view. For a 400 x 200 picture,
// an 800 x 600 work area and a rectangle from 0 to 0.5 across, the width is 400 pixels, so the
// height becomes 200 pixels and the bottom is top + 0.333. Turned by 90 degrees, the same picture
// needs 800 pixels of height, and the bottom goes past 1.
FRect IPanel::get_frect_that_aspect_same_with_origin_file(const FRect& frt, ITexture* tex, CBaseVport* view) const {
  const std::string file = tex ? tex->get_tex_filename() : std::string();
  if (file.empty()) return frt;
  platform::imageio::ImageInfo info;
  // A zero size would otherwise end up as a divisor below.
  if (!platform::imageio::read_info_file(file, info) || info.width <= 0 || info.height <= 0) return frt;
  const IRect a = get_ui_aera(view);
  if (a.is_empty()) return frt;
  // A turned picture shows its sides swapped.
  const bool swapped = (m_uv_transf & 4) != 0;
  const float pw = static_cast<float>(swapped ? info.height : info.width);
  const float ph = static_cast<float>(swapped ? info.width : info.height);
  const float width_px = (frt.right - frt.left) * static_cast<float>(a.width());
  FRect out = frt;
  out.bottom = frt.top + width_px * ph / pw / static_cast<float>(a.height());
  return out;
}

void IPanel::adjust_tex_format_on_transp_type_changed() {
  // A texture without a file has no format to change.
  CTexFile* file = m_tex ? m_tex->get_tex_file() : nullptr;
  if (!file) return;
  // Only the kind changes: size, clamps and colour adjustment belong to the
  // file, which other panels and materials may share.
  CTexFileCreateOpt opt = file->get_create_opt();
  opt.set_desired_tex_type(transp_enabled && transp_type == 2 ? TEX_TYPE_COLOR_ALPHA : TEX_TYPE_COLOR);
  if (file->apply_new_format(opt)) file->update_loaded_status_by_ref_parents(1);
}

IRect IPanel::get_ui_aera(CBaseVport* view) {
  if (!view) return IRect();
  const IRect work = view->get_work_aera();
  // The scale is held at 1 or more so that the divisions below cannot divide by zero. At scale 2 a
  // work area 1600 wide becomes 800 client pixels.
  const int s = std::max(view->get_aa_scale(), 1);
  return IRect(work.left / s, work.top / s, work.right / s, work.bottom / s);
}

IRect IPanel::get_screen_rect(CBaseVport* view) const {
  const IRect a = get_ui_aera(view);
  if (a.is_empty()) return IRect();
  FRect f = m_frt;
  f.multiply_crect(a);
  return f.convert_to_crect();
}

// With the work area starting at x = 100 and 800 wide, x = 500 gives 0.5. Nothing is clamped:
// points outside the work area give values below 0 or above 1.
int IPanel::screen_to_local(CBaseVport* view, const IPoint& pt, VEC2& out) {
  const IRect a = get_ui_aera(view);
  if (a.is_empty()) return 0;
  out = VEC2(static_cast<float>(pt.x - a.left) / static_cast<float>(a.width()),
             static_cast<float>(pt.y - a.top) / static_cast<float>(a.height()));
  return 1;
}

// Unlike screen_to_local this does not subtract the area's left and top, since the origin cancels
// out in a difference.
int IPanel::screen_delta_to_local(CBaseVport* view, const IPoint& d, VEC2& out) {
  const IRect a = get_ui_aera(view);
  if (a.is_empty()) return 0;
  out = VEC2(static_cast<float>(d.x) / static_cast<float>(a.width()),
             static_cast<float>(d.y) / static_cast<float>(a.height()));
  return 1;
}

CPakNode* IPanel::save_panel_to_node(CPakNode* parent, const char* name, CSaveOpt* opt) {
  CPakNode* dir = save_visitem_to_node(parent, name);
  if (!dir) return nullptr;
  put_item_long_name(dir, get_name());
  put_frect(dir, "frt", m_frt);
  put_int(dir, "panel_type", panel_type);
  // Colours with a high alpha turn negative as an int; the loader's cast back restores the same
  // bits.
  put_int(dir, "panel_color", static_cast<int>(panel_color));
  put_float(dir, "tile_u", tile_u);
  put_float(dir, "tile_v", tile_v);
  put_int(dir, "uv_address", uv_address);
  put_float(dir, "navi_left", navi_left);
  put_float(dir, "navi_right", navi_right);
  put_float(dir, "navi_top", navi_top);
  put_float(dir, "navi_bottom", navi_bottom);
  put_guid(dir, "navi_model", navi_model);
  put_int(dir, "transp_enabled", transp_enabled);
  put_int(dir, "transp_type", transp_type);
  put_int(dir, "transp_alpha", transp_alpha);
  put_int(dir, "alpha_ref", alpha_ref);
  put_int(dir, "src_blend", src_blend);
  put_int(dir, "dst_blend", dst_blend);
  put_int(dir, "uv_transf", m_uv_transf);
  m_tex->save_texture_to_node(dir, "tex", opt);
  m_navi_tex->save_texture_to_node(dir, "navi_tex", opt);
  IBaseEvent* events[4] = {event1, event2, enter_event, leave_event};
  // An empty slot writes no node, and the loader leaves a slot without a node null.
  for (int i = 0; i < 4; ++i)
    if (events[i]) events[i]->save_event_to_node(dir, kPanelEventKeys[i]);
  return dir;
}

// Stops at the first value that cannot be read, and the fields read before it keep their new
// values. load_stage_from_node therefore loads into a new panel and discards it on 0.
int IPanel::load_panel_from_node(CPakNode* node, const CTexPathInfo* info) {
  if (!is_item_node(node, get_class_name()) || !load_visitem_from_node(node)) return 0;
  int color = static_cast<int>(panel_color);
  if (!get_item_long_name(node, this) || !get_frect(node, "frt", m_frt) || !get_int(node, "panel_type", panel_type) ||
      !get_int(node, "panel_color", color) || !get_float(node, "tile_u", tile_u) ||
      !get_float(node, "tile_v", tile_v) || !get_int(node, "uv_address", uv_address) ||
      !get_float(node, "navi_left", navi_left) || !get_float(node, "navi_right", navi_right) ||
      !get_float(node, "navi_top", navi_top) || !get_float(node, "navi_bottom", navi_bottom) ||
      !get_guid(node, "navi_model", navi_model) || !get_int(node, "transp_enabled", transp_enabled) ||
      !get_int(node, "transp_type", transp_type) || !get_int(node, "transp_alpha", transp_alpha) ||
      !get_int(node, "alpha_ref", alpha_ref) || !get_int(node, "src_blend", src_blend) ||
      !get_int(node, "dst_blend", dst_blend))
    return 0;
  // Reads the four sides as one array starting at left, so they must stay adjacent in FRect. An
  // infinite or NaN side would spread into every pixel conversion.
  if (!is_finite(&m_frt.left, 4)) return 0;
  // Files written before the orientation was kept show the picture as it is.
  int transf = 0;
  if (!get_int(node, "uv_transf", transf)) return 0;
  // Keeps the member within the eight orientations that transf_tex_uv searches; a stored 9, for
  // example, becomes 0.
  m_uv_transf = transf >= 0 && transf < 8 ? transf : 0;
  panel_color = static_cast<std::uint32_t>(color);
  // New handles come first, so a node without "tex" or "navi_tex" leaves an empty texture and not
  // the panel's previous picture.
  m_tex = lf3dtex::new_tex(m_world);
  m_navi_tex = lf3dtex::new_tex(m_world);
  if (CPakNode* t = node->find("tex"))
    if (!lf3dtex::load_tex(m_tex, t, info)) return 0;
  if (CPakNode* t = node->find("navi_tex"))
    if (!lf3dtex::load_tex(m_navi_tex, t, info)) return 0;
  CMyComPtr<IBaseEvent>* targets[4] = {&event1, &event2, &enter_event, &leave_event};
  for (int i = 0; i < 4; ++i) {
    *targets[i] = nullptr;
    if (CPakNode* e = node->find(kPanelEventKeys[i])) {
      auto ev = make_com_ptr(new IBaseEvent());
      if (!ev->load_event_from_node(e)) return 0;
      *targets[i] = ev;
    }
  }
  return 1;
}

// ---------------------------------------------------------------- CUiStage

CUiStage::CUiStage(CBaseWorld* world, const std::string& n) : name(n), m_world(world) { make_default_panels(); }
CUiStage::~CUiStage() = default;

// Covers the system panels as well as the user panels, unlike index_of.
IPanel* CUiStage::find_panel(const CGuid& id) const {
  if (m_work && m_work->get_id() == id) return m_work;
  if (m_3d && m_3d->get_id() == id) return m_3d;
  for (const auto& p : panels)
    if (p->get_id() == id) return p;
  return nullptr;
}

std::vector<IPanel*> CUiStage::get_all_panels() const {
  std::vector<IPanel*> out{m_work, m_3d};
  for (const auto& p : panels) out.push_back(p);
  return out;
}

// Compares addresses, not identifiers, and looks only at the user panels: a system panel gives -1.
int CUiStage::index_of(const IPanel* panel) const {
  for (std::size_t i = 0; i < panels.size(); ++i)
    if (panels[i] == panel) return static_cast<int>(i);
  return -1;
}

std::vector<IVisItem*> CUiStage::pick_panels_by_rt_in_screen(CBaseVport* view, const IRect& rect) const {
  // A rectangle may be dragged in any direction, so its corners are put in order before the
  // containment test.
  const IRect r(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                std::max(rect.top, rect.bottom));
  std::vector<IVisItem*> out;
  for (const auto& p : panels) {
    if (!p->is_visible()) continue;
    const IRect s = p->get_screen_rect(view);
    if (s.is_empty()) continue;  // no work area, or a panel without size
    // The panel has to lie wholly inside, shared edges included: a selection from 10 to 100 takes
    // a panel from 20 to 100, but not one from 20 to 101.
    if (r.left <= s.left && s.right <= r.right && r.top <= s.top && s.bottom <= r.bottom) out.push_back(p);
  }
  return out;
}

IPanel* CUiStage::pick_panel_at(CBaseVport* view, const IPoint& pt) const {
  // Goes backwards because the last panel is drawn on top, so the first hit is the one the user
  // sees.
  for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
    if (!(m_world ? m_world->is_shown(*it) : (*it)->is_visible())) continue;
    const IRect s = (*it)->get_screen_rect(view);
    if (s.is_empty()) continue;
    // Right and bottom are exclusive: of two panels meeting at x = 200, only the right one holds
    // that pixel.
    if (s.left <= pt.x && pt.x < s.right && s.top <= pt.y && pt.y < s.bottom) return *it;
  }
  return nullptr;
}

// User panels are left as they are and may reach outside the work area.
void CUiStage::on_panel_size_changed(IPanel* panel) {
  if (!panel || !panel->is_sys_panel()) return;
  FRect f = panel->get_frt();
  f.normalize_self();
  // Left and top are limited first because right and bottom are then measured from them: -0.2 to
  // 0.5 becomes 0 to 0.5.
  f.left = std::min(std::max(f.left, 0.0f), 1.0f);
  f.top = std::min(std::max(f.top, 0.0f), 1.0f);
  f.right = std::min(std::max(f.right, f.left + 0.001f), 1.0f);
  f.bottom = std::min(std::max(f.bottom, f.top + 0.001f), 1.0f);
  panel->set_frt(f);
}

// Sets no modify flag, so constructing or reading a page does not count as an edit;
// reset_default_panels adds the flag. The rectangles differ from a new panel's default, so set_frt
// notifies the world, which means that constructing a page already calls into its world.
void CUiStage::make_default_panels() {
  panels.clear();
  m_work = IPanel::create_panel(m_world, FRect(0, 0, 1, 1), 0xFF000000u, nullptr);
  m_work->panel_type = PANEL_WORK;
  m_work->set_name("work");
  m_3d = IPanel::create_panel(m_world, FRect(0, 0, 1, 1), 0xFF808080u, nullptr);
  m_3d->panel_type = PANEL_3DAREA;
  m_3d->set_name("3d area");
}

void CUiStage::reset_default_panels() {
  make_default_panels();
  if (m_world) m_world->ui_scene.add_modify_flag(4);
}

// Name and page kind stay with their pages. Only this page's world is marked, and the panels keep
// the world they were made with.
void CUiStage::swap_panels(CUiStage& other) {
  std::swap(m_work, other.m_work);
  std::swap(m_3d, other.m_3d);
  panels.swap(other.panels);
  if (m_world) m_world->ui_scene.add_modify_flag(4);
}

CPakNode* CUiStage::save_stage_to_node(CPakNode* parent, CSaveOpt* opt, const char* node_name) {
  CPakNode* dir = parent ? parent->create_dir_node(node_name, 1) : nullptr;
  if (!dir) return nullptr;
  put_str32(dir, "LF_TYPE", kStageType);
  put_text(dir, "name", name);
  put_int(dir, "page_kind", page_kind);
  // All panels share the node name "panel"; the loader tells them apart by panel_type, and the
  // order of the user panels carries their drawing order.
  m_work->save_panel_to_node(dir, "panel", opt);
  m_3d->save_panel_to_node(dir, "panel", opt);
  for (const auto& p : panels) p->save_panel_to_node(dir, "panel", opt);
  return dir;
}

int CUiStage::load_stage_from_node(CPakNode* node, const CTexPathInfo* info, int flag) {
  if (!node || node->get_node_type() != NODE_DIR) return 0;
  CPakNode* t = node->find("LF_TYPE");
  if (!t || t->get_node_type() != NODE_STR32 || !node->is_type("LF_TYPE", kStageType)) return 0;
  // Name and kind go into locals first, so that a failed read, or flag 0, leaves the page's own
  // values alone.
  std::string n = name;
  int kind = 0;
  if (!get_text(node, "name", n) || !get_int(node, "page_kind", kind)) return 0;
  CMyComPtr<IPanel> work, area;
  std::vector<CMyComPtr<IPanel>> loaded;
  for (CPakNode* c : node->get_children()) {
    if (c->get_name() != "panel") continue;
    auto p = make_com_ptr(new IPanel(m_world));
    if (!p->load_panel_from_node(c, info)) return 0;
    // The first panel of each system kind is the page's; a repeated one
    // would be a second work area, so it is left out.
    if (p->panel_type == PANEL_WORK) {
      if (!work) work = p;
    } else if (p->panel_type == PANEL_3DAREA) {
      if (!area) area = p;
    } else {
      loaded.push_back(p);
    }
  }
  if (!flag) {
    // A style may be taken into a page twice: every panel gets a fresh
    // identifier, and events aimed at a panel of the style follow it.
    std::unordered_map<CGuid, CGuid, CGuidHash> remap;
    // Identifiers are replaced in a complete first pass, since an event may aim at a panel that
    // comes later in the list.
    auto fresh = [&remap](IPanel* p) {
      if (!p) return;
      const CGuid g = CGuid::s_gen_new();
      remap[p->get_id()] = g;
      p->set_id(g);
    };
    fresh(work);
    fresh(area);
    for (auto& p : loaded) fresh(p);
    auto follow = [&remap](IPanel* p) {
      if (!p) return;
      for (IBaseEvent* e : {p->event1.get(), p->event2.get(), p->enter_event.get(), p->leave_event.get()}) {
        if (!e) continue;
        auto it = remap.find(e->target);
        // Targets that are not among the loaded panels keep their identifier.
        if (it != remap.end()) e->target = it->second;
      }
    };
    follow(work);
    follow(area);
    for (auto& p : loaded) follow(p);
  } else {
    name = n;
    page_kind = kind;
  }
  // Defaults are made first and then replaced by what was stored, so a node lacking a system panel
  // still gives a complete page. This also clears the user panels and so has to come before the
  // swap below.
  make_default_panels();
  if (work) m_work = work;
  if (area) m_3d = area;
  panels.swap(loaded);
  if (!flag && m_world) m_world->ui_scene.add_modify_flag(4);
  return 1;
}

// ---------------------------------------------------------------- CUiScene

CUiScene::CUiScene(CBaseWorld* world) : m_world(world) { clear_scene(); }
CUiScene::~CUiScene() = default;

// The scene keeps ownership; the pointers end with their pages, for instance at clear_scene or a
// successful load.
std::vector<CUiStage*> CUiScene::get_all_stages() const {
  std::vector<CUiStage*> out;
  for (const auto& s : m_stages) out.push_back(s.get());
  return out;
}

// A page that does not belong to this scene is ignored, and choosing the active page again sets no
// flag.
void CUiScene::set_active_stage(CUiStage* stage) {
  if (!stage || stage == m_active) return;
  for (const auto& s : m_stages)
    if (s.get() == stage) {
      m_active = stage;
      add_modify_flag(1);
      if (m_world) m_world->post_ui_refresh(4);
    }
}

// Pages are held by unique_ptr, so growth of the vector moves only the handles, and page pointers
// given out earlier stay valid. No modify flag is set here.
CUiStage* CUiScene::add_stage(const std::string& name) {
  m_stages.push_back(std::make_unique<CUiStage>(m_world, name));
  if (!m_active) m_active = m_stages.back().get();
  return m_stages.back().get();
}

IPanel* CUiScene::find_panel(const CGuid& id) const {
  for (const auto& s : m_stages)
    if (IPanel* p = s->find_panel(id)) return p;
  return nullptr;
}

CUiStage* CUiScene::find_stage_of(const IPanel* panel) const {
  for (const auto& s : m_stages)
    if (s->index_of(panel) >= 0) return s.get();
  return nullptr;
}

// m_active has to be null before add_stage, which sets it only when it is null; otherwise it would
// still point at a destroyed page.
void CUiScene::clear_scene() {
  m_stages.clear();
  m_active = nullptr;
  add_stage("page1");
}

// The active pointer has to travel with the list it points into. Modify flags stay with their
// scenes.
void CUiScene::swap_content(CUiScene& o) {
  m_stages.swap(o.m_stages);
  std::swap(m_active, o.m_active);
}

CPakNode* CUiScene::save_to_node(CPakNode* parent, const char* name, CSaveOpt* opt) {
  CPakNode* dir = parent ? parent->create_dir_node(name) : nullptr;
  if (!dir) return nullptr;
  put_str32(dir, "LF_TYPE", kUiType);
  // The active page is stored as its index, 0 when no page matches.
  int active = 0;
  for (std::size_t i = 0; i < m_stages.size(); ++i)
    if (m_stages[i].get() == m_active) active = static_cast<int>(i);
  put_int(dir, "active_stage", active);
  for (const auto& s : m_stages) s->save_stage_to_node(dir, opt);
  return dir;
}

int CUiScene::load_from_node(CPakNode* node, const CTexPathInfo* info) {
  if (!node || node->get_node_type() != NODE_DIR) return 0;
  CPakNode* t = node->find("LF_TYPE");
  if (!t || t->get_node_type() != NODE_STR32 || !node->is_type("LF_TYPE", kUiType)) return 0;
  int active = 0;
  if (!get_int(node, "active_stage", active)) return 0;
  std::vector<std::unique_ptr<CUiStage>> stages;
  for (CPakNode* c : node->get_children()) {
    if (c->get_name() != "stage") continue;
    auto s = std::make_unique<CUiStage>(m_world);
    if (!s->load_stage_from_node(c, info, 1)) return 0;
    stages.push_back(std::move(s));
  }
  // At least one page must exist, because the line setting m_active takes element 0 when the
  // stored index is out of range: with three pages, index 5 selects the first.
  if (stages.empty()) stages.push_back(std::make_unique<CUiStage>(m_world, "page1"));
  m_stages.swap(stages);
  m_active = m_stages[active >= 0 && active < static_cast<int>(m_stages.size()) ? static_cast<std::size_t>(active) : 0].get();
  return 1;
}
