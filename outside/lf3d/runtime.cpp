/*
 * Runs a scene's events on top of the saved scene. Pointer moves, clicks and distance measurements
 * are turned into events, and fire() carries them out; the shown state, click counts, hover and
 * trigger sets live in the run time and not in the objects. Pointer input first goes through
 * item_at, which finds the panel or model under a point. Since an event may switch the camera,
 * pointer moves and clicks end with check_triggers, and the int results are joined with |= so that
 * one repaint covers the whole chain.
 */
#include "outside/lf3d/runtime.h"

#include <algorithm>
#include <vector>

#include "core/log/log.h"
#include "outside/lf3d/world.h"
#include "platform/process/process.h"
#include "render/core/core.h"
#include "render/rwnd/mousetool.h"

namespace {

// The four mouse events of a panel or a model (null for other objects).
struct MouseEvents {
  IBaseEvent* click = nullptr;
  IBaseEvent* second_click = nullptr;
  IBaseEvent* enter = nullptr;
  IBaseEvent* leave = nullptr;
};

// The class id decides the cast. Null and other classes give four null pointers, which fire()
// ignores, so callers need no check of their own.
MouseEvents events_of(const IVisItem* item) {
  MouseEvents e;
  if (!item) return e;
  if (item->get_class_id() == LF_CLASS_MODEL) {
    const auto* m = static_cast<const IModel*>(item);
    e = {m->get_event1(), m->get_event2(), m->get_enter_event(), m->get_leave_event()};
  } else if (item->get_class_id() == LF_CLASS_PANEL) {
    const auto* p = static_cast<const IPanel*>(item);
    e = {p->event1, p->event2, p->enter_event, p->leave_event};
  }
  return e;
}

// Addresses the desktop's opener may be given: a web address and nothing
// else (no local file, no other program's scheme).
bool is_web_address(const std::string& a) {
  std::string lower = a.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(c | 0x20); });
  std::size_t rest = 0;
  if (lower.rfind("http://", 0) == 0)
    rest = 7;
  else if (lower.rfind("https://", 0) == 0)
    rest = 8;
  else
    return false;
  if (a.size() <= rest) return false;
  // Control characters are refused anywhere in the address; bytes from 0x80 up pass, because the
  // test is made on unsigned values.
  return std::none_of(a.begin(), a.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// Whether the item is a panel of that type.
bool is_panel_of(const IVisItem* item, int type) {
  return item && item->get_class_id() == LF_CLASS_PANEL && static_cast<const IPanel*>(item)->panel_type == type;
}

// The box is carried from the object's own space into the world by its matrix.
CBox world_box(const IVisItem* item) { return item->get_box().get_transf(item->get_wts()); }

// Where an object stands: the middle of its box in the world, else the
// origin of its matrix.
VEC origin_of(const IVisItem* item) {
  const CBox b = world_box(item);
  if (b.is_valid()) return b.center();
  const MAT m = item->get_wts();
  // The fourth row of the matrix holds the translation.
  return VEC(m._41, m._42, m._43);
}

}  // namespace

CRunTime::CRunTime(CBaseWorld* world, CVport* view) : m_world(world), m_view(view) {
  if (m_world) m_world->run_time = this;
}

// The world is used here, so it must outlive the run time. Its pointer is cleared only while it
// still names this run, so a newer run that took its place stays registered.
CRunTime::~CRunTime() {
  if (!m_world) return;
  m_world->tape_player_man.remove_all_players();
  if (m_world->run_time == this) m_world->run_time = nullptr;
}

// The order matters: the start-up event comes after the initial camera, so a camera switch in it
// wins, and the triggers are measured last, from wherever the view ended up.
int CRunTime::start() {
  if (!m_world) return 0;
  int r = 0;
  const CGuid& first = m_world->run_cfg.init_cam;
  if (!first.is_zero())
    if (ICamObj* cam = m_world->cam_scene.find_cam(first)) {
      look_through(cam);
      r = 1;
    }
  r |= fire(m_world->run_cfg.get_startup_event());
  r |= check_triggers();
  return r;
}

void CRunTime::look_through(const ICamObj* cam) {
  if (!cam || !m_view) return;
  // The view is first detached from any placed camera, so that it looks through its own camera
  // object, which then takes the copy.
  m_view->set_cam_obj(nullptr);
  m_view->get_own_cam_obj()->copy_cam_settings_from(*cam);
  // Remembered so that position_of can answer with the moving view for this identifier instead of
  // the placed camera, which stays behind.
  m_camera = cam->get_id();
  if (m_world)
    if (CMouseTool* mt = m_world->get_mt()) mt->v_on_active_view_camobj_changed();
}

