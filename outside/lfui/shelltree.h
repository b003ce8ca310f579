// CShellTree: a tree of folders (no files). The tops are the user's home
// folder and the file system's root; a folder's sub-folders are read when it
// is opened, synchronously, sorted by name, hidden ones left out. Folder
// paths end with '/'.
#pragma once

#include <QTreeWidget>

#include <string>

class CShellTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CShellTree(QWidget* parent = nullptr);

  // Folder icons on the items.
  void EnableImages(bool on = true);
  // Rebuilds the tops (closed, nothing selected).
  void PopulateTree();
  // Opens the tree down to the folder and selects it; false when the folder
  // lies under no top or a level is missing (the deepest one found stays
  // selected).
  bool TunnelTree(const std::string& folder);
  // Fills an item's sub-folders (once; again after PopulateTree).
  void OnFolderExpanding(QTreeWidgetItem* item);
  // The selected folder into `out`; 0 (out untouched) when none is selected.
  int OnFolderSelected(std::string& out) const;
  // The selected folder, "" when none.
  std::string get_selected_folder() const;
  // The folder of an item.
  static std::string folder_of(const QTreeWidgetItem* item);

  // Brings the item into view, and its name with it: a deep folder's name
  // stands right of what a narrow tree shows (each level indents it), so
  // the tree also scrolls across until the name is in view, from its
  // branch mark on where the tree has room for that.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 signals:
  // The user or TunnelTree moved the selection.
  void folder_selection_changed();

 protected:
  // The chosen folder's name stays in view as the tree comes up or
  // changes its size.
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // The pointer on a folder whose name the tree shows only in part (it
  // stands past the tree's edge) shows the whole name as a tool tip.
  bool viewportEvent(QEvent* e) override;

 private:
  QTreeWidgetItem* make_item(const std::string& folder, const QString& text);
  void show_name_of(const QModelIndex& index);
  bool m_images = false;
};
