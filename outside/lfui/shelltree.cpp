/*
 * Shows folders as a tree that reads each level from disk only when it is needed. Items carry
 * their full path and a mark telling whether their children were read; OnFolderExpanding() checks
 * that mark, whether reached by the user opening an item or by TunnelTree() walking down a path.
 * PopulateTree() has to run first, as TunnelTree() starts from the top items it makes. Scrolling,
 * showing and resizing also shift the view sideways to keep a name in sight.
 */
#include "outside/lfui/shelltree.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/ui/longnames.h"

namespace {

constexpr int kFolderRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

std::string with_slash(std::string p) {
  // An empty path becomes "/". The closing slash lets paths be compared as prefixes: "/home/ab/"
  // does not start with "/home/a/".
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

}  // namespace

CShellTree::CShellTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // A long folder name is shown whole: the column is as wide as the widest
  // name shown, and the tree scrolls sideways when that is wider than it.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setRootIsDecorated(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemExpanded, this, &CShellTree::OnFolderExpanding);
  connect(this, &QTreeWidget::itemSelectionChanged, this, &CShellTree::folder_selection_changed);
}

// Affects items made from now on, so call it before PopulateTree().
void CShellTree::EnableImages(bool on) { m_images = on; }

QTreeWidgetItem* CShellTree::make_item(const std::string& folder, const QString& text) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, kFolderRole, QString::fromStdString(folder));
  item->setData(0, kFilledRole, false);
  // An unread folder has no children yet; without the forced indicator it could not be opened, and
  // so never read.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (m_images) item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
  return item;
}

void CShellTree::PopulateTree() {
  // Keeps clear() from announcing a selection change during the rebuild.
  const QSignalBlocker block(this);
  clear();
  const std::string home = with_slash(QDir::homePath().toStdString());
  addTopLevelItem(make_item(home, QDir::homePath()));
  if (home != "/") addTopLevelItem(make_item("/", QStringLiteral("/")));
}

std::string CShellTree::folder_of(const QTreeWidgetItem* item) {
  return item ? item->data(0, kFolderRole).toString().toStdString() : std::string();
}

void CShellTree::OnFolderExpanding(QTreeWidgetItem* item) {
  if (!item || item->data(0, kFilledRole).toBool()) return;
  // Set before reading, so reopening adds no duplicates and a folder that failed to read is not
  // tried again.
  item->setData(0, kFilledRole, true);
  const std::string folder = folder_of(item);
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms keep failures from throwing: an unreadable folder ends the loop and keeps
  // the names found so far. The separate code inside skips just the entry that failed.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code dec;
    if (!it->is_directory(dec)) continue;
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) item->addChild(make_item(folder + n + "/", QString::fromStdString(n)));
  if (names.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool CShellTree::TunnelTree(const std::string& folder_in) {
  const std::string folder = with_slash(folder_in);
  // The top whose folder is the longest start of the path.
  QTreeWidgetItem* cur = nullptr;
  std::size_t best = 0;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const std::string top = folder_of(topLevelItem(i));
    // Both "/" and the home folder can match; the longer one wins and saves levels.
    if (folder.compare(0, top.size(), top) == 0 && top.size() > best) {
      cur = topLevelItem(i);
      best = top.size();
    }
  }
  if (!cur) return false;
  bool found = true;
  while (folder_of(cur) != folder) {
    // Filled directly, so the children exist before the search below; the signal from
    // setExpanded() then finds the mark set.
    OnFolderExpanding(cur);
    cur->setExpanded(true);
    const std::string here = folder_of(cur);
    const std::string rest = folder.substr(here.size());
    // Takes one more level: for "/home/a/b/" at "/home/", rest is "a/b/" and next is "/home/a/".
    // The closing slash guarantees that find() succeeds.
    const std::string next = here + rest.substr(0, rest.find('/') + 1);
    QTreeWidgetItem* child = nullptr;
    for (int i = 0; i < cur->childCount() && !child; ++i)
      if (folder_of(cur->child(i)) == next) child = cur->child(i);
    if (!child) {
      found = false;
      break;
    }
    cur = child;
  }
  setCurrentItem(cur);
  scrollToItem(cur);
  return found;
}

void CShellTree::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QTreeWidget::scrollTo(index, hint);
  show_name_of(index);
}

void CShellTree::showEvent(QShowEvent* e) {
  QTreeWidget::showEvent(e);
  show_name_of(currentIndex());
}

void CShellTree::resizeEvent(QResizeEvent* e) {
  QTreeWidget::resizeEvent(e);
  show_name_of(currentIndex());
}

void CShellTree::show_name_of(const QModelIndex& index) {
  if (!index.isValid()) return;
  // The column's width and the scroll range follow the items shown.
  executeDelayedItemsLayout();
  updateGeometries();
  const QRect cell = visualRect(index);  // from the item's icon on
  // An item inside a closed folder has no rectangle, so there is nothing to scroll to.
  if (cell.isNull()) return;
  QSize icon = iconSize();
  if (!icon.isValid()) {
    const int extent = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    icon = QSize(extent, extent);
  }
  const int name_w = (m_images ? icon.width() + 4 : 0) + fontMetrics().horizontalAdvance(index.data().toString()) + 8;
  const int mark = cell.left() - indentation();  // where the item's branch mark starts
  const int room = viewport()->width();
  // With indentation 20, a cell at 100 and room 200, the mark is at 80. A name 150 wide overflows
  // by 50 and shifts by 50; one 300 wide overflows by 200 but shifts only 80, leaving the mark at
  // the left edge.
  int shift = 0;
  if (mark < 0)
    shift = mark;
  else if (cell.left() + name_w > room)
    shift = std::min(cell.left() + name_w - room, mark);
  if (shift != 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shift);
}

bool CShellTree::viewportEvent(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(e);
  const auto* help = static_cast<QHelpEvent*>(e);
  const QModelIndex index = indexAt(help->pos());
  const QRect cell = visualRect(index);
  if (!index.isValid() || (cell.left() >= 0 && cell.right() < viewport()->width())) {
    QToolTip::hideText();
    e->ignore();
    return true;
  }
  // Passing the cell makes Qt hide the tip once the pointer leaves this row.
  QToolTip::showText(help->globalPos(), platform::ui::name_tip(index.data().toString()), viewport(), cell);
  return true;
}

int CShellTree::OnFolderSelected(std::string& out) const {
  const QList<QTreeWidgetItem*> sel = selectedItems();
  if (sel.isEmpty()) return 0;
  out = folder_of(sel.front());
  return 1;
}

std::string CShellTree::get_selected_folder() const {
  // Stays empty when nothing is selected, since OnFolderSelected() then leaves it untouched.
  std::string f;
  OnFolderSelected(f);
  return f;
}
