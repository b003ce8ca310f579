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

 signals:
  // The user or TunnelTree moved the selection.
  void folder_selection_changed();

 private:
  QTreeWidgetItem* make_item(const std::string& folder, const QString& text);
  bool m_images = false;
};
