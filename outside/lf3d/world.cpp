/*
 * Keeps a world's scenes, selection, undo history and graphics device in step with each other.
 * Edits change the scene lists directly or through commands held by the undo history, then report
 * through the on_sth_ functions. Whether a save is due comes from two sources, the scenes' change
 * flags and the history's position against the one noted at the last save. Interface refreshes are
 * gathered and posted, so a burst of changes costs one update. Clearing has a fixed order:
 * selection, view cameras and histories let go of items before the scenes are emptied.
 */
#include "outside/lf3d/world.h"
#include "render/atx/atxanim.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/file/filefun.h"
#include "core/log/busywork.h"
#include "core/log/log.h"
#include "platform/clock/clock.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/font/d3dfont.h"
#include "render/material/material.h"
#include "render/texture/texman.h"
#include "outside/lf3d/runtime.h"
#include "outside/lf3d/worldinfo.h"
#include "outside/lf3d/worldnotices.h"
#include "outside/lfmdl/meshgen.h"
#include "render/rwnd/mousetool.h"

IInputProcessor::~IInputProcessor() = default;

namespace {

// Removes items from the scenes on do and puts them back where they were on
// undo; the deleted items live on in the command.
class CDeleteCmd : public CCmd {
 public:
  // User panels, each with the page that holds it.
  struct PagePanels {
    // A plain pointer that keeps no page alive. clear_world empties the undo history before
    // ui_scene, so a command is gone before its page is.
    CUiStage* page;
    std::vector<CMyComPtr<IPanel>> panels;
    // Filled by do_cmd and parallel to panels: pos[k] is where panels[k] stood on the page.
    std::vector<std::size_t> pos;
  };

  // Only stores the lists; the scenes stay as they are until do_cmd runs.
  CDeleteCmd(CBaseWorld* world, std::vector<CMyComPtr<IModel>> models, std::vector<CMyComPtr<ICamObj>> cams,
             std::vector<PagePanels> pages)
      : m_world(world), m_models(std::move(models)), m_cams(std::move(cams)), m_pages(std::move(pages)) {}

  // Positions are noted anew on each run, so a redo stays right for the lists as they then are.
  // The selection is pruned last, since an item counts as dead only once its scene list has lost
  // it.
  int do_cmd() override {
    m_model_pos = remove_from(m_world->model_scene.models, m_models);
    m_cam_pos = remove_from(m_world->cam_scene.cams, m_cams);
    for (PagePanels& p : m_pages) p.pos = remove_from(p.page->panels, p.panels);
    if (!m_pages.empty()) m_world->ui_scene.add_modify_flag(4);
    m_world->selection.remove_dead_items();
    return 1;
  }
  // Relies on the positions from the last do_cmd. Before any do_cmd they are empty and nothing is
  // inserted.
  void undo_cmd() override {
    put_back(m_world->model_scene.models, m_models, m_model_pos);
    put_back(m_world->cam_scene.cams, m_cams, m_cam_pos);
    for (PagePanels& p : m_pages) put_back(p.page->panels, p.panels, p.pos);
  }

 private:
  // The positions the items held, ascending; the items are reordered to match.
  template <class T>
  static std::vector<std::size_t> remove_from(std::vector<CMyComPtr<T>>& list, std::vector<CMyComPtr<T>>& items) {
    // Items are matched by address, not by id, and the set keeps the pass over the list linear.
    std::unordered_set<T*> doomed;
    for (const auto& i : items) doomed.insert(i.get());
    std::vector<std::size_t> pos;
    std::vector<CMyComPtr<T>> kept, taken;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (doomed.count(list[i].get())) {
        pos.push_back(i);
        taken.push_back(list[i]);
      } else {
        kept.push_back(list[i]);
      }
    }
    list.swap(kept);
    // Taken items now follow list order, and an item the list did not hold drops out. From A B C D
    // with items D, B the list becomes A C, the items B, D and the positions 1, 3.
    items.swap(taken);
    return pos;
  }
  template <class T>
  static void put_back(std::vector<CMyComPtr<T>>& list, const std::vector<CMyComPtr<T>>& items,
                       const std::vector<std::size_t>& pos) {
    // Ascending order matters, because each position counts the items already put back before it.
    // With A C left, B goes in at 1 giving A B C, then D at 3 giving A B C D.
    for (std::size_t i = 0; i < items.size() && i < pos.size(); ++i) {
      // A list that has become shorter since the removal gets the item at its end instead of an
      // insert past it.
      const std::size_t at = std::min(pos[i], list.size());
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), items[i]);
    }
  }

  CBaseWorld* m_world;
  std::vector<CMyComPtr<IModel>> m_models;
  std::vector<CMyComPtr<ICamObj>> m_cams;
  std::vector<PagePanels> m_pages;
  std::vector<std::size_t> m_model_pos, m_cam_pos;
};

