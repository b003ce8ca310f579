#include "outside/lf3d/selection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/log/busywork.h"
#include "outside/lf3d/world.h"

CSelection::CSelection(CBaseWorld* world) : m_world(world) {}

CSelection::~CSelection() {
  for (IVisItem* i : m_items) drop(i);
}

void CSelection::take(IVisItem* item) {
  item->AddRef();
  item->set_selected(1);
}

void CSelection::drop(IVisItem* item) {
  item->set_selected(0);
  item->Release();
}

void CSelection::changed() {
  if (m_world) m_world->on_selection_changed();
}

int CSelection::is_selected(const IVisItem* item) const { return item && m_set.count(item); }

IVisItem* CSelection::get_last(int class_type, int) const {
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
    if (class_type == 0 || (*it)->get_class_id() == class_type) return *it;
  return nullptr;
}

void CSelection::get_type_objs(int class_type, std::vector<IVisItem*>& out) const {
  out.clear();
  for (IVisItem* i : m_items)
    if (class_type == 0 || i->get_class_id() == class_type) out.push_back(i);
}

int CSelection::assign(const std::vector<IVisItem*>& wanted) {
  std::vector<IVisItem*> items;
  std::unordered_set<IVisItem*> seen;
  items.reserve(wanted.size());
  for (IVisItem* i : wanted)
    if (i && seen.insert(i).second) items.push_back(i);
  if (items == m_items) return 0;
  // Take the new references before the old ones go: an item in both lists
  // must not reach a count of 0 in between.
  for (IVisItem* i : items) i->AddRef();
  for (IVisItem* i : m_items) {
    drop(i);
    CBusyWork::poll();
  }
  m_items = std::move(items);
  m_set.clear();
  m_set.reserve(m_items.size());
  for (IVisItem* i : m_items) {
    i->set_selected(1);
    m_set.insert(i);
    CBusyWork::poll();
  }
  changed();
  return 1;
}

int CSelection::set_item(IVisItem* item, int replace) {
  if (replace) return assign(item ? std::vector<IVisItem*>{item} : std::vector<IVisItem*>{});
  if (!item) return 0;
  std::vector<IVisItem*> items = m_items;
  items.erase(std::remove(items.begin(), items.end(), item), items.end());
  items.push_back(item);
  return assign(items);
}

int CSelection::set_by_list(const std::vector<IVisItem*>& list, int) { return assign(list); }

int CSelection::set_by_set(const std::set<IVisItem*>& items) {
  return assign(std::vector<IVisItem*>(items.begin(), items.end()));
}

int CSelection::add_with_flag(const std::vector<IVisItem*>& list, unsigned keyflags, int) {
  const bool ctrl = (keyflags & MK_CONTROL_FLAG) != 0;
  const bool shift = (keyflags & MK_SHIFT_FLAG) != 0;
  if (!ctrl && !shift) return assign(list);
  // The items in order with the place of each that is in: a removed item
  // leaves a gap, an added one comes at the end, so every item of the list
  // costs the same however large the selection.
  std::vector<IVisItem*> items = m_items;
  std::unordered_map<const IVisItem*, std::size_t> at;
  at.reserve(items.size() + list.size());
  for (std::size_t k = 0; k < items.size(); ++k) at.emplace(items[k], k);
  auto add = [&](IVisItem* i) {
    at[i] = items.size();
    items.push_back(i);
  };
  auto remove = [&](std::unordered_map<const IVisItem*, std::size_t>::iterator it) {
    items[it->second] = nullptr;
    at.erase(it);
  };
  for (IVisItem* i : list) {
    if (!i) continue;
    const auto it = at.find(i);
    const bool in = it != at.end();
    if (ctrl && shift) {
      if (in)
        remove(it);
      else
        add(i);
    } else if (ctrl) {
      if (!in) add(i);
    } else if (in) {
      remove(it);
    }
  }
  // assign leaves the gaps out.
  return assign(items);
}

int CSelection::remove_item(IVisItem* item) {
  if (!is_selected(item)) return 0;
  std::vector<IVisItem*> items = m_items;
  items.erase(std::remove(items.begin(), items.end(), item), items.end());
  return assign(items);
}

int CSelection::free(int) { return assign({}); }

int CSelection::set_active_sel_item(IVisItem* item, int) {
  if (!is_selected(item) || m_items.back() == item) return 0;
  std::vector<IVisItem*> items = m_items;
  items.erase(std::remove(items.begin(), items.end(), item), items.end());
  items.push_back(item);
  return assign(items);
}

int CSelection::remove_dead_items() {
  if (!m_world || m_items.empty()) return 0;
  std::vector<IVisItem*> alive;
  std::vector<IVisItem*> all;
  m_world->get_all_vis_items(all, 0, 0);
  std::unordered_set<IVisItem*> in_scene(all.begin(), all.end());
  for (IVisItem* i : m_items) {
    // Panels live on the pages of the interface, not among the scene's
    // objects: one that a page still holds stays selected.
    const bool on_page = i->get_class_id() == LF_CLASS_PANEL && m_world->ui_scene.find_panel(i->get_id()) == i;
    if (in_scene.count(i) || on_page) alive.push_back(i);
  }
  return assign(alive);
}
