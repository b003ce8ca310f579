// CGroupTree: the group editor's tree. Each group of the world is a top
// item with its visible members as children. A top item holds its group
// (counted, so it stays valid while shown); a child holds only the member's
// identifier and finds the object in the world when it is used, so a member
// deleted elsewhere is never read.
#pragma once

#include <QList>
#include <QIcon>
#include <QTreeWidget>

#include <string>

#include "core/math/guid.h"

class CBaseWorld;
class IGroupItem;
class IVisItem;

class CGroupTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CGroupTree(QWidget* parent = nullptr);
  ~CGroupTree() override;

  void set_world(CBaseWorld* world) { m_world = world; }
  CBaseWorld* get_world() const { return m_world; }

  // Rebuilds every item from the world's group list; nothing expanded.
  void fill_tree();
  // The current item when it is a group; else, with allow_parent, the
  // group above the current member. Null when there is none.
  QTreeWidgetItem* selected_group_item(bool allow_parent) const;
  IGroupItem* group_of_item(QTreeWidgetItem* item) const;
  // The member's object as the world has it now; null for a group item or
  // a member the world no longer has.
  IVisItem* member_of_item(QTreeWidgetItem* item) const;
  // The member's identifier (zero for a group item).
  CGuid member_id_of_item(QTreeWidgetItem* item) const;
  QTreeWidgetItem* find_group_item(const IGroupItem* group) const;
  QTreeWidgetItem* find_member_item(QTreeWidgetItem* group_item, const CGuid& member) const;
  // Image index by class: model 1, camera 2, panel 3; another class tells
  // the user and gives -1.
  int icon_of_member(const IVisItem* member) const;

  // The commands of the editor's buttons.
  void new_group();
  void delete_group();
  void add_selection_to_group();
  void remove_selection_from_group();
  void select_group_objects();
  void move_member(int swap_type);
  // The end of a label edit with the new text (empty: cancelled).
  void rename_group(QTreeWidgetItem* item, const std::string& text);

 protected:
  // A double click selects the objects and neither expands nor edits.
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QTreeWidgetItem* add_member_item(QTreeWidgetItem* group_item, IVisItem* member);
  // Every group change is saved with the scene.
  void changed();

  CBaseWorld* m_world = nullptr;
  QList<QIcon> m_icons;  // group, model, camera, panel
};