// A copy undone is the copies deleted, and redone is that deletion undone:
// the copies come back as the same objects where they stood.
class CCloneCmd : public CCmd {
 public:
  // Takes over a deletion that has not run yet; the first undo of the copy runs it and so records
  // the positions that a redo needs.
  explicit CCloneCmd(std::unique_ptr<CDeleteCmd> removal) : m_removal(std::move(removal)) {}

  int do_cmd() override {
    m_removal->undo_cmd();
    return 1;
  }
  void undo_cmd() override { m_removal->do_cmd(); }

 private:
  std::unique_ptr<CDeleteCmd> m_removal;
};

}  // namespace

CBaseWorld::CBaseWorld()
    : m_mailbox(new CWorldNotices()),
      core(new gCore()),
      // The walk's frames are timed by the system's clock, which tests fake.
      m_frame_timer([] { return static_cast<std::int64_t>(platform::clock::seconds() * 1e9); }, 1000000000) {
  // Scenes may hold animated textures: the texture layer learns to read
  // ".atx" files before the first scene loads.
  install_atx_animation();
}

// The timer stops and the tool goes before the scenes are emptied. The tool pointer is nulled at
// once because on_selection_changed tests it.
CBaseWorld::~CBaseWorld() {
  m_anim_timer.reset();
  m_anim_views.clear();
  delete m_mt;
  m_mt = nullptr;
  clear_world();
  groups.clear();
  run_cfg.set_default();
  // Device-dependent objects die before the device, the device before the
  // core it registered with.
  delete font;
  font = nullptr;
  arrow_mesh = nullptr;
  delete device;
  device = nullptr;
  delete core;
  core = nullptr;
}

// Without a caller's progress object a local one is made, counting one step per model, and it
// lasts until the whole clearing is done. The function can run on a world that is already empty.
void CBaseWorld::clear_world(CBusyWork* work) {
  std::optional<CBusyWork> own;
  if (!work)
    work = &own.emplace(core ? core->status : nullptr, static_cast<int>(model_scene.models.size()), "关闭场景");
  selection.free(0);
  // Views looking through a placed camera go back to their own.
  for (int i = 0; i < CLayout::kViews; ++i) layout.get(i)->set_cam_obj(nullptr);
  // Commands hold counted pointers to items and plain pointers to pages, so they must go while the
  // scenes they refer to still exist.
  undo_man.clear();
  vport_undo_man.clear();
  // One model at a time, so that the release counts its steps.
  for (CMyComPtr<IModel>& m : model_scene.models) {
    // The entry stays in the list as null until clear_scene below, so nothing in between may walk
    // the models and expect real ones.
    m = nullptr;
    work->step();
  }
  model_scene.clear_scene();
  cam_scene.clear_scene();
  skybox_scene.clear_scene();
  env_scene.clear_scene();
  ui_scene.clear_scene();
  ui_aera_cfg.set_default();
  collide_scene.clear_scene();
  config_scene.clear_scene();
  groups.clear();
  music_man.clear();
}

// ---------------------------------------------------------------- slots

