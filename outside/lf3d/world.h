// CBaseWorld: the world of one scene. It owns the core object (gCore) and,
// once handed over, the device; it holds the scenes, the selection, the
// undo managers, the layout of four views and the current mouse tool, and
// reads and writes the scene file (".lfd", layout in README.md).
//
// The editor's world derives from it (through lfcom's CCommonWorld) and
// overrides the virtual slots through which the world calls back into the
// editor. Every operation runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/math/box.h"
#include "core/math/guid.h"
#include "core/timer/timer.h"
#include "core/unit/unit.h"
#include "outside/lf3d/event.h"
#include "outside/lf3d/groupitem.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lf3d/inputproc.h"
#include "outside/lf3d/movectrl.h"
#include "outside/lf3d/music.h"
#include "outside/lf3d/runcfg.h"
#include "outside/lf3d/scenes.h"
#include "outside/lf3d/selection.h"
#include "outside/lf3d/tapeplayer.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/undoman.h"
#include "outside/lf3d/vport.h"
#include "render/surface/surfacefun.h"

class gCore;
class CD3dFont;
namespace gfx {
class Device;
}
class CDevice;
class CMouseTool;
class CRunTime;
class CSaveOpt;
class CWorldNotices;
class QTimer;
class QWidget;

// Fill modes of api_set_fillmode.
enum LF_FILL_MODE : int { LF_FILL_POINT = 0, LF_FILL_WIRE = 1, LF_FILL_SOLID_WIRE = 2, LF_FILL_SOLID = 3 };

// World states.
enum LF_WORLD_STATE : int { WS_SCENE_EDIT = 1, WS_UI_EDIT = 2, WS_RUN = 5 };

class CBusyWork;

class CBaseWorld {
 private:
  // Made before the members below, which post to it while they are made.
  std::unique_ptr<CWorldNotices> m_mailbox;  // posted refreshes die with the world
  int m_posted_flags = 0;
  bool m_places_notice_posted = false;

 public:
  using vis_list = std::vector<IVisItem*>;

  CBaseWorld();
  CBaseWorld(const CBaseWorld&) = delete;
  CBaseWorld& operator=(const CBaseWorld&) = delete;

  // ---- virtual slots, in this order ----
  // Writes the scene to path (CSaveOpt field 8 non-zero: the selected
  // objects only) and the side files ".ini" and ".script" beside it. 1 on
  // success; otherwise 0 with the reason in the log and no file left behind.
  virtual int save_project(const std::string& path, CSaveOpt* opt);
  // Reads a scene file. A file that is not a scene file or is damaged is
  // refused: 0, the reason in the log, the open scene untouched.
  virtual int open_project(const std::string& path);
  // Empties the scene; the project becomes untitled and unchanged.
  virtual int new_project();
  virtual void on_active_view_changed();
  virtual int execute_cmd(std::uint32_t cmd, std::uint32_t p1, std::uint32_t p2);
  virtual int execute_str_cmd(const std::string& text);
  virtual void prepare_render_in_view(CVport* vp);
  // Takes the device over for good (deleted with the world).
  virtual void init_3d_envment(CDevice* dev);
  virtual void render_in_view(CVport* vp, int flags);
  virtual void frame_move(CTimer* timer);
  // Called by set_mt with the new tool (null when cleared).
  virtual void on_mt_changed(CMouseTool* mt);
  // The editor-wide refresh (flags: 1 properties, 2 selection, 4 objects
  // or groups, -1 everything); the base does nothing.
  virtual void update_ui(int flags);
  virtual void set_view_layout(int split);
  virtual void create_proper_mt_from_active_view();
  virtual void on_sth_created(const vis_list& items);
  virtual void on_sth_deleted(const vis_list& items);
  virtual void on_sth_prop_changed(const vis_list& items);
  virtual ~CBaseWorld();
  virtual void api_close_demo();
  virtual void pop_obj_menu(QWidget* owner);
  virtual void pop_view_menu(QWidget* arg);

