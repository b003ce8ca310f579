/*
 * Fills a model report list's columns and keeps each row's cached image and captions in step with
 * the model bound to it. A row is redrawn only when something it shows differs from the cache.
 */
#include "editor/panels/environment/collisionlist.h"

#include "editor/panels/model/listimages.h"
#include "outside/lf3d/model.h"

CColReportList::CColReportList(QWidget* parent) : CModelReportList(parent) {}

CColReportList::~CColReportList() = default;

int CColReportList::collision_face_count(const IModel* model) {
  if (!model) return 0;
  CMyComPtr<IMesh> mesh = model->get_colli_mesh();
  if (!mesh) return 0;
  MeshPtr sys = mesh->get_sys_mesh();
  return sys ? static_cast<int>(sys->get_num_faces()) : 0;
}

void CColReportList::init_list() {
  set_image_list(ModelListImages(), QSize(16, 16));
  set_use_match_info(0);
  insert_column("名称", 0, 80, CDT_TEXT);
  insert_column("碰撞类型", 0, 80, CDT_TEXT);
  insert_column("面数", 0, 20, CDT_NUMBER);
}

// Rebuilds the row from its model; a row without bound data or a model is left alone. The captions
// must stay in the column order of init_list.
void CColReportList::refresh_item_caption(int index) {
  ReportListItemData* d = get_binded_data(index);
  if (!d || !d->ptr) return;
  const auto* model = static_cast<const IModel*>(d->ptr);
  CMyComPtr<IMesh> main = model->get_main_mesh();
  const int image = main && main->is_visible() ? IMG_EYE : IMG_NONE;
  std::vector<std::string> captions = {model->get_name(),
                                       IModel::get_col_substt_type_name(model->get_col_substt_type()),
                                       std::to_string(collision_face_count(model))};
  // Compare before the move below, which empties the local captions.
  if (image == d->image && captions == d->captions) return;
  d->image = image;
  d->captions = std::move(captions);
  redraw_items(index, index);
}
