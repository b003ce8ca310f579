// The world's views: CVport (a lfcore view that draws the world through the
// camera object it looks through), CLayout (the four views of the editor's
// layout with their own default cameras) and CViewWnd (a render window
// whose mouse goes to the world's current tool).
#pragma once

#include <memory>

#include "core/math/box.h"
#include "outside/lf3d/camobj.h"
#include "render/items/mycom.h"
#include "render/rwnd/rwnd.h"
#include "render/vport/vport.h"

class CBaseWorld;

class CVport : public CBaseVport {
 public:
  // A view of the world with its own default camera (type 0) looking from
  // `position` (CAM_POSITION).
  CVport(CBaseWorld* world, int index, int position);
  ~CVport() override;

  // The camera of the camera object the view looks through.
  CCamera& get_camera() override;
  void set_camera(const CCamera& cam) override;
  // While the world designs its 2D interface (state 2) or runs the scene
  // (state 5) the view is divided by the interface's work-area settings,
  // never "all same"; otherwise by its own.
  CAeraCfg* get_aera_cfg() override;
  // Draws the world: begin_render, the world's prepare and render, end_render.
  void update_view() override;

  // The camera object the view looks through: its own (type 0) or a placed
  // camera of the scene.
  CMyComPtr<ICamObj> get_def_cam_obj() const { return m_cam_obj; }
  ICamObj* get_own_cam_obj() const { return m_own_cam; }
  // Looks through a placed camera; null goes back to the own camera.
  void set_cam_obj(ICamObj* cam);
  int is_using_own_cam() const { return m_cam_obj == m_own_cam; }

  int get_index() const { return m_index; }
  CBaseWorld* get_world() const { return m_world; }
  // The view's size in pixels (the viewport).
  int get_width() const { return static_cast<int>(get_rect().width); }
  int get_height() const { return static_cast<int>(get_rect().height); }

  // Puts the own camera at the position (CAM_POSITION) looking at the box,
  // far enough to see all of it; an invalid box stands for a cube of 1000
  // about the origin. Orthographic for the positions 1 to 7. Framing a
  // small box, the far plane still reaches the rest of what the view draws.
  void set_def_cam_position(int position, const CBox& box);
  // The camera frames the box (keeping its direction); its far plane
  // reaches the rest of what the view draws as well.
  void zoom_to_box(const CBox& box);
  // The camera frames the selection, or the whole scene when nothing is
  // selected.
  void force_to_zoom_object();

  // The picking ray through a client pixel (from the near to the far plane).
  CRay get_pick_ray(const IPoint& pt);

  // Whether the world draws its editing aids in this view: the ground grid,
  // the placed cameras' shapes, selection boxes and frames, the interface's
  // 3D-area outline, the current tool's drawing and the debug texts. On in a
  // new view (the editor's views); a view for viewers (the player's, the
  // preview's) turns them off and shows the scene alone.
  void set_editing_aids(int on) { m_editing_aids = on ? 1 : 0; }
  int shows_editing_aids() const { return m_editing_aids; }

 protected:
  // The interface's panels are drawn elsewhere in this view: the world tells
  // its pages.
  void on_work_aera_moved() override;

 private:
  // set_def_cam_position with the far plane reaching the box `reach` too.
  void place_own_cam(int position, const CBox& box, const CBox& reach);

  CBaseWorld* m_world;
  int m_index;
  CMyComPtr<ICamObj> m_own_cam;
  CMyComPtr<ICamObj> m_cam_obj;
  int m_editing_aids = 1;
};

class CLayout {
 public:
  static constexpr int kViews = 4;
  explicit CLayout(CBaseWorld* world);
  ~CLayout();
  CLayout(const CLayout&) = delete;
  CLayout& operator=(const CLayout&) = delete;

  // View 0 looks from the top, 1 from the front, 2 from the left, 3 in
  // perspective; null for another index.
  CVport* get(int i) const;
  // The default cameras back at their positions, framing the box.
  void reset_def_cameras(const CBox& box);
  // Copies the projection planes and field of view of cam to every view's
  // own camera (the orthographic setting and the positions stay).
  void sync_some_pars_of_all_def_cameras(const CCamera& cam);
  // The same from a camera object, with its movement speed and automatic
  // speed flag, so that a default camera's speed holds in every view.
  void sync_some_pars_of_all_def_cameras(const ICamObj& cam);

 private:
  std::unique_ptr<CVport> m_views[kViews];
};

// A render window of the world: every mouse event goes to the world's
// current tool, and the tool's repaint bits redraw this view or all views.
// It marks itself as a 3D view for the keyboard filter.
class CViewWnd : public CRenderWindow {
  Q_OBJECT
 public:
  CViewWnd(CBaseWorld* world, QWidget* parent = nullptr);
  CMouseTool* get_mt() override;
  void apply_repaint(int repaint_bits) override;

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  CBaseWorld* m_world;
};