  // ---- life ----
  gCore* get_core() const { return core; }
  CDevice* get_device() const { return device; }
  // Non-zero while the world wants another idle pass at once (a walk key
  // held, for instance).
  // While a walk key is held: moves the active view's camera one frame on,
  // measures the run's distance triggers (while a run goes on) and draws
  // the view, then answers 1 (the program asks again at once); 0 otherwise.
  int need_idle_update();

  // ---- views ----
  void set_active_view(CVport* vp);
  CVport* get_active_view() const { return active_view; }
  // Draw the shown views, the active one, one view.
  void update_all_views();
  void update_active_view();
  void update_single_view(CVport* vp);
  // Software anti-aliasing: the view's picture drawn at n times its size as
  // n x n blocks (the camera's block mode, each block the view's size),
  // filtered down to the view's size (each pixel the average of n x n) and
  // shown in the view until its next frame. Returns that picture as a
  // surface in system memory (X8R8G8B8), which the caller lets go; null,
  // with the view untouched, for n below 1, a view without a size, or no
  // usable device. n = 1 is the plain picture.
  SurfacePtr do_aa(CVport* vp, int n);

  // The models view vp draws, in drawing order: the models that show
  // (is_shown) with a mesh to draw, less those wholly outside the view while
  // culling is on (the model scene's vfc_on); the opaque ones first, nearest
  // first while the model scene's front_to_back is on, else in scene order;
  // then the transparent ones in scene order, so they blend over what lies
  // behind.
  // culled (when given) gets the number left out by the culling.
  void get_models_to_draw(CVport* vp, std::vector<IModel*>& out, int* culled = nullptr);
  // The debug lines drawn in view vp's corner, one per display switched on
  // (frame rate, device, eye, the models drawn and culled, the collision
  // scene); "" when every display is off.
  std::string get_debug_text(CVport* vp);

  // ---- mouse tool ----
  CMouseTool* get_mt() const { return m_mt; }
  // The view render_in_view is drawing while it draws the tool's part
  // (v_on_render_in_3d), so a tool draws into every view for that view;
  // null between frames.
  CVport* get_view_in_render() const { return m_view_in_render; }
  // Takes the tool over (the previous one is deleted), puts it in the
  // active view, tells it on_push, then on_mt_changed.
  void set_mt(CMouseTool* mt);
  // Deletes the current tool; on_mt_changed(null).
  void clear_mt();
  // clear_mt, then create_proper_mt_from_active_view.
  void api_reset_mt();

  // ---- picking ----
  // The nearest visible object under the client point of the view (models
  // by their triangles, or their boxes without a mesh; cameras by their
  // boxes); null when none. dist gets the ray parameter of the hit.
  IVisItem* pick_obj_in_view(CVport* vp, const IPoint& pt, float* dist = nullptr);
  IVisItem* pick_obj_by_ray(CVport* vp, const CRay& ray, float* dist);
  // Picks at the cursor and combines the object with the selection by the
  // key flags (CSelection::add_with_flag); nothing picked empties the
  // selection unless Ctrl or Shift is held. While designing the interface
  // (state 2) the pick is the topmost visible user panel of the active page.
  // 1 when the selection changed.
  int update_sels_by_pick_in_view(CVport* vp, unsigned keyflags);
  // The same at a client point of the view.
  int update_sels_by_pick_at(CVport* vp, const IPoint& pt, unsigned keyflags);
  // The first model that shows (is_shown) the ray meets (t its parameter).
  int ray_hit_models(const CRay& ray, float& t, IModel** hit);
  // The same among the models a camera may stand on: those left out when
  // snapping (MODEL_NO_SNAP) are not, nor one the ray starts inside.
  int ray_hit_ground(const CRay& ray, float& t);
  // The height of the first surface straight below the point: of a model
  // that shows (is_shown) and is not left out when snapping, or of the
  // collision scene. 0 when nothing lies below.
  int ground_below(const VEC& pos, float& ground_y);

