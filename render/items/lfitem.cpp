/*
 * Loads and saves the part of a pak node that scene items share, and gives items their default
 * behaviour. A load resets the values, checks the stored type name against the class code, then
 * hands name, visibility, matrix and box to the virtual setters. A save reads the same values
 * through the virtual getters, so a class that overrides them takes part in both directions. The
 * visible item's load and save each run the base's and stop when it fails. The class code must be
 * set before either, since it picks the name that is compared or written.
 */
#include "render/items/lfitem.h"

#include "render/boxdraw/boxdraw.h"
#include "core/pak/pakfile.h"
#include "platform/gfx/types.h"

std::uint32_t BBOXCOLOR_LAST_SEL = 0xFFFFFFFFu;
std::uint32_t BBOXCOLOR_OTHER_SEL = 0xFF00FF00u;

namespace {

// Indexed by class code minus 1, so the order must follow LF_CLASS_TYPE: LF_CLASS_CAMOBJ is 3 and
// gives entry 2, "ICamObj". The names are stored in scenes; renaming one makes the type check
// refuse nodes saved under the old name.
const char* const kClassNames[] = {"IMesh",  "IModel",  "ICamObj",  "IPanel",     "IAction", "ITape",
                                   "ITapeObj", "ISkybox", "ISunObj", "IGroupItem", "IEvent",  "IFunction"};

// The value of the child when it exists and has the type; a child of
// another type is told about by the pak layer and leaves out untouched.
bool read_value(CPakNode* child, int type, void* out) { return child && child->get_data(type, out) != 0; }

}  // namespace

// ---------------------------------------------------------------- CItemNodes

void CItemNodes::keys(pakscan::Key* out) {
  // Fills exactly kKeys entries; a key added here needs kKeys raised with it, as find sizes its
  // array by that constant.
  out[0] = {"lf_type", &type};
  out[1] = {"id", &id};
  out[2] = {"name", &name};
  out[3] = {"visible", &visible};
  out[4] = {"wts", &wts};
  out[5] = {"box", &box};
  out[6] = {"MESH_MATRIX", &mesh_matrix};
}

void CItemNodes::find(CPakNode* node) {
  pakscan::Key k[kKeys];
  keys(k);
  pakscan::find_children(node, k, kKeys);
}

// ---------------------------------------------------------------- ILfItem

ILfItem::ILfItem() { reset_default(); }

// The identifier is copied too, so both objects carry the same one until one is given another. A
// new field must be added here and in the assignment.
ILfItem::ILfItem(const ILfItem& o)
    : IMyCom(o), class_type(o.class_type), id(o.id), status_value(o.status_value), m_name(o.m_name) {}

ILfItem& ILfItem::operator=(const ILfItem& o) {
  IMyCom::operator=(o);
  class_type = o.class_type;
  id = o.id;
  status_value = o.status_value;
  m_name = o.m_name;
  return *this;
}

ILfItem::~ILfItem() = default;

void ILfItem::set_name(const char* name) { m_name = name ? name : ""; }

std::string ILfItem::get_name() const { return m_name; }

const char* ILfItem::get_class_name(LF_CLASS_TYPE t) {
  // The range test keeps the index within 0 to 11; LF_CLASS_NONE would otherwise give -1.
  if (t >= LF_CLASS_MESH && t <= LF_CLASS_FUNCTION) return kClassNames[t - 1];
  return "err";
}

const char* ILfItem::get_class_name() const { return get_class_name(class_type); }

// Not virtual: called through an ILfItem it resets only the base's values.
void ILfItem::reset_default() {
  id.regen();
  reset_values();
}

void ILfItem::reset_values() {
  m_name = "Noname";
  status_value = 0;
}

int ILfItem::load_lfitem_from_node(CPakNode* node, const char* alt_type) {
  CItemNodes found;
  found.find(node);
  return load_lfitem_from_node(node, found, alt_type);
}

int ILfItem::load_lfitem_from_node(CPakNode* node, const CItemNodes& found, const char* alt_type) {
  reset_values();
  // A refused node still changes the item: its values are back at the defaults and it gets a fresh
  // identifier.
  if (!node ||
      (!pakscan::is_type(found.type, get_class_name()) && !(alt_type && pakscan::is_type(found.type, alt_type)))) {
    id.regen();
    return 0;
  }
  // The stored identifier, or a fresh one where it is missing, unreadable
  // or all zero.
  CGuid g;
  read_value(found.id, NODE_GUID, &g);
  if (g.is_zero()) g.regen();
  id = g;
  std::string name;
  if (found.name && found.name->get_text(NODE_STR32, name)) set_name(name.c_str());
  return 1;
}