int CRunTime::is_shown(const IVisItem* item) const {
  if (!item) return 0;
  const auto it = m_shown.find(item->get_id());
  return it != m_shown.end() ? it->second : item->is_visible();
}

// With an active page the panels come first, then the page's 3D area; without one the view's own
// 3D area bounds the search. Points outside the area hit nothing, the right and bottom edges
// counting as outside.
IVisItem* CRunTime::item_at(const IPoint& pt) {
  if (!m_world || !m_view) return nullptr;
  IPoint at = pt;
  if (CUiStage* page = m_world->ui_scene.get_active_stage()) {
    if (IPanel* p = page->pick_panel_at(m_view, pt)) return p;
    // The scene shows in the page's 3D area, projected as the view's own
    // 3D area is: a point of the one is the point of the other at the same
    // place in it.
    IPanel* area = page->get_3d_aera_panel();
    if (!area || !is_shown(area)) return nullptr;
    const IRect r = area->get_screen_rect(m_view);
    if (r.is_empty() || pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom) return nullptr;
    const gfx::ProjViewport v = m_view->get_screen_proj_vport();
    // The half aims at the pixel's middle before scaling. With an area from 100, 200 wide, and a
    // viewport from 0, 400 wide, x = 150 gives 50.5 * 400 / 200 = 101.
    at.x = static_cast<int>(v.x + (static_cast<float>(pt.x - r.left) + 0.5f) * v.width / static_cast<float>(r.width()));
    at.y = static_cast<int>(v.y + (static_cast<float>(pt.y - r.top) + 0.5f) * v.height / static_cast<float>(r.height()));
  } else {
    const IRect& a = m_view->get_3d_aera();
    // The view's area is compared in antialiased pixels, so the client point is scaled first: at
    // scale 2, x = 300 is tested as 600. The pick ray below still takes the unscaled point.
    const int s = std::max(m_view->get_aa_scale(), 1);
    if (pt.x * s < a.left || pt.x * s >= a.right || pt.y * s < a.top || pt.y * s >= a.bottom) return nullptr;
  }
  float t = 0.0f;
  IModel* hit = nullptr;
  return m_world->ray_hit_models(m_view->get_pick_ray(at), t, &hit) ? hit : nullptr;
}

int CRunTime::on_pointer_move(const IPoint& pt) {
  if (!m_world) return 0;
  IVisItem* now = item_at(pt);
  const CGuid id = now ? now->get_id() : CGuid();
  // Moving within one object, or over empty space, fires nothing and measures no triggers.
  if (id == m_hover) return 0;
  // The object left is kept by identifier and looked up again, so one no longer in the scene gives
  // null and simply has no leave event.
  IVisItem* before = m_hover.is_zero() ? nullptr : m_world->find_obj_from_id(m_hover, -1);
  m_hover = id;
  int r = fire(events_of(before).leave);
  r |= fire(events_of(now).enter);
  return r | check_triggers();
}

int CRunTime::on_press(const IPoint& pt) {
  IVisItem* item = item_at(pt);
  const CGuid id = is_panel_of(item, PANEL_BUTTON) ? item->get_id() : CGuid();
  // A repaint is asked for only when the pressed panel changes; a press elsewhere clears the old
  // one.
  if (id == m_pressed) return 0;
  m_pressed = id;
  return 1;
}

int CRunTime::on_release() {
  if (m_pressed.is_zero()) return 0;
  m_pressed = CGuid();
  return 1;
}

int CRunTime::looks_pressed(const IVisItem* panel) const {
  if (!panel) return 0;
  const CGuid& id = panel->get_id();
  return (!m_pressed.is_zero() && id == m_pressed) || m_switched_on.count(id) ? 1 : 0;
}

int CRunTime::on_click(const IPoint& pt) {
  // The pointer is brought here first, so an enter event precedes the click. The object is then
  // looked up anew, because those events may have hidden it or moved the view.
  int r = on_pointer_move(pt);
  IVisItem* item = item_at(pt);
  if (!item) return r;
  if (is_panel_of(item, PANEL_SWITCH)) {
    // erase() answers 0 when the switch was off, and only then is it inserted: one call toggles
    // it.
    if (!m_switched_on.erase(item->get_id())) m_switched_on.insert(item->get_id());
    r |= 1;
  }
  const MouseEvents e = events_of(item);
  // The count starts at 0, so clicks 1 and 3 fire the first event and click 2 the second. Without
  // a second event every click fires the first.
  const int n = ++m_clicks[item->get_id()];
  r |= fire(n % 2 == 0 && e.second_click ? e.second_click : e.click);
  return r | check_triggers();
}