  // ---- cameras of the views ----
  // The active view goes back to its own camera, placed at the position
  // (CAM_POSITION 0 to 8) framing the scene.
  void api_set_def_cam(int position);
  // The active view looks through the camera object (null: its own).
  void api_switch_cam(ICamObj* cam);
  // The active view looks through the previous (1) or next (0) placed camera.
  void api_shift_cam(int previous);
  // The active view's camera moves faster (1) or slower (0) by the factor.
  void api_adjust_cam_spd(int faster, float factor);
  // Field of view (perspective) or view width (orthographic) grows (1) or
  // shrinks (0) by the factor.
  void api_adjust_view_angle(int wider, float factor);
  // The view (null: every shown view) frames the selection (or the scene).
  void api_best_view_sels(CVport* vp);
  // Records a change of a view's camera object (its camera before) in the
  // view-angle undo manager, as one operation "视角调整" (a caller that
  // moves several views brackets the calls in one operation); a placed
  // camera's change, and its undo and redo, mark the scene changed. The
  // camera moves of a run are the run's own and are not recorded.
  void record_view_angle(ICamObj* obj, const CCamera& before);
  // A camera changed something the save writes of it: when it is a placed
  // camera of the scene, the camera scene is marked changed. A view's own
  // camera and a run's copy of a camera are no part of the scene.
  void camera_changed(const ICamObj* cam);
  // The automatic settings of the camera object view vp looks through, as
  // they stand now: with auto_near and auto_far its clipping planes reach
  // just what the view draws (the models that show, and in a view with
  // helpers the placed cameras and the ground grid), the near plane as far
  // from the eye as the nearest of them allows; with auto_speed its speed
  // follows the scene's size (auto_cam_speed). Called before every frame a
  // view draws; a view with nothing in front of its eye keeps its planes.
  void apply_auto_camera(CVport* vp);
  // The speed of a camera whose speed is automatic: the scene's models
  // crossed along their box's average edge in six seconds (100 for a scene
  // without models, a new camera's speed).
  float get_auto_cam_speed() const;
  // The speed a camera object moves at: its automatic one or its own.
  float get_cam_speed(const ICamObj* obj) const { return obj && obj->auto_speed ? get_auto_cam_speed() : obj ? obj->speed : 100.0f; }
  // The point an orbiting camera (type 3) turns about: the middle of its
  // reference object's box when the scene has that object; false otherwise
  // (and for other types).
  bool get_orbit_center(const ICamObj* obj, VEC& center);
  // Whether the sun is hidden in view vp: the line from the eye to where
  // the sun stands meets a model that shows and is no sky sphere (a model
  // with MODEL_SKY_SPHERE lets the sun and its flares through).
  int is_sun_hidden_in_view(CVport* vp);

  // ---- files ----
  // Merges the objects of another scene file into this one: its models, its
  // cameras (with_cameras non-zero), its groups and the musics and
  // functions they use. Identifiers that this scene already has are
  // replaced by new ones (references follow). select_new non-zero selects
  // the imported objects. 1 on success; a damaged file changes nothing.
  int import_objs(const std::string& path, int with_cameras, int select_new);
  const std::string& get_project_filename() const { return m_project_file; }
  // The system's reason (errno) behind the last save_project that failed
  // writing a file, 0 when it failed for no reason of the system's or did
  // not fail. The save's callers tell a full or read-only disk by it.
  int get_save_error() const { return m_save_error; }
  // The line that said why the last open_project or import_objs failed, as
  // it was logged ("场景文件打开失败: <path>, <reason>!"); "" when the last
  // one succeeded. The editor shows it in a box for a scene the user chose.
  const std::string& get_read_failure() const { return m_read_failure; }
  // Names the project. When path is the file the last whole-scene save went
  // to (through its temporary name) and nothing changed since, the project
  // counts as saved.
  void set_project_filename(const std::string& path);
  int is_project_need_save();
  // Marks the project changed outside the scenes' own flags.
  void set_modified() { m_modified = 1; }