CPakNode* ILfItem::save_lfitem_to_node(CPakNode* parent, const char* name) {
  if (!parent) return nullptr;
  CPakNode* dir = parent->create_dir_node(name, 1);
  if (!dir) return nullptr;
  dir->create_data_node("lf_type", NODE_STR32, get_class_name());
  dir->create_data_node("id", NODE_GUID, &id);
  const std::string n = get_name();
  dir->create_data_node("name", NODE_STR32, n.c_str());
  return dir;
}

// ---------------------------------------------------------------- IVisItem

IVisItem::IVisItem() {
  // The base made the identifier and name already.
  reset_vis_values();
}

IVisItem::IVisItem(const IVisItem& o)
    : ILfItem(o),
      m_selected(o.m_selected),
      m_box(o.m_box),
      m_origin(o.m_origin),
      m_wts(o.m_wts),
      m_visible(o.m_visible) {}

IVisItem& IVisItem::operator=(const IVisItem& o) {
  ILfItem::operator=(o);
  m_selected = o.m_selected;
  m_box = o.m_box;
  m_origin = o.m_origin;
  m_wts = o.m_wts;
  m_visible = o.m_visible;
  return *this;
}

IVisItem::~IVisItem() = default;

void IVisItem::reset_default() {
  ILfItem::reset_default();
  reset_vis_values();
}

// Writes the fields directly, not through the virtual setters, and leaves m_origin as it was.
void IVisItem::reset_vis_values() {
  m_visible = 1;
  m_wts.set_identity();
  m_box.set_invalid();
  m_selected = 0;
}

void IVisItem::on_mouse_event(const lfd_mouse_event&, int) {}
// Does nothing: the transform tool leaves the notice out for objects whose class
// keeps this one (see hears_moves there).
void IVisItem::on_coord_changed() {}

// Works in the box's own space, without the world matrix: corners (0, 0, 0) and (2, 4, 6) give (1,
// 2, 3).
VEC IVisItem::get_origin_pos() const {
  const CBox b = get_box();
  return (b.min + b.max) * 0.5f;
}

void IVisItem::set_origin_pos(const VEC& p) { m_origin = p; }

int IVisItem::ray_int(CBaseVport*, const CRay&, float&, void*) { return 0; }

CBox IVisItem::get_box() const { return m_box; }
void IVisItem::set_box(const CBox& b) { m_box = b; }
MAT IVisItem::get_wts() const { return m_wts; }
void IVisItem::set_wts(const MAT& m) { m_wts = m; }
int IVisItem::is_visible() const { return m_visible; }
void IVisItem::set_visible(int v) { m_visible = v; }
void IVisItem::on_selected(int) {}

// The flag is stored first, so on_selected already sees the new state. The hook runs even when the
// flag does not change.
void IVisItem::set_selected(int s) {
  m_selected = s;
  on_selected(s);
}

int IVisItem::load_visitem_from_node(CPakNode* node, const char* alt_type) {
  CItemNodes found;
  found.find(node);
  return load_visitem_from_node(node, found, alt_type);
}

int IVisItem::load_visitem_from_node(CPakNode* node, const CItemNodes& found, const char* alt_type) {
  // Reset before the type check, so a refused node leaves the defaults here as well.
  reset_vis_values();
  if (!load_lfitem_from_node(node, found, alt_type)) return 0;
  int visible = 0;
  if (read_value(found.visible, NODE_INT, &visible)) set_visible(visible);
  MAT m;
  // "MESH_MATRIX" is tried only when "wts" is missing or of another type; with neither, the
  // identity from the reset stays.
  if (read_value(found.wts, NODE_MATRIX, &m) || read_value(found.mesh_matrix, NODE_MATRIX, &m)) set_wts(m);
  CBox b;
  if (read_value(found.box, NODE_BOX, &b)) set_box(b);
  return 1;
}

CPakNode* IVisItem::save_visitem_to_node(CPakNode* parent, const char* name) {
  CPakNode* dir = save_lfitem_to_node(parent, name);
  if (!dir) return nullptr;
  const int visible = is_visible();
  dir->create_data_node("visible", NODE_INT, &visible);
  // Without this key the loader above finds a matrix only under "MESH_MATRIX", which is not
  // written here.
  if (class_type != LF_CLASS_MESH && class_type != LF_CLASS_MODEL) {
    const MAT m = get_wts();
    dir->create_data_node("wts", NODE_MATRIX, &m);
  }
  const CBox b = get_box();
  dir->create_data_node("box", NODE_BOX, &b);
  return dir;
}

MAT IVisItem::get_wts_in_view(CBaseVport*) const { return get_wts(); }

// A batch of one item: add collects the brackets and flush draws them. The view matters only for
// the matrix.
void IVisItem::draw_selection_box(gCore* core, CBaseVport* vport, int last_sel) {
  CBracketBatch brackets(core);
  brackets.add(get_box(), get_wts_in_view(vport), last_sel ? BBOXCOLOR_LAST_SEL : BBOXCOLOR_OTHER_SEL);
  brackets.flush();
}
