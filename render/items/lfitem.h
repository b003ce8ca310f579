// The bases every scene object shares: ILfItem (identity, name, class code,
// its pak node) and IVisItem (what a visible object has in a 3D view:
// visibility, world matrix, bounding box, origin, selection, ray test and
// selection box). The concrete scene classes derive from IVisItem in the
// world library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/math/box.h"
#include "core/math/guid.h"
#include "core/math/irect.h"
#include "core/math/mat.h"
#include "core/math/ray.h"
#include "core/math/vec.h"
#include "core/pakscan/pakscan.h"
#include "render/items/mycom.h"

class CPakNode;
class CBaseVport;
class gCore;

// Kind of a scene object, stored in scenes by the names get_class_name gives.
enum LF_CLASS_TYPE : std::int32_t {
  LF_CLASS_NONE = 0,
  LF_CLASS_MESH = 1,
  LF_CLASS_MODEL = 2,
  LF_CLASS_CAMOBJ = 3,
  LF_CLASS_PANEL = 4,
  LF_CLASS_ACTION = 5,
  LF_CLASS_TAPE = 6,
  LF_CLASS_TAPEOBJ = 7,
  LF_CLASS_SKYBOX = 8,
  LF_CLASS_SUNOBJ = 9,
  LF_CLASS_GROUPITEM = 10,
  LF_CLASS_EVENT = 11,
  LF_CLASS_FUNCTION = 12,
};

// A mouse event as a view hands it to an item: lfcore only passes it on to
// the concrete classes, which give the fields their meaning.
struct lfd_mouse_event {
  int msg = 0;            // which event (button down, up, move, wheel...)
  std::uint32_t flags = 0;  // buttons and modifier keys held
  IPoint pt;              // position in the view's window
};

// The children of an item's node that the item readers take, found in one
// walk together with a reader's own keys (pakscan): ILfItem's "lf_type",
// "id" and "name", IVisItem's "visible", "wts", "MESH_MATRIX" and "box".
// Null where the node has no such child.
struct CItemNodes {
  static constexpr std::size_t kKeys = 7;
  CPakNode* type = nullptr;
  CPakNode* id = nullptr;
  CPakNode* name = nullptr;
  CPakNode* visible = nullptr;
  CPakNode* wts = nullptr;
  CPakNode* mesh_matrix = nullptr;
  CPakNode* box = nullptr;
  // The item keys, bound to these fields, into out[0] ... out[kKeys - 1].
  void keys(pakscan::Key* out);
  // Only the item keys, in one walk.
  void find(CPakNode* node);
};

class ILfItem : public IMyCom {
 public:
  // Class code 0, then reset_default.
  ILfItem();
  // Copies every field, the identifier included; the copy's count is 1.
  ILfItem(const ILfItem& o);
  ILfItem& operator=(const ILfItem& o);

  virtual void set_name(const char* name);
  virtual std::string get_name() const;

  const CGuid& get_id() const { return id; }
  void set_id(const CGuid& g) { id = g; }
  LF_CLASS_TYPE get_class_id() const { return class_type; }
  int get_status_value() const { return status_value; }
  void set_status_value(int v) { status_value = v; }

  // "IMesh" ... "IFunction" for the codes 1 ... 12, "err" for any other.
  const char* get_class_name() const;
  static const char* get_class_name(LF_CLASS_TYPE t);

  // A fresh identifier, the name "Noname", status value 0; the class code
  // stays.
  void reset_default();

  // Resets, then reads the node when its "lf_type" is this class's name (or
  // alt_type when given, ASCII case ignored): 1; any other type: 0 and
  // nothing read. An all-zero or missing identifier is replaced by a fresh
  // one. Missing keys are not reported.
  int load_lfitem_from_node(CPakNode* node, const char* alt_type = nullptr);
  // The same with the item's children already found.
  int load_lfitem_from_node(CPakNode* node, const CItemNodes& found, const char* alt_type = nullptr);
  // A directory `name` under parent (duplicate names allowed) holding
  // "lf_type", "id" and "name"; null when it cannot be made.
  CPakNode* save_lfitem_to_node(CPakNode* parent, const char* name);

  // Read directly by the world and the editor.
  LF_CLASS_TYPE class_type = LF_CLASS_NONE;
  CGuid id;
  int status_value = 0;

 protected:
  ~ILfItem() override;
  // reset_default but the identifier: a reader gives that its value once,
  // from the file or freshly drawn.
  void reset_values();

  std::string m_name;
};

// Selection-box colours, ARGB: the most recently selected item and the others.
extern std::uint32_t BBOXCOLOR_LAST_SEL;
extern std::uint32_t BBOXCOLOR_OTHER_SEL;

class IVisItem : public ILfItem {
 public:
  // The box starts invalid, then reset_default.
  IVisItem();
  IVisItem(const IVisItem& o);
  IVisItem& operator=(const IVisItem& o);

  virtual void on_mouse_event(const lfd_mouse_event& ev, int param);
  virtual void on_coord_changed();
  // The centre of get_box().
  virtual VEC get_origin_pos() const;
  virtual void set_origin_pos(const VEC& p);
  // Hit test for picking: non-zero with the distance along the ray on a hit.
  // The base is never hit.
  virtual int ray_int(CBaseVport* vport, const CRay& ray, float& dist, void* detail);
  virtual CBox get_box() const;
  virtual void set_box(const CBox& b);
  virtual MAT get_wts() const;
  virtual void set_wts(const MAT& m);
  virtual int is_visible() const;
  virtual void set_visible(int v);
  virtual void on_selected(int selected);
  // The world matrix the item stands in as view vport shows it: its own
  // (an item that turns towards the view, turned).
  virtual MAT get_wts_in_view(CBaseVport* vport) const;
  // The box in that matrix as corner brackets, in BBOXCOLOR_LAST_SEL when
  // last_sel is non-zero, else BBOXCOLOR_OTHER_SEL: faintly where hidden
  // behind other geometry, fully where in front. An invalid box draws
  // nothing. (The views draw a selection's brackets together: CBracketBatch.)
  void draw_selection_box(gCore* core, CBaseVport* vport, int last_sel);

  int is_selected() const { return m_selected; }
  // Stores the flag, then on_selected(flag).
  void set_selected(int s);

  // Resets, then reads the item keys and "visible", "wts" (or the older
  // "MESH_MATRIX") and "box", none reported when missing. 0 when the node
  // is of another type.
  int load_visitem_from_node(CPakNode* node, const char* alt_type = nullptr);
  int load_visitem_from_node(CPakNode* node, const CItemNodes& found, const char* alt_type = nullptr);
  // The item's node with "visible", "wts" (not for meshes and models) and
  // "box" appended; null when it cannot be made.
  CPakNode* save_visitem_to_node(CPakNode* parent, const char* name);

 protected:
  ~IVisItem() override;
  // ILfItem's defaults, then visible, identity matrix, invalid box, not
  // selected.
  void reset_default();
  // The visible item's own defaults of reset_default.
  void reset_vis_values();

  int m_selected = 0;
  CBox m_box;
  VEC m_origin{0.0f, 0.0f, 0.0f};
  MAT m_wts;
  int m_visible = 1;
};
