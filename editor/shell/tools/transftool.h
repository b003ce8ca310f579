// The transform mouse tool: a three-axis handle at the centre of the
// selection that moves, rotates, scales or mirrors the selected objects.
// It draws the handle, finds the axis under the pointer and hands every
// other mouse input to camera navigation.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/guid.h"
#include "core/math/mat.h"
#include "core/math/vec.h"
#include "outside/lfcom/camcontrol.h"

class CDlgCoordPan;
class IVisItem;

// The handle as shown: the items it moves and its axes, each L long.
struct GizmoFrame {
  int coord_system = 0;  // 0 local, 1 world, 2 screen
  std::vector<IVisItem*> items;
  VEC center{0.0f, 0.0f, 0.0f};
  VEC axis[3] = {VEC(1, 0, 0), VEC(0, 1, 0), VEC(0, 0, 1)};
};

// Shared by every transform tool and both option panels; they outlive tools.
extern int g_coord_system;   // 0 local, 1 world, 2 screen
extern int g_uniform_scale;  // scale all three axes together

class CMtTransfMesh : public CCamControl {
 public:
  enum Mode { MODE_MOVE = 0, MODE_ROTATE = 1, MODE_SCALE = 2, MODE_MIRROR = 3 };

  // The tool name of a mode ("" for an unknown one); the name is the tool's
  // identity for the tool buttons.
  static const char* name_of(int mode);
  // Makes the tool of that mode the world's mouse tool; null (nothing
  // changed) when it already is.
  static CMtTransfMesh* Start(CBaseWorld* world, int mode);

  CMtTransfMesh(CBaseWorld* world, int mode, CBaseVport* view);
  ~CMtTransfMesh() override;

  long v_on_lbutton_down(unsigned flags, IPoint pt) override;
  long v_on_lbutton_up(unsigned flags, IPoint pt) override;
  long v_on_rbutton_down(unsigned flags, IPoint pt) override;
  long v_on_rbutton_up(unsigned flags, IPoint pt) override;
  long v_on_mbutton_down(unsigned flags, IPoint pt) override;
  long v_on_mbutton_up(unsigned flags, IPoint pt) override;
  long v_on_mouse_move(unsigned flags, IPoint pt) override;
  void v_on_world_sel_changed() override;
  void v_on_active_view_changed(CBaseVport* view) override;
  void update_ui(int flags) override;
  void v_on_render_in_3d(gfx::Device* dev) override;

  virtual void UpdateGizmo(CBaseVport* view);

  void RefreshFromSelection();
  void SetCoordSystem(int system);
  // Axis bits under the cursor (0, 1, 2, 4 or 7).
  int HitTest();
  // The same for a point in the view's client pixels.
  int HitTestAt(IPoint pt);
  // Draws the handle into the view, its axes as long as that view asks.
  void DrawGizmo(CBaseVport* view, int highlight);

  // ---- drag and apply ----
  // Starts a drag on the hovered axes at the pointer point.
  void BeginDrag(IPoint pt);
  // One drag step to the pointer point.
  void DragStep(IPoint cur);
  // The delta for the pointer at cur, measured on the snapshot; *value gets
  // the shown figure when there is one (untouched otherwise).
  MAT DragMatrix(const GizmoFrame& snapshot, int bits, IPoint cur, float* value);
  // Puts the saved matrices back and applies M to the saved objects; true
  // when every saved object was still in the world and got it.
  bool ApplyDelta(const MAT& m);
  void NotifyMoved();
  void EndDrag();
  void CancelDrag();
  // Records the saved and current matrices as one undoable operation, which
  // refreshes the editor and draws the views; false when none could be
  // recorded (the editor refreshed, the views left to the caller).
  bool CommitTransform();
  void SaveMatrices();
  void RestoreMatrices();
  // The panel's numeric edits: live steps replace each other, the last one
  // (live 0) commits.
  void ApplyNumeric(int axis, float value, int live);
  MAT NumericMatrix(int axis, float value);
  void MirrorSelection(int axis);
  MAT MirrorMatrix(int axis);
  // The figure of the last drag step (distance, degrees or factor).
  float get_drag_value() const { return m_drag_value; }

  int get_mode() const { return m_mode_kind; }
  int get_hover_axes() const { return m_hover_axes; }
  bool is_dragging() const { return m_dragging != 0; }
  const GizmoFrame& get_gizmo() const { return m_gizmo; }

 protected:
  // World length of one pixel at the point, seen from the view's camera:
  // the handle is 116 of them long and a move goes one of them per pixel
  // the pointer goes along the axis. A parallel view's pixel is exact; a
  // perspective view's comes from the eye's distance and the field of view.
  static float PixelFactor(CBaseVport* view, const VEC& point);
  static VEC ComputeCenter(const std::vector<IVisItem*>& items);
  // The gizmo's axes for its centre as it stands (UpdateGizmo less the
  // centre).
  void UpdateAxes(CBaseVport* view);
  // The axes of the handle g as the view shows it (its centre and
  // coordinate system as they stand).
  static void AxesFor(CBaseVport* view, const GizmoFrame& g, VEC (&axis)[3]);
  void DrawAxis(CBaseVport* view, const VEC& center, const VEC (&axis)[3], int i, bool highlighted);
  // The tool's panel when it is the move, rotate or scale panel.
  CDlgCoordPan* coord_pan() const;

  // Each saved object with its identifier, so a selection that changes
  // during an edit never moves a matrix onto another object.
  struct SavedItem {
    IVisItem* item;
    CGuid id;
    // The item's position in its scene's list when last found there: a
    // scene that did not change answers without a lookup.
    std::uint32_t slot;
    std::int16_t class_type;  // kept apart: a dead item is never dereferenced
    // The item is exactly a model, whose set_wts is IVisItem's: called
    // directly, without the virtual call.
    bool plain_model;
  };
  // The object is still the one of the world under its identifier.
  bool alive(SavedItem& s) const;
  // M with every delta from a degenerate gizmo turned into the identity.
  static MAT finite_or_identity(const MAT& m);

  // The saved objects and, apart in the same order, their matrices: a drag
  // step reads the start matrices as one contiguous run.
  std::vector<SavedItem> m_saved_items;
  std::vector<MAT> m_saved_wts;
  // The saved objects, in order, whose on_coord_changed can do anything.
  std::vector<IVisItem*> m_saved_hearing;
  // The centre of the saved objects at their saved matrices, and the
  // version of the gizmo's item list they were saved from: while that list
  // stands and every saved object takes a drag step's delta, the centre
  // takes the same delta, with no walk over the objects.
  VEC m_saved_center{0.0f, 0.0f, 0.0f};
  unsigned m_saved_items_version = 0;
  unsigned m_items_version = 0;
  float m_drag_value = 0.0f;
  int m_dragging = 0;
  int m_mode_kind;
  GizmoFrame m_gizmo;
  GizmoFrame m_drag_gizmo;
  int m_hover_axes = 0;
  // The axes the drag under way started on: a selection change clears the
  // hover state, never the drag.
  int m_drag_axes = 0;
  IPoint m_drag_start;
  QCursor m_cursor_active;
  QCursor m_cursor_idle;
};
