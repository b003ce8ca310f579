/*
 * Shows the world's groups in a tree and carries out the commands that change them. The world's
 * group list is the master copy: a command changes the group or the list first, then marks the
 * world modified through changed(), and either rebuilds the tree with fill_tree or patches only
 * the affected child rows. A rebuild deletes every item, so code that goes on after it has to look
 * its rows up again. Commands take their target from the current item, which may be a group row or
 * a member row.
 */
#include "editor/panels/group/grouptree.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

#include "outside/lf3d/groupitem.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/iconfun.h"
#include "platform/ui/longnames.h"
#include "platform/ui/ui.h"

namespace {

// One type serves both kinds of row, and a non-null group is what marks a top item. The lookups
// below test just that, so a child must leave group null and a top item must set it.
class GroupTreeItem : public QTreeWidgetItem {
 public:
  CMyComPtr<IGroupItem> group;  // top items
  CGuid member;                 // children
};

// The cast is unchecked, so every item put into this tree has to be created as a GroupTreeItem.
GroupTreeItem* as_item(QTreeWidgetItem* item) { return static_cast<GroupTreeItem*>(item); }

// A group's or a member's name, of any length: the tree shortens it to its
// width, and its tip holds it whole.
void show_name(QTreeWidgetItem* item, const std::string& name) {
  const QString text = QString::fromStdString(name);
  item->setText(0, text);
  item->setToolTip(0, platform::ui::name_tip(text));
}

// Label edits end through the tree: a group takes the new name, and the
// tree never stores the typed text itself.
class LabelDelegate : public QStyledItemDelegate {
 public:
  explicit LabelDelegate(CGroupTree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}
  // The model argument is left unused on purpose. rename_group writes the label itself once the
  // group has taken the name, so a refused edit leaves the old text in the row.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return;
    QTreeWidgetItem* item = m_tree->itemFromIndex(index);
    m_tree->rename_group(item, edit->text().toStdString());
  }

 private:
  CGroupTree* m_tree;
};

void message(const char* text, QWidget* owner) {
  platform::ui::message_box(text, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, owner);
}

}  // namespace

CGroupTree::CGroupTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Double click is left out of the triggers because mouseDoubleClickEvent uses it to select
  // objects.
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  // The view does not take ownership of a delegate; this one is freed with the tree because the
  // tree is its QObject parent.
  setItemDelegate(new LabelDelegate(this));
  setIconSize(QSize(16, 16));
  setStyleSheet(QStringLiteral("QTreeWidget { background: white; }"));
  // The order matters: position 0 is the group picture set in fill_tree, and 1 to 3 are the
  // indices icon_of_member returns.
  for (int id : {357, 387, 389, 401}) m_icons.push_back(iconfun::load_icon(id));
}

CGroupTree::~CGroupTree() = default;

void CGroupTree::changed() {
  if (m_world) m_world->set_modified();
}

int CGroupTree::icon_of_member(const IVisItem* member) const {
  // A null member is treated as LF_CLASS_NONE and so ends in the default branch, with the message
  // and -1.
  switch (member ? member->get_class_id() : LF_CLASS_NONE) {
    case LF_CLASS_MODEL: return 1;
    case LF_CLASS_CAMOBJ: return 2;
    case LF_CLASS_PANEL: return 3;
    default:
      message("group icon err", const_cast<CGroupTree*>(this));
      return -1;
  }
}

// Expects a non-null member and copies its identifier, so the row keeps no pointer to the object.
// The new child is appended last and belongs to the group item.
QTreeWidgetItem* CGroupTree::add_member_item(QTreeWidgetItem* group_item, IVisItem* member) {
  auto* child = new GroupTreeItem();
  child->member = member->get_id();
  show_name(child, member->get_name());
  const int icon = icon_of_member(member);
  // The lower bound catches the -1 of an unknown class; such a row is still added, only without a
  // picture.
  if (icon >= 0 && icon < m_icons.size()) child->setIcon(0, m_icons[icon]);
  child->setFlags(child->flags() | Qt::ItemIsEditable);
  group_item->addChild(child);
  return child;
}

void CGroupTree::fill_tree() {
  // Deletes all items and with them the references they hold on their groups. Item pointers taken
  // before this call are dangling afterwards, and with no world the tree simply stays empty.
  clear();
  if (!m_world) return;
  for (const auto& g : m_world->groups) {
    if (!g) continue;
    auto* item = new GroupTreeItem();
    item->group = g;
    show_name(item, g->get_name());
    if (!m_icons.isEmpty()) item->setIcon(0, m_icons[0]);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    addTopLevelItem(item);
    for (IVisItem* m : g->get_obj_list(-1, 1))
      if (m) add_member_item(item, m);
  }
}

// The pointer is borrowed. It stays valid while the item exists or the world's list still holds
// the group.
IGroupItem* CGroupTree::group_of_item(QTreeWidgetItem* item) const { return item ? as_item(item)->group.get() : nullptr; }

CGuid CGroupTree::member_id_of_item(QTreeWidgetItem* item) const {
  return item && !as_item(item)->group ? as_item(item)->member : CGuid();
}

// The object is looked up on each call and never cached, so the result can turn null between two
// calls.
IVisItem* CGroupTree::member_of_item(QTreeWidgetItem* item) const {
  const CGuid id = member_id_of_item(item);
  if (!m_world || id.is_zero()) return nullptr;
  return m_world->find_obj_from_id(id, -1);
}

QTreeWidgetItem* CGroupTree::selected_group_item(bool allow_parent) const {
  QTreeWidgetItem* cur = currentItem();
  if (!cur) return nullptr;
  if (group_of_item(cur)) return cur;
  if (allow_parent && cur->parent() && group_of_item(cur->parent())) return cur->parent();
  return nullptr;
}

