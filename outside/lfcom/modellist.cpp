/*
 * Fills a row from its bound model and passes mouse actions on to the world. Each mouse handler
 * runs the base class's first; without a world it stops there. The double click works from the
 * world's selection, not from its index argument.
 */
#include "outside/lfcom/modellist.h"

#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"

CModelReportList::CModelReportList(QWidget* parent) : CReportList(parent) {}

CModelReportList::~CModelReportList() = default;

void CModelReportList::init_list() {
  set_use_match_info(0);
  insert_column("名称", 0, 120, CDT_TEXT);
  insert_column("面数", 1, 60, CDT_NUMBER);
}

void CModelReportList::refresh_item_caption(int index) {
  ReportListItemData* d = get_binded_data(index);
  if (!d || !d->ptr) return;
  const auto* model = static_cast<const IModel*>(d->ptr);
  CMyComPtr<IMesh> mesh = model->get_show_mesh();
  d->image = model->is_visible() ? IMG_MODEL : IMG_HIDDEN_MODEL;
  // The order matches the columns of init_list; a model without a mesh shows 0 faces.
  d->captions = {model->get_name(), std::to_string(mesh ? mesh->get_face_count() : 0)};
}

void CModelReportList::on_click(int index) {
  CReportList::on_click(index);
  if (!m_world) return;
  std::vector<IVisItem*> picked;
  // The void pointer goes back to IModel first, so that the compiler can then convert it to
  // IVisItem correctly.
  for (void* p : get_ptr_binded_from_selected_items()) picked.push_back(static_cast<IModel*>(p));
  if (!m_world->selection.set_by_list(picked, 1)) return;
  m_world->update_all_views();
  m_world->update_ui(2);
}

void CModelReportList::on_rclick(int index, const QPoint& global_pos) {
  CReportList::on_rclick(index, global_pos);
  if (m_world) m_world->pop_obj_menu(this);
}

void CModelReportList::on_dbclick(int index) {
  CReportList::on_dbclick(index);
  if (!m_world) return;
  m_world->api_best_view_sels(m_world->get_active_view());
  m_world->update_all_views();
  m_world->update_ui(1);  // the new view angle can be undone
}