bool CRunTime::position_of(const CGuid& id, VEC& at) const {
  if (!m_world || id.is_zero()) return false;
  // This test must come before the search of placed cameras, or a trigger naming the camera in use
  // would measure its saved place and not the walking view.
  if (m_view && id == m_camera) {
    at = m_view->get_camera().get_eye_pos();
    return true;
  }
  if (ICamObj* c = m_world->cam_scene.find_cam(id)) {
    at = c->cam.get_eye_pos();
    return true;
  }
  if (IModel* m = m_world->model_scene.find_model(id)) {
    at = origin_of(m);
    return true;
  }
  return false;
}

int CRunTime::check_triggers() {
  if (!m_world) return 0;
  int r = 0;
  // The list as it stands: an event never adds or removes models, but
  // holding them keeps each alive whatever it does.
  const std::vector<CMyComPtr<IModel>> models = m_world->model_scene.models;
  for (const auto& m : models) {
    const CGuid id = m->get_id();
    bool inside = false;
    // With the trigger switched off `inside` stays false, so a model that held an object still
    // gets its leave event once.
    if (m->dist_trigger) {
      const VEC centre = origin_of(m);
      const float r2 = m->trigger_radius * m->trigger_radius;
      // Squared lengths avoid a root, and the border counts as inside: radius 3 accepts a squared
      // distance up to 9.
      auto near = [&](const VEC& p) { return (p - centre).lensq() <= r2; };
      if (m->have_flag(MODEL_CAM_TRIGGERS) && m_view) inside = near(m_view->get_camera().get_eye_pos());
      VEC at;
      for (const CGuid& o : m->trigger_objs)
        if (!inside && o != id && position_of(o, at)) inside = near(at);
    }
    const bool was = m_inside.count(id) != 0;
    if (inside == was) continue;
    if (inside) {
      // The set changes before the event fires, and only a change of state reaches this point, so
      // an object that stays near does not fire again. A camera switch made here already counts
      // for the models measured after this one.
      m_inside.insert(id);
      r |= fire(m->get_rtriger_enter_event());
    } else {
      m_inside.erase(id);
      r |= fire(m->get_rtriger_leave_event());
    }
  }
  return r;
}

int CRunTime::fire(const IBaseEvent* e) {
  if (!e || !m_world) return 0;
  switch (e->event_type) {
    case EVT_SWITCH_CAM:
      if (ICamObj* cam = m_world->cam_scene.find_cam(e->target)) {
        look_through(cam);
        return 1;
      }
      return 0;
    case EVT_SHOW_OBJ:
    case EVT_HIDE_OBJ:
      if (!m_world->find_obj_from_id(e->target, -1)) return 0;
      // Only the run's map is written; is_shown prefers it to the object's own visibility.
      // Identifiers unknown to the world were turned away above, so they leave no entry.
      m_shown[e->target] = e->event_type == EVT_SHOW_OBJ ? 1 : 0;
      return 1;
    case EVT_PLAY_MUSIC: return play_sound(e->target, false);
    case EVT_STOP_MUSIC: return play_sound(e->target, true);
    case EVT_OPEN_URL: return open_address(e->param);
    default:
      // EVT_RUN_FUNC: the script language is the world engine's; not run.
      return 0;
  }
}

// Answers 0 in every case, since sound does not change the picture. A failure to play goes to the
// log through report().
int CRunTime::play_sound(const CGuid& id, bool stop) {
  IMusic* music = m_world->music_man.find_music_from_id(id);
  if (!music) return 0;
  if (stop) {
    m_world->tape_player_man.stop_music(music);
    return 0;
  }
  CMyComPtr<ITape> tape = ITape::create_one();
  tape->set_music(music);
  std::string why;
  if (!m_world->tape_player_man.play_tape(tape, 0, why)) report("声音文件无法播放: " + music->get_sound_file() + ", " + why);
  return 0;
}

int CRunTime::open_address(const std::string& address) {
  std::string why;
  if (!is_web_address(address))
    report("网址未打开: " + address + ", 只能打开 http 或 https 网址");
  else if (!platform::process::open_with_desktop(address, &why))
    report("网址未打开: " + address + ", " + why);
  return 0;
}

void CRunTime::report(const std::string& text) const {
  if (m_world && m_world->core && m_world->core->log) m_world->core->log->add_log(log_error, text.c_str());
}
