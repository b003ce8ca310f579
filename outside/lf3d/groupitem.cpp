/*
 * Keeps an ordered list of object identifiers and looks the objects up in the world each time they
 * are asked for, so a member may name an object that is gone. Creating and loading both fill the
 * list through add_vis_item, which keeps it free of zero and repeated identifiers.
 */
#include "outside/lf3d/groupitem.h"

#include <algorithm>

#include "core/pak/pakfile.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/world.h"

using namespace lf3dio;

CMyComPtr<IGroupItem> IGroupItem::create_group(CBaseWorld* world, const std::string& name,
                                               const std::vector<CGuid>& members) {
  auto* g = new IGroupItem(world);
  g->set_name(name.c_str());
  for (const CGuid& id : members) g->add_vis_item(id);
  return make_com_ptr(g);
}

IGroupItem::IGroupItem(CBaseWorld* world) : m_world(world) {
  class_type = LF_CLASS_GROUPITEM;
  set_name("group");
}

// The copy refers to the same world and the same objects; only the identifier list is duplicated.
IGroupItem::IGroupItem(const IGroupItem& o) : ILfItem(o), m_world(o.m_world), m_members(o.m_members) {}

IGroupItem::~IGroupItem() = default;

int IGroupItem::is_member(const CGuid& id) const {
  return std::find(m_members.begin(), m_members.end(), id) != m_members.end();
}

std::vector<IVisItem*> IGroupItem::get_obj_list(int class_type, int only_existing) const {
  std::vector<IVisItem*> out;
  for (const CGuid& id : m_members) {
    IVisItem* item = m_world ? m_world->find_obj_from_id(id, -1) : nullptr;
    // The class filter applies only to objects that were found, so a missing member still gives a
    // null entry when only_existing is 0. Results line up with member positions only for class -1
    // with only_existing 0.
    if (item && class_type != -1 && item->get_class_id() != class_type) continue;
    if (!item && only_existing) continue;
    out.push_back(item);
  }
  return out;
}

int IGroupItem::add_vis_item(const CGuid& id) {
  if (id.is_zero() || is_member(id)) return 0;
  m_members.push_back(id);
  return 1;
}

int IGroupItem::remove_vis_item(const CGuid& id) {
  auto it = std::find(m_members.begin(), m_members.end(), id);
  if (it == m_members.end()) return 0;
  m_members.erase(it);
  return 1;
}

int IGroupItem::adjust_item_pos(const CGuid& id, int swap_type) {
  auto it = std::find(m_members.begin(), m_members.end(), id);
  if (it == m_members.end()) return 0;
  const std::size_t i = static_cast<std::size_t>(it - m_members.begin());
  // Cannot wrap below zero, as a found member means the list is not empty.
  const std::size_t last = m_members.size() - 1;
  switch (swap_type) {
    case MOVE_UP:
      if (i == 0) return 0;
      std::swap(m_members[i], m_members[i - 1]);
      return 1;
    case MOVE_DOWN:
      if (i == last) return 0;
      std::swap(m_members[i], m_members[i + 1]);
      return 1;
    case MOVE_TOP:
      if (i == 0) return 0;
      // Rotating keeps the others in order: moving C to the top of A B C D gives C A B D.
      std::rotate(m_members.begin(), it, it + 1);
      return 1;
    case MOVE_BOTTOM:
      if (i == last) return 0;
      std::rotate(it, it + 1, m_members.end());
      return 1;
    default:
      return 0;
  }
}

void IGroupItem::remove_missing_members() {
  // Without a world every lookup would fail and the whole list would be dropped.
  if (!m_world) return;
  m_members.erase(std::remove_if(m_members.begin(), m_members.end(),
                                 [this](const CGuid& id) { return !m_world->find_obj_from_id(id, -1); }),
                  m_members.end());
}

CPakNode* IGroupItem::save_group_to_node(CPakNode* parent, const char* name) {
  CPakNode* dir = save_lfitem_to_node(parent, name);
  if (!dir) return nullptr;
  put_item_long_name(dir, get_name());
  put_guids(dir, "members", m_members);
  return dir;
}

int IGroupItem::load_group_from_node(CPakNode* node) {
  // Cleared before the checks, so a failed load leaves the group without members. The world
  // pointer is not read from the node.
  m_members.clear();
  if (!is_item_node(node, get_class_name()) || !load_lfitem_from_node(node)) return 0;
  std::vector<CGuid> members;
  if (!get_item_long_name(node, this) || !get_guids(node, "members", members)) return 0;
  for (const CGuid& id : members) add_vis_item(id);
  return 1;
}
