// A named group of scene objects, kept by identifier in the world's group
// list. The members are the identifiers; the objects stay in their scenes.
#pragma once

#include <string>
#include <vector>

#include "core/math/guid.h"
#include "render/items/lfitem.h"
#include "render/items/mycom.h"

class CBaseWorld;
class CPakNode;

class IGroupItem : public ILfItem {
 public:
  // Swap types of adjust_item_pos.
  enum { MOVE_UP = 0, MOVE_DOWN = 1, MOVE_TOP = 2, MOVE_BOTTOM = 3 };

  // A new group of the world with the members in the order given (zero and
  // repeated identifiers are left out). The caller appends it to the world's
  // group list.
  static CMyComPtr<IGroupItem> create_group(CBaseWorld* world, const std::string& name,
                                            const std::vector<CGuid>& members);

  explicit IGroupItem(CBaseWorld* world = nullptr);
  IGroupItem(const IGroupItem& o);

  CBaseWorld* get_world() const { return m_world; }
  void set_world(CBaseWorld* w) { m_world = w; }

  const std::vector<CGuid>& get_members() const { return m_members; }
  int is_member(const CGuid& id) const;
  // The member objects of the class (-1 any) in member order, found in the
  // world; with only_existing 0 a missing member gives a null entry.
  std::vector<IVisItem*> get_obj_list(int class_type, int only_existing) const;
  // 1 when added at the end; 0 for the zero identifier or a member already in.
  int add_vis_item(const CGuid& id);
  // 1 when it was a member.
  int remove_vis_item(const CGuid& id);
  // Moves a member up or down one place, or to the top or the bottom;
  // 0 when it is not a member, already there, or the swap type is unknown.
  int adjust_item_pos(const CGuid& id, int swap_type);
  // Drops the members whose objects are no longer in the world.
  void remove_missing_members();

  CPakNode* save_group_to_node(CPakNode* parent, const char* name);
  int load_group_from_node(CPakNode* node);

 protected:
  ~IGroupItem() override;

 private:
  CBaseWorld* m_world = nullptr;
  std::vector<CGuid> m_members;
};
