// The selection of a world: scene items in selection order, the last one
// the most recently selected (the "active" item). Selecting sets the items'
// selected flags; the selection holds a counted reference to each item, so
// an item removed from its scene stays alive while it is still selected.
#pragma once

#include <list>
#include <set>
#include <unordered_set>
#include <vector>

#include "render/items/lfitem.h"
#include "render/items/mycom.h"

class CBaseWorld;

class CSelection {
 public:
  explicit CSelection(CBaseWorld* world);
  ~CSelection();
  CSelection(const CSelection&) = delete;
  CSelection& operator=(const CSelection&) = delete;

  int size() const { return static_cast<int>(m_items.size()); }
  bool empty() const { return m_items.empty(); }
  // The items in selection order.
  const std::vector<IVisItem*>& get_list() const { return m_items; }
  int is_selected(const IVisItem* item) const;

  // The most recently selected item of the class (0 any), null when none.
  IVisItem* get_last(int class_type = 0, int unused = 0) const;
  // The selected items of the class in selection order (out emptied first).
  void get_type_objs(int class_type, std::vector<IVisItem*>& out) const;

  // replace non-zero: the selection becomes the item alone (null: empty).
  // replace 0: the item is added at the end (moved there when it is in).
  // 1 when the selection changed.
  int set_item(IVisItem* item, int replace);
  // The selection becomes the list (nulls and repeats left out), in its
  // order; 1 when it changed. The second argument is kept for callers.
  int set_by_list(const std::vector<IVisItem*>& list, int unused = 1);
  int set_by_set(const std::set<IVisItem*>& items);
  // Combines the list with the selection by the mouse key flags: none: the
  // list replaces the selection; Ctrl (8): added; Shift (4): removed;
  // Ctrl+Shift: each item toggled. 1 when the selection changed.
  int add_with_flag(const std::vector<IVisItem*>& list, unsigned keyflags, int unused = 1);
  // Removes one item; 1 when it was selected.
  int remove_item(IVisItem* item);
  // Empties the selection; 1 when it held anything. The argument is kept for
  // callers.
  int free(int unused = 0);
  // Makes a selected item the last (active) one; 0 when it is not selected
  // or already last.
  int set_active_sel_item(IVisItem* item, int unused = 1);
  // Drops the items that are no longer in a scene of the world (panels: on
  // a page of its interface).
  int remove_dead_items();

  // Key flag bits of mouse messages.
  static constexpr unsigned MK_SHIFT_FLAG = 4;
  static constexpr unsigned MK_CONTROL_FLAG = 8;

 private:
  void take(IVisItem* item);
  void drop(IVisItem* item);
  int assign(const std::vector<IVisItem*>& items);
  void changed();

  CBaseWorld* m_world;
  std::vector<IVisItem*> m_items;  // each with one reference held
  // The same items, so that asking whether one is selected does not walk
  // a selection of the whole scene.
  std::unordered_set<const IVisItem*> m_set;
};