  // ---- items ----
  // The visible item of the identifier and class (-1 any), null when none.
  IVisItem* find_obj_from_id(const CGuid& id, int class_type);
  // The same for a caller that asks for one item again and again (a drag
  // step for every moved item): slot keeps the item's position in its
  // scene's list between calls, so a scene that did not change answers
  // without any lookup.
  IVisItem* find_obj_from_id(const CGuid& id, int class_type, std::size_t& slot) {
    if (class_type == LF_CLASS_MODEL) return model_scene.find_model(id, slot);
    if (class_type == LF_CLASS_CAMOBJ) return cam_scene.find_cam(id, slot);
    return find_obj_from_id(id, class_type);
  }
  // Every visible item of the scenes (models, cameras, panels) in scene
  // order; the two arguments are kept for callers.
  void get_all_vis_items(vis_list& out, int unused1 = 0, int unused2 = 0) const;
  // The bounding box in world space of the visible items of every scene
  // but those whose identifiers are given (0 for none).
  CBox get_world_box_exclude(int s1, int s2, int s3, int s4) const;
  // The ground grid of the editing views around a scene's box: lines `step`
  // apart, `lines` of them on each side of the axes, so it covers the square
  // of half side lines x step about the origin on the ground (y = 0).
  struct GroundGrid {
    float step = 1.0f;
    int lines = 1;
    float half_side() const { return static_cast<float>(lines) * step; }
  };
  static GroundGrid get_ground_grid(const CBox& scene);
  // The box of what the view draws of the world besides the sky: the
  // visible models and placed cameras and, where the view shows it, the
  // ground grid. Invalid when there is nothing.
  CBox get_drawn_box(const CVport* vp) const;
  static std::vector<CGuid> convert_objs_to_guids(const vis_list& items);
  // Copies of the models, cameras and user panels of the list, each with a
  // new identifier, placed after the last of its kind (a panel's copy on top
  // of its page); the selection becomes the copies. The number made.
  int clone_objects(const vis_list& items);
  // Every event of the scene (models, run configuration) for lookups.
  std::vector<IBaseEvent*> get_all_events() const;

  // ---- commands ----
  // Deletes the selected models, cameras and user panels as one undoable
  // operation ("删除"); 1 when anything was deleted.
  int api_del_sels(int record_undo);
  void api_sys_undo_redo(int undo);
  void api_vport_undo_redo(int undo);
  void api_set_fillmode(int mode);
  void api_switch_ground();
  void api_switch_gravity(int how);
  void api_switch_collide(int how);
  // 0 every visible object, 1 none, 2 the others (visible ones); 1 when the
  // selection changed.
  int api_sel_objs(int how);
  // which: 0 the selection, 1 all but the selection, 2 all; show 1 or 0.
  void api_show_objs(int which, int show);
  void api_enable_fog(int on);
  void api_show_fps(int on);

  // ---- state ----
  void set_world_state(int state);
  int get_world_state() const { return world_state; }
  void set_input_processor(IInputProcessor* p) { input_processor = p; }
  IInputProcessor* get_input_processor() const { return input_processor; }
  void set_app_active(int on) { app_active = on; }
  // 1 when the run configuration is usable; otherwise tells the user why
  // (when report is non-zero) and answers 0.
  int check_run_cfg(const CRunCfg& cfg, int report);
  CStartupInfo get_startup_info() const { return m_startup; }
  void set_startup_info(const CStartupInfo& s) {
    m_startup = s;
    set_modified();
  }
  // The scene diagnosis (worldinfo.h): statistics of the objects and
  // faces, the texture files with their sizes and memory, and optimisation
  // suggestions. Reads the texture files' headers.
  std::string get_world_info() const;
  // The start-up information's list part as the scene stands: the counts of
  // objects, faces and vertices (no file is read).
  std::vector<std::string> get_startup_list() const;
  // Shows the start-up window of a start-up information file (written by
  // CStartupInfo::save_startup_info_to_tpk_file) as the player shows it,
  // modally (flag 1), and returns when it is closed: 1 when the user went
  // on, 0 when not; -1 without a window when the file cannot be read (the
  // reason logged).
  int api_show_about(const std::string& path, int flag, QWidget* parent = nullptr);

  // Whether the item shows: its own visibility, or while a run goes on, what
  // the run's events made of it (the run keeps that apart from the scene).
  int is_shown(const IVisItem* item) const;

