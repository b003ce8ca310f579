#include "editor/panels/environment/collisionlist.h"

#include <QImage>
#include <QPixmap>

#include "outside/lf3d/model.h"

namespace {

// Bitmap 135 cut into 16-pixel images, magenta transparent: an eye, then
// an empty image.
QList<QIcon> eye_images() {
  QList<QIcon> icons;
  QImage strip(QStringLiteral(":/bitmaps/135.svg"));
  if (strip.isNull()) return icons;
  strip = strip.convertToFormat(QImage::Format_ARGB32);
  for (int x = 0; x + 16 <= strip.width(); x += 16) {
    QImage img = strip.copy(x, 0, 16, strip.height());
    for (int y = 0; y < img.height(); ++y)
      for (int i = 0; i < img.width(); ++i)
        if ((img.pixel(i, y) & 0xFFFFFF) == 0xFF00FF) img.setPixel(i, y, 0);
    icons.push_back(QIcon(QPixmap::fromImage(img)));
  }
  return icons;
}

}  // namespace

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
  set_image_list(eye_images(), QSize(16, 16));
  set_use_match_info(0);
  insert_column("名称", 0, 80, CDT_TEXT);
  insert_column("碰撞类型", 0, 80, CDT_TEXT);
  insert_column("面数", 0, 20, CDT_NUMBER);
}

void CColReportList::refresh_item_caption(int index) {
  ReportListItemData* d = get_binded_data(index);
  if (!d || !d->ptr) return;
  const auto* model = static_cast<const IModel*>(d->ptr);
  CMyComPtr<IMesh> main = model->get_main_mesh();
  const int image = main && main->is_visible() ? IMG_EYE : IMG_NONE;
  std::vector<std::string> captions = {model->get_name(),
                                       IModel::get_col_substt_type_name(model->get_col_substt_type()),
                                       std::to_string(collision_face_count(model))};
  if (image == d->image && captions == d->captions) return;
  d->image = image;
  d->captions = std::move(captions);
  redraw_items(index, index);
}