void CBaseWorld::on_active_view_changed() {}
int CBaseWorld::execute_cmd(std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
int CBaseWorld::execute_str_cmd(const std::string&) { return 0; }
void CBaseWorld::prepare_render_in_view(CVport*) {}

// The world owns the device: a different one replaces and deletes the old, after the font and
// arrow mesh built on it. Calling again with the same device keeps both and only creates what is
// still absent. Null releases everything and is passed on to the views.
void CBaseWorld::init_3d_envment(CDevice* dev) {
  if (dev != device) {
    delete font;
    font = nullptr;
    arrow_mesh = nullptr;
    delete device;
    device = dev;
  }
  if (core) core->device = dev;
  if (dev && dev->get_dev() && !font) {
    font = new CD3dFont(core);
    // A font that fails to initialise is dropped, so font is either usable or null, and a later
    // call tries again.
    if (!font->Init(dev->get_dev(), "Arial", 12, 0)) {
      delete font;
      font = nullptr;
    }
  }
  if (dev && dev->get_dev() && !arrow_mesh) {
    arrow_mesh = IMesh::create_from_sys_mesh(core, meshgen::make_cone(5.0f, 20.0f, 12), nullptr);
    if (arrow_mesh) arrow_mesh->set_mtl(IMaterial::create_empty(core).get());
  }
  for (int i = 0; i < CLayout::kViews; ++i) layout.get(i)->init_3d_envment(dev, 1);
}

void CBaseWorld::on_mt_changed(CMouseTool*) {}
void CBaseWorld::update_ui(int) {}
void CBaseWorld::set_view_layout(int) {}
void CBaseWorld::create_proper_mt_from_active_view() {}
void CBaseWorld::on_sth_created(const vis_list&) {}
void CBaseWorld::on_sth_deleted(const vis_list&) {}
void CBaseWorld::on_sth_prop_changed(const vis_list&) {}
void CBaseWorld::api_close_demo() {}
void CBaseWorld::pop_obj_menu(QWidget*) {}
void CBaseWorld::pop_view_menu(QWidget*) {}
// The tool hears of the change immediately, while the interface refresh waits in the queue.
void CBaseWorld::on_selection_changed() {
  if (m_mt) m_mt->v_on_world_sel_changed();
  post_ui_refresh(2);
}

void CBaseWorld::post_ui_refresh(int flags) {
  // Nonzero flags mean a call is already waiting and will pick up the new bits too. Posting 2 and
  // then 4 gives a single update_ui(6).
  const bool queued = m_posted_flags != 0;
  m_posted_flags |= flags;
  if (queued || !m_mailbox) return;
  // The mailbox dies with the world, and a call queued on it with it.
  platform::ui::post(m_mailbox.get(), [this]() {
    // The flags are taken and cleared before update_ui runs, so a refresh asked for inside it
    // queues a fresh call and is not lost.
    const int f = m_posted_flags;
    m_posted_flags = 0;
    if (f) update_ui(f);
  });
}

// Many moves before the queue runs give one signal. The mark is lowered before the signal goes
// out, so a receiver that moves panels can post another.
void CBaseWorld::post_panel_places_changed() {
  if (m_places_notice_posted || !m_mailbox) return;
  m_places_notice_posted = true;
  platform::ui::post(m_mailbox.get(), [this]() {
    m_places_notice_posted = false;
    emit m_mailbox->panel_places_changed();
  });
}


// ---------------------------------------------------------------- project state

int CBaseWorld::new_project() {
  clear_world();
  for (int i = 0; i < CLayout::kViews; ++i) layout.get(i)->set_cam_obj(nullptr);
  layout.reset_def_cameras(CBox());
  run_cfg.set_default();
  m_startup.set_default();
  unit.set_default();
  if (core && core->tex_man) core->tex_man->install_strategy(CTexStrategy());
  m_project_file.clear();
  // Comes last: the steps above may raise change flags, and the history position noted must be
  // that of the emptied history.
  mark_saved();
  return 1;
}

// The pending save counts only if the normalised path, the history position and all change flags
// still match. An edit made after that save therefore keeps the project due for saving. The
// pending record is spent whatever the outcome.
void CBaseWorld::set_project_filename(const std::string& path) {
  m_project_file = path;
  // The program names the project after the file it just saved under a
  // temporary name: that save was of this project after all.
  if (m_pending_valid && !path.empty() && normal_path(path) == m_pending_target &&
      m_pending_position == undo_man.get_position() && m_pending_flags == change_flags())
    mark_saved();
  m_pending_valid = false;
}

// The list is compared as a whole with the one kept for a pending save. A scene added here must
// also be cleared in mark_saved, or the project would stay due for saving.
std::vector<int> CBaseWorld::change_flags() const {
  return {m_modified,
          model_scene.get_modify_flag(),
          cam_scene.get_modify_flag(),
          skybox_scene.get_modify_flag(),
          env_scene.get_modify_flag(),
          collide_scene.get_modify_flag(),
          config_scene.get_modify_flag(),
          ui_scene.get_modify_flag()};
}

// Clears each flag that change_flags reads and notes where the history stands. An undo from there
// makes the project due for saving, and the matching redo brings it back to saved.
void CBaseWorld::mark_saved() {
  m_modified = 0;
  model_scene.clear_modify_flag();
  cam_scene.clear_modify_flag();
  skybox_scene.clear_modify_flag();
  env_scene.clear_modify_flag();
  collide_scene.clear_modify_flag();
  config_scene.clear_modify_flag();
  ui_scene.clear_modify_flag();
  m_saved_position = undo_man.get_position();
  m_pending_valid = false;
}

int CBaseWorld::is_project_need_save() {
  // Flags cover changes made outside the undo history; the position below covers those recorded in
  // it.
  for (int f : change_flags())
    if (f) return 1;
  return undo_man.get_position() != m_saved_position ? 1 : 0;
}

// Makes two spellings of one file comparable. If following links yields nothing, the given path is
// used. The last step works on the text alone, turning a/b/../c into a/c.
std::string CBaseWorld::normal_path(const std::string& path) {
  if (path.empty()) return path;
  std::string file = filefun::follow_links(path);
  if (file.empty()) file = path;
  return std::filesystem::path(file).lexically_normal().string();
}

// ---------------------------------------------------------------- items

IVisItem* CBaseWorld::find_obj_from_id(const CGuid& id, int class_type) {
  // Both -1 and 0 search every kind, in the order models, cameras, panels, and the first match is
  // returned.
  if (class_type == -1 || class_type == 0 || class_type == LF_CLASS_MODEL)
    if (IModel* m = model_scene.find_model(id)) return m;
  if (class_type == -1 || class_type == 0 || class_type == LF_CLASS_CAMOBJ)
    if (ICamObj* c = cam_scene.find_cam(id)) return c;
  if (class_type == -1 || class_type == 0 || class_type == LF_CLASS_PANEL)
    if (IPanel* p = ui_scene.find_panel(id)) return p;
  return nullptr;
}

// Replaces what out held. Interface panels are not included, so selecting or showing "all" objects
// through this list leaves them alone. The two numbers are ignored.
void CBaseWorld::get_all_vis_items(vis_list& out, int, int) const {
  out.clear();
  model_scene.get_vis_items(out);
  cam_scene.get_vis_items(out);
}

CBox CBaseWorld::get_world_box_exclude(int s1, int s2, int s3, int s4) const {
  // The four ids are merged as bits, so their order is free and 0 fills an unused place. Only
  // models and cameras are ever measured.
  const int excluded = s1 | s2 | s3 | s4;
  CBox box;
  const CBaseScene* scenes[] = {&model_scene, &cam_scene};
  vis_list items;
  for (const CBaseScene* s : scenes) {
    if (s->get_scene_id() & excluded) continue;
    items.clear();
    s->get_vis_items(items);
    // Each item's box is carried through its transform before it is added. Hidden items do not
    // count, and with none visible the box stays as constructed.
    for (IVisItem* i : items)
      if (i->is_visible()) box += i->get_box().get_transf(i->get_wts());
  }
  return box;
}

CBox CBaseWorld::get_drawn_box(const CVport* vp) const {
  CBox box = get_world_box_exclude(SCENE_SKYBOX, SCENE_UI, 0, 0);
  if (show_ground && (editing_aids(vp) & 2)) {
    // The grid is sized without the cameras, so one placed far away does not enlarge it. A half
    // side of 500 adds a flat square from -500 to 500 at height 0.
    const float half = get_ground_grid(get_world_box_exclude(SCENE_CAM, SCENE_SKYBOX, SCENE_UI, 0)).half_side();
    box += CBox(VEC(-half, 0.0f, -half), VEC(half, 0.0f, half));
  }
  return box;
}

std::vector<CGuid> CBaseWorld::convert_objs_to_guids(const vis_list& items) {
  std::vector<CGuid> out;
  out.reserve(items.size());
  // Null entries are skipped, so the result can be shorter than the input and indexes need not
  // correspond.
  for (IVisItem* i : items)
    if (i) out.push_back(i->get_id());
  return out;
}

int CBaseWorld::clone_objects(const vis_list& items) {
  std::vector<CMyComPtr<IModel>> models;
  std::vector<CMyComPtr<ICamObj>> cams;
  std::vector<CDeleteCmd::PagePanels> pages;
  vis_list made;
  for (IVisItem* i : items) {
    if (!i) continue;
    if (i->get_class_id() == LF_CLASS_MODEL) {
      auto copy = make_com_ptr(new IModel(*static_cast<IModel*>(i)));
      // The copy starts with its source's id and selected mark. It needs an id of its own to be
      // found apart from the source, and is marked selected only by set_by_list below.
      copy->set_id(CGuid::s_gen_new());
      copy->set_selected(0);
      model_scene.models.push_back(copy);
      models.push_back(copy);
      made.push_back(copy);
    } else if (i->get_class_id() == LF_CLASS_CAMOBJ) {
      auto copy = make_com_ptr(new ICamObj(*static_cast<ICamObj*>(i)));
      copy->set_id(CGuid::s_gen_new());
      copy->set_selected(0);
      // A camera's name tells it from the others wherever one is chosen:
      // the copy takes the name's stem and the first number free.
      std::string stem = copy->get_name();
      // "Cam12" loses its digits and becomes "Cam", then takes the first free number. A name made
      // of digits alone is kept whole as the stem, so "12" can become "121".
      const std::size_t digits = stem.find_last_not_of("0123456789");
      if (digits != std::string::npos) stem.erase(digits + 1);
      copy->set_name(lf3common::get_unused_obj_name(stem, cam_scene.cams).c_str());
      // Joining the scene before the next item is handled makes this name count as used, so two
      // cameras copied together get different numbers.
      cam_scene.cams.push_back(copy);
      cams.push_back(copy);
      made.push_back(copy);
    } else if (i->get_class_id() == LF_CLASS_PANEL) {
      auto* panel = static_cast<IPanel*>(i);
      CUiStage* page = ui_scene.find_stage_of(panel);
      if (!page) continue;  // a system panel, or one no page holds
      auto copy = make_com_ptr(new IPanel(*panel));
      copy->set_id(CGuid::s_gen_new());
      copy->set_selected(0);
      page->panels.push_back(copy);
      ui_scene.add_modify_flag(4);
      // One entry per page, as the deletion command needs for its positions to restore the order.
      auto it = std::find_if(pages.begin(), pages.end(), [page](const auto& p) { return p.page == page; });
      if (it == pages.end()) it = pages.insert(pages.end(), CDeleteCmd::PagePanels{page, {}, {}});
      it->panels.push_back(copy);
      made.push_back(copy);
    }
  }
  if (made.empty()) return 0;
  // One undo step takes all the copies away again; the scene counts as
  // changed through the undo history, so undoing the copy after a save
  // leaves it unchanged.
  if (undo_man.is_enable()) {
    auto removal = std::make_unique<CDeleteCmd>(this, std::move(models), std::move(cams), std::move(pages));
    undo_man.begin_operation("复制");
    // The copies already stand in their lists. Running the command at this point would add
    // nothing, since its deletion has recorded no positions yet.
    undo_man.do_command(new CCloneCmd(std::move(removal)), 0);
    undo_man.end_operation();
  } else {
    set_modified();
  }
  selection.set_by_list(made, 1);
  on_sth_created(made);
  return static_cast<int>(made.size());
}

// Gives plain pointers without ownership, nulls left out. An event reachable from two places is
// listed twice.
std::vector<IBaseEvent*> CBaseWorld::get_all_events() const {
  std::vector<IBaseEvent*> out;
  for (const auto& m : model_scene.models)
    for (IBaseEvent* e : m->get_events())
      if (e) out.push_back(e);
  for (CUiStage* s : ui_scene.get_all_stages())
    for (IPanel* p : s->get_all_panels())
      for (IBaseEvent* e : {p->event1.get(), p->event2.get(), p->enter_event.get(), p->leave_event.get()})
        if (e) out.push_back(e);
  if (run_cfg.startup_event) out.push_back(run_cfg.startup_event);
  return out;
}

// ---------------------------------------------------------------- commands

int CBaseWorld::api_del_sels(int record_undo) {
  // Items are first gathered under counted pointers, because the deletion prunes the very
  // selection being walked and takes them out of their scenes.
  std::vector<CMyComPtr<IModel>> models;
  std::vector<CMyComPtr<ICamObj>> cams;
  std::vector<CDeleteCmd::PagePanels> pages;
  vis_list gone;
  for (IVisItem* i : selection.get_list()) {
    // The scene must find this same object under its id; an item no longer in the scene is passed
    // over.
    if (i->get_class_id() == LF_CLASS_MODEL && model_scene.find_model(i->get_id()) == i) {
      models.emplace_back(static_cast<IModel*>(i));
    } else if (i->get_class_id() == LF_CLASS_CAMOBJ && cam_scene.find_cam(i->get_id()) == i) {
      cams.emplace_back(static_cast<ICamObj*>(i));
    } else if (i->get_class_id() == LF_CLASS_PANEL) {
      // System panels are parts of their page, never deleted.
      auto* panel = static_cast<IPanel*>(i);
      CUiStage* page = ui_scene.find_stage_of(panel);
      if (!page) continue;
      // Panels of one page must share an entry. Removing A and B from page A B in two entries
      // would note position 0 for both, and undo would bring them back as B A.
      auto it = std::find_if(pages.begin(), pages.end(), [page](const auto& p) { return p.page == page; });
      if (it == pages.end()) it = pages.insert(pages.end(), CDeleteCmd::PagePanels{page, {}, {}});
      it->panels.emplace_back(panel);
      gone.push_back(panel);
    }
  }
  if (models.empty() && cams.empty() && pages.empty()) return 0;
  // Must come before the lists are moved into the command, which leaves them empty.
  for (const auto& m : models) gone.push_back(m);
  for (const auto& c : cams) gone.push_back(c);
  auto* cmd = new CDeleteCmd(this, std::move(models), std::move(cams), std::move(pages));
  // With history on, the command is handed over and its position shows the change. Otherwise the
  // command is run and deleted here, and the world has to be marked modified by hand.
  if (record_undo && undo_man.is_enable()) {
    undo_man.begin_operation("删除");
    undo_man.do_command(cmd, 1);
    undo_man.end_operation();
  } else {
    cmd->do_cmd();
    delete cmd;
    set_modified();
  }
  on_sth_deleted(gone);
  return 1;
}

void CBaseWorld::api_sys_undo_redo(int undo) {
  if (undo) {
    if (undo_man.can_undo()) undo_man.undo();
  } else if (undo_man.can_redo()) {
    undo_man.redo();
  }
  // Undoing a copy or redoing a deletion can take selected items out of the scenes.
  selection.remove_dead_items();
}

void CBaseWorld::api_vport_undo_redo(int undo) {
  if (undo) {
    if (vport_undo_man.can_undo()) vport_undo_man.undo();
  } else if (vport_undo_man.can_redo()) {
    vport_undo_man.redo();
  }
}

void CBaseWorld::api_set_fillmode(int mode) {
  if (mode >= LF_FILL_POINT && mode <= LF_FILL_SOLID) fill_mode = mode;
}

void CBaseWorld::api_switch_ground() { show_ground = !show_ground; }

namespace {
// 2 toggles, other values set on (nonzero) or off.
void switch_flag(int& flag, int how) { flag = how == 2 ? !flag : (how ? 1 : 0); }
}  // namespace

// Gravity and collision are settings of the walking camera the active view
// looks through: its gravity is its walking flag, as the camera page shows
// it. Other cameras have neither; without a view the world's own flags
// take them.
void CBaseWorld::api_switch_gravity(int how) {
  CMyComPtr<ICamObj> cam = active_view ? active_view->get_def_cam_obj() : CMyComPtr<ICamObj>();
  if (!cam) {
    switch_flag(gravity_on, how);
    return;
  }
  if (cam->get_cam_type() != CAM_WALK) return;
  // The old values tell whether anything really changed. Toggling a camera with both at 0 gives 1
  // and 1 and is reported; setting gravity on where both are 1 is not. Switching gravity off
  // leaves collision as it was.
  const int walking = cam->walking, collision = cam->collision;
  switch_flag(cam->walking, how);
  // A camera that walks collides, as choosing "walk" on its page says.
  if (cam->walking) cam->collision = 1;
  // Both are saved with the camera.
  if (cam->walking != walking || cam->collision != collision) camera_changed(cam);
}

// Follows api_switch_gravity but touches collision alone, so a camera can keep walking with its
// collision off.
void CBaseWorld::api_switch_collide(int how) {
  CMyComPtr<ICamObj> cam = active_view ? active_view->get_def_cam_obj() : CMyComPtr<ICamObj>();
  if (!cam) {
    switch_flag(collide_on, how);
    return;
  }
  if (cam->get_cam_type() != CAM_WALK) return;
  const int collision = cam->collision;
  switch_flag(cam->collision, how);
  if (cam->collision != collision) camera_changed(cam);
}

// 0 selects everything visible and 2 inverts the selection among visible items. Other values leave
// the wanted list empty, which clears the selection.
int CBaseWorld::api_sel_objs(int how) {
  vis_list all, wanted;
  get_all_vis_items(all, 0, 0);
  if (how == 0) {
    for (IVisItem* i : all)
      if (i->is_visible()) wanted.push_back(i);
  } else if (how == 2) {
    for (IVisItem* i : all)
      if (i->is_visible() && !selection.is_selected(i)) wanted.push_back(i);
  }
  return selection.set_by_list(wanted, 1);
}

// For which, 0 means the selected items, 1 the unselected and 2 both.
void CBaseWorld::api_show_objs(int which, int show) {
  vis_list all;
  get_all_vis_items(all, 0, 0);
  for (IVisItem* i : all) {
    const bool sel = selection.is_selected(i) != 0;
    if (which == 2 || (which == 0 && sel) || (which == 1 && !sel)) i->set_visible(show ? 1 : 0);
  }
  // This change bypasses the undo history, so a flag has to record it. One scene's flag is enough
  // for is_project_need_save, even when only cameras were switched.
  model_scene.add_modify_flag(1);
}

void CBaseWorld::api_enable_fog(int on) {
  env_scene.fog_on = on ? 1 : 0;
  env_scene.add_modify_flag(1);
}

void CBaseWorld::api_show_fps(int on) { show_fps = on ? 1 : 0; }

// ---------------------------------------------------------------- state

int CBaseWorld::is_shown(const IVisItem* item) const {
  if (!item) return 0;
  // While a run exists it decides what is shown, in place of the item's own visible flag.
  return run_time ? run_time->is_shown(item) : item->is_visible();
}

void CBaseWorld::set_world_state(int state) {
  // Set before the loop, because a view picks its work-area settings by this state.
  world_state = state;
  // Entering or leaving the designer changes which settings divide the views.
  for (int i = 0; i < CLayout::kViews; ++i)
    if (CVport* v = layout.get(i)) {
      // The view's size includes the antialiasing scale, while the division wants client pixels:
      // 1600 at scale 2 gives 800. The lower limit of 1 prevents a division by zero.
      const int scale = std::max(v->get_aa_scale(), 1);
      v->update_aera_for_client_size(v->get_width() / scale, v->get_height() / scale);
    }
}

int CBaseWorld::check_run_cfg(const CRunCfg& cfg, int report) {
  // Only the first problem found is told. A window of 10 x 10 passes and 9 x 600 does not, while
  // full screen skips the size test. A zero camera id means none was chosen and is accepted.
  std::string why;
  if (!cfg.full_screen && (cfg.width < 10 || cfg.height < 10))
    why = "运行窗口太小: " + std::to_string(cfg.width) + " x " + std::to_string(cfg.height) + "!";
  else if (!cfg.init_cam.is_zero() && !cam_scene.find_cam(cfg.init_cam))
    why = "初始相机不存在, 请重新设置初始相机!";
  if (why.empty()) return 1;
  if (core) core->log->add_log(log_error, why.c_str());
  // The report flag governs only this message box; the log entry above does not depend on it.
  if (report) platform::ui::message_box(why, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
  return 0;
}

std::string CBaseWorld::get_world_info() const {
  return worldinfo::compose(worldinfo::gather_scene(*this), worldinfo::gather_textures(*this));
}

std::vector<std::string> CBaseWorld::get_startup_list() const {
  return worldinfo::count_lines(worldinfo::gather_scene(*this));
}

// ---------------------------------------------------------------- helpers

std::string lf3common::get_unused_obj_name(const std::string& stem, const std::set<std::string>& names) {
  // Counting from 1 fills the lowest gap: with "Cam1" and "Cam3" taken, the stem "Cam" gives
  // "Cam2". The set is finite, so a free number is reached.
  for (unsigned n = 1;; ++n) {
    std::string name = stem + std::to_string(n);
    if (!names.count(name)) return name;
  }
}
