/*
 * Asks for scene objects through one replaceable handler shared by the whole program, and
 * describes a choice for display. The caption looks the identifiers up in the world again, so a
 * choice may outlive its objects.
 */
#include "outside/lfcom/selobjs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "outside/lf3d/world.h"

namespace {

int pick_objects(int multi, CBaseWorld* world, const std::vector<CGuid>& current, std::vector<CGuid>& out) {
  QDialog dlg;
  dlg.setWindowTitle(QStringLiteral("选择物体"));
  auto* layout = new QVBoxLayout(&dlg);
  auto* list = new QListWidget(&dlg);
  list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  std::vector<IVisItem*> items;
  if (world) world->get_all_vis_items(items);
  for (IVisItem* i : items) {
    auto* row = new QListWidgetItem(QString::fromStdString(i->get_name()), list);
    row->setSelected(std::find(current.begin(), current.end(), i->get_id()) != current.end());
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(buttons);
  if (dlg.exec() != QDialog::Accepted) return 0;
  // Cleared only after OK, so Cancel leaves out as it was; OK with no row selected gives an empty
  // choice and still returns 1.
  out.clear();
  // Row r stands for items[r] because the rows were added in that order; sorting the list would
  // break this.
  for (int r = 0; r < list->count(); ++r)
    if (list->item(r)->isSelected()) out.push_back(items[static_cast<std::size_t>(r)]->get_id());
  return 1;
}

CDlgSelObjs::Handler& handler() {
  static CDlgSelObjs::Handler h = pick_objects;
  return h;
}

}  // namespace

int CDlgSelObjs::sel_objs(int multi, int, CBaseWorld* world, const std::vector<CGuid>& current,
                          std::vector<CGuid>& out) {
  return handler()(multi, world, current, out);
}

CDlgSelObjs::Caption CDlgSelObjs::get_sels_caption_and_color(CBaseWorld* world, const std::vector<CGuid>& ids, int) {
  Caption c;
  if (ids.empty()) {
    c.text = "None";
    return c;
  }
  std::vector<IVisItem*> found;
  for (const CGuid& id : ids)
    if (IVisItem* i = world ? world->find_obj_from_id(id, -1) : nullptr) found.push_back(i);
  // Three identifiers with one missing read "3 个物体" in red; a single missing one has no name to
  // show and reads "1 个物体", also red.
  c.text = ids.size() == 1 && !found.empty() ? found.front()->get_name() : std::to_string(ids.size()) + " 个物体";
  if (found.size() != ids.size()) c.color = lfui::rgb(255, 0, 0);
  return c;
}

CDlgSelObjs::Handler CDlgSelObjs::set_handler(Handler h) {
  Handler old = handler();
  // An empty std::function would throw when called, so the default list takes its place.
  handler() = h ? std::move(h) : Handler(pick_objects);
  return old;
}