  // Called by the selection after every change: posts one refresh with 2,
  // so the property pages follow the selection.
  virtual void on_selection_changed();
  // Queues update_ui with the flags on the user-interface thread, never
  // from inside the caller; the flags of a burst gather into one call.
  void post_ui_refresh(int flags);
  // A refresh with these flags ran: a queued one leaves them out (and with
  // none left, does nothing), so a command that refreshes everything
  // itself does not pay for a second refresh of a large scene.
  void ui_refreshed(int flags) { m_posted_flags &= ~flags; }
  // Called wherever the place a panel is drawn at is set (its rectangle,
  // a view's work area): queues one panel_places_changed() of notices()
  // for the whole burst.
  void post_panel_places_changed();
  CWorldNotices* notices() const { return m_mailbox.get(); }

  // ---- members read and written directly ----
  gCore* core = nullptr;  // created and owned by the world
  CDevice* device = nullptr;

  CModelScene model_scene{this};
  CCamScene cam_scene{this};
  CSkyboxScene skybox_scene{this};
  CEnvScene env_scene{this};
  CCollideScene collide_scene{this};
  CConfigScene config_scene{this};
  CUiScene ui_scene{this};
  std::vector<CMyComPtr<IGroupItem>> groups;
  CMusicMan music_man{this};
  CTapePlayerMan tape_player_man;
  CRunCfg run_cfg;

  CLayout layout{this};
  std::vector<CVport*> shown_views;  // filled by the program
  CVport* active_view = nullptr;

  CSelection selection{this};
  CEditUndoMan undo_man;   // edits
  CUndoMan vport_undo_man;  // view angles

  int world_state = WS_SCENE_EDIT;
  int started = 0;  // set to 1 by the program once it is up
  int app_active = 1;
  int state_value = 0;  // a page may save it, set 0 and restore it
  IInputProcessor* input_processor = nullptr;
  // The run of the scene while the player or the preview runs it
  // (runtime.h); set and cleared by the run itself.
  CRunTime* run_time = nullptr;

  // The 3D text font (made with the device) and the work-area settings of
  // the scene's 2D user interface.
  CD3dFont* font = nullptr;
  // The head drawn at the tip of each transform-handle axis: a cone along
  // +x about 20 units long, made with the device. Null before that.
  CMyComPtr<IMesh> arrow_mesh;
  CAeraCfg ui_aera_cfg;
  // The length unit the editor shows sizes in; saved with the scene.
  CUnit unit;

  // Display options.
  int fill_mode = LF_FILL_SOLID;
  int show_ground = 1;
  // Editing aids: 1 selection boxes and frames, 2 helpers (grid, camera
  // shapes, the 3D area's outline while designing the interface).
  int display_flags = 0x3;
  // The editing aids drawn in a view: display_flags where the view shows
  // aids (CVport::set_editing_aids), none in a view for viewers.
  int editing_aids(const CVport* vp) const { return vp && vp->shows_editing_aids() ? display_flags : 0; }
  // Debug texts in the corner of each view: frame rate, device, camera eye.
  int show_fps = 0;
  int show_dev_info = 0;
  int show_cam_coord = 0;
  // Gravity and collision while no view is active (a view's camera object
  // holds its own).
  int gravity_on = 0;
  int collide_on = 0;