// Compares pointers, not names, so two groups with the same name are told apart.
QTreeWidgetItem* CGroupTree::find_group_item(const IGroupItem* group) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (group_of_item(topLevelItem(i)) == group) return topLevelItem(i);
  return nullptr;
}

// A null group item is accepted, which lets move_member pass on the result of find_group_item
// unchecked.
QTreeWidgetItem* CGroupTree::find_member_item(QTreeWidgetItem* group_item, const CGuid& member) const {
  if (!group_item) return nullptr;
  for (int i = 0; i < group_item->childCount(); ++i)
    if (member_id_of_item(group_item->child(i)) == member) return group_item->child(i);
  return nullptr;
}

// Builds the group from the identifiers of the selected objects. When create_group gives null,
// neither the list nor the modified state is touched.
void CGroupTree::new_group() {
  if (!m_world) return;
  const std::string name = lf3common::get_unused_obj_name("group", m_world->groups);
  const std::vector<CGuid> ids = CBaseWorld::convert_objs_to_guids(m_world->selection.get_list());
  CMyComPtr<IGroupItem> group = IGroupItem::create_group(m_world, name, ids);
  if (!group) return;
  m_world->groups.push_back(group);
  changed();
  fill_tree();
}

void CGroupTree::delete_group() {
  // A member row is not enough here: with false the group itself must be current, so a group is
  // not deleted by way of one of its members.
  QTreeWidgetItem* item = selected_group_item(false);
  if (!m_world || !item) {
    message("Please select group!", this);
    return;
  }
  const CMyComPtr<IGroupItem> group = group_of_item(item);  // held while it leaves the list
  auto& list = m_world->groups;
  list.erase(std::remove(list.begin(), list.end(), group), list.end());
  changed();
  fill_tree();
}

// Adds rows in place instead of calling fill_tree, which would collapse the tree and lose the
// current item.
void CGroupTree::add_selection_to_group() {
  QTreeWidgetItem* item = selected_group_item(true);
  if (!m_world || !item || m_world->selection.empty()) return;
  IGroupItem* group = group_of_item(item);
  bool any = false;
  for (IVisItem* obj : m_world->selection.get_list()) {
    if (!group->add_vis_item(obj->get_id())) continue;  // already in, for one
    add_member_item(item, obj);
    any = true;
  }
  if (any) changed();
}

void CGroupTree::remove_selection_from_group() {
  QTreeWidgetItem* item = selected_group_item(true);
  if (!m_world || !item || m_world->selection.empty()) return;
  IGroupItem* group = group_of_item(item);
  bool any = false;
  for (IVisItem* obj : m_world->selection.get_list()) {
    if (!group->remove_vis_item(obj->get_id())) continue;
    any = true;
    // Deleting a tree item also takes it out of its parent, and deleting null does nothing if the
    // member had no row. The group item was fetched before the loop, so it stays valid even when
    // the current member row is the one deleted.
    delete find_member_item(item, obj->get_id());
  }
  if (any) changed();
}

// A group row gives its whole object list and a member row gives one object. For a member the
// world no longer has, the list stays empty and that empty list is passed to the selection.
void CGroupTree::select_group_objects() {
  QTreeWidgetItem* cur = currentItem();
  if (!m_world || !cur) return;
  std::vector<IVisItem*> objs;
  if (IGroupItem* g = group_of_item(cur)) {
    objs = g->get_obj_list(-1, 1);
  } else if (IVisItem* obj = member_of_item(cur)) {
    objs.push_back(obj);
  }
  objs.erase(std::remove(objs.begin(), objs.end(), nullptr), objs.end());
  m_world->selection.set_by_list(objs, 1);
  m_world->update_all_views();
}

void CGroupTree::move_member(int swap_type) {
  QTreeWidgetItem* cur = currentItem();
  if (!m_world || !cur || group_of_item(cur)) return;
  QTreeWidgetItem* group_item = selected_group_item(true);
  if (!group_item) return;
  IGroupItem* group = group_of_item(group_item);
  // The identifier is copied before fill_tree, because cur and group_item are destroyed there. The
  // group pointer survives the rebuild since the world's list holds a reference.
  const CGuid id = member_id_of_item(cur);
  if (!group->adjust_item_pos(id, swap_type)) return;
  changed();
  fill_tree();
  QTreeWidgetItem* moved = find_member_item(find_group_item(group), id);
  if (!moved) return;
  scrollToItem(moved);
  // Making the moved row current again lets the same command be repeated on the same member.
  setCurrentItem(moved);
  setFocus();
}

void CGroupTree::rename_group(QTreeWidgetItem* item, const std::string& text) {
  if (text.empty()) return;  // an edit ended without a text changes nothing
  IGroupItem* group = group_of_item(item);
  // Member rows are editable too, so an edit of one arrives here and is answered with the message.
  if (!group || item != currentItem()) {
    message("Please select group!", this);
    return;
  }
  // An unchanged name does not mark the world modified.
  if (group->get_name() != text) {
    group->set_name(text.c_str());
    changed();
  }
  show_name(item, text);
}

void CGroupTree::mouseDoubleClickEvent(QMouseEvent* e) {
  // The item under the mouse has to become current first, because select_group_objects reads the
  // current item. A double click on empty space acts on the item that was already current.
  if (QTreeWidgetItem* item = itemAt(e->position().toPoint())) setCurrentItem(item);
  // The base handler is not called, which is what keeps the double click from expanding the row.
  select_group_objects();
  e->accept();
}