  // Walk keys held (CMoveCtrl), one count per direction.
  int move_keys[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Frames the walk has moved a camera so far.
  long walk_frames = 0;

 protected:
  // The parts of a scene file, read or written as one.
  struct SceneSet;
  friend struct SceneSet;
  // With `work`, its steps are set to the models read and the models of
  // the open scene (released once the file is read), and each model read
  // is a step.
  int read_scene_file(const std::string& path, SceneSet& set, std::string& reason, CBusyWork* work = nullptr);
  // With `work`, its steps are set to the models written, and each model
  // written (its textures kept beside the scene with it) is a step.
  int write_scene_file(const std::string& path, int selected_only, CSaveOpt* opt, std::string& reason,
                       CBusyWork* work = nullptr);
  // Writes the ".ini" and ".script" files beside path; 0 with the reason
  // when one of them cannot be written completely.
  int write_side_files(const std::string& path, int selected_only, std::string& reason);
  void read_side_files(const std::string& path);
  void write_view_settings(std::ostream& out) const;
  void take_scene_set(SceneSet& set);
  // The nearest model that shows the ray meets, and its parameter t (left
  // as it was when none); with ground, only those ray_hit_ground takes.
  IModel* nearest_model_hit(const CRay& ray, bool ground, float& t);
  // The models' part of render_in_view.
  void draw_models(CVport* vp);
  // The corner brackets of the selected items the view shows (panels
  // apart), drawn together; those of items wholly outside the view's
  // frustum are left out.
  void draw_selection_boxes(CVport* vp);
  // One frame of walk keys for the camera object: walking, flying or
  // keeping its height (walk_by_keys), or round the point an orbiting
  // camera turns about (orbit_by_keys). step is the way of the frame,
  // turn_step its turn in radians.
  void walk_by_keys(ICamObj* obj, float step, float turn_step);
  void orbit_by_keys(ICamObj* obj, const VEC& center, float step, float turn_step);
  // The sun and its flares in the scene's part of a view, unless a model
  // hides them; a view that shows a flickering sun is drawn again a few
  // dozen times a second while it does.
  void draw_sun(CVport* vp);
  // render_in_view while designing the interface (state 2).
  void draw_ui_design(CVport* vp);
  // One panel over the work area (viewport pixels): colour times texture,
  // tiled, with its address mode and blending.
  void draw_panel(gfx::Device* dev, IPanel* p, const IRect& work);
  // A navigation map's arrow at the view's eye, pointing where it looks.
  void draw_navi_arrow(gfx::Device* dev, CVport* vp, IPanel* p, const IRect& work);
  // The scene's part of render_in_view: sky, ground, models, cameras,
  // selection boxes.
  void draw_scene(CVport* vp);
  // The debug texts of render_in_view.
  void draw_debug_text(CVport* vp);
  // The collision geometry over the scene as a translucent layer, while the
  // model scene's show_collide is on, in the editor's views only.
  void draw_collide_overlay(CVport* vp);
  // Debug lines: the models drawn and culled in the last view drawn; the
  // collision scene's figures.
  std::string model_figures_line() const;
  std::string collide_info_line() const;
  // Empties every scene, the selection and the history. Each model
  // released is a step of `work`, or of the world's own work "关闭场景"
  // (a large scene takes a while to release).
  void clear_world(CBusyWork* work = nullptr);
  // The changed flags of the world and its scenes, in a fixed order.
  std::vector<int> change_flags() const;
  // The project counts as saved as it stands.
  void mark_saved();
  // The path that stands for the scene file a path names: links of its last
  // component followed (a save through a link writes the linked file), then
  // written in its plain form, so that two names of one scene compare equal.
  static std::string normal_path(const std::string& path);

 private:
  CMouseTool* m_mt = nullptr;
  CVport* m_view_in_render = nullptr;
  CTimer m_frame_timer;   // frames of the walk, by platform::clock
  CTimer m_render_timer;  // frames drawn, for the frame rate
  std::string m_project_file;
  int m_modified = 0;
  std::uint64_t m_saved_position = 0;  // undo position at the last save or open
  // The last whole-scene save that went to a temporary name.
  std::string m_pending_target;
  std::uint64_t m_pending_position = 0;
  std::vector<int> m_pending_flags;
  bool m_pending_valid = false;
  int m_save_error = 0;
  std::string m_read_failure;
  CStartupInfo m_startup;
  // The views whose last frame showed something that moves by itself (a
  // flickering sun): the timer draws them again and they say again whether
  // it still moves.
  std::unique_ptr<QTimer> m_anim_timer;
  std::vector<CVport*> m_anim_views;
  void note_animated_view(CVport* vp);
  void draw_animated_views();
};

// Helpers shared with the editor.
namespace lf3common {
// stem followed by the smallest number from 1 that no item of the list has
// as its name ("Camera1", "Camera2"...).
template <class List>
std::string get_unused_obj_name(const std::string& stem, const List& items);
std::string get_unused_obj_name(const std::string& stem, const std::set<std::string>& names);
}  // namespace lf3common

template <class List>
std::string lf3common::get_unused_obj_name(const std::string& stem, const List& items) {
  std::set<std::string> names;
  for (const auto& i : items)
    if (i) names.insert(i->get_name());
  return get_unused_obj_name(stem, names);
}
